#pragma once
// A file its writer may change in place: every reader holds a shared lock on all its
// bytes while it reads, and the writer an exclusive one only for the moment of its
// writes, so that no reader sees half of a store. These are open file description
// locks (fcntl F_OFD_*), taken on a description of the file's own (the file opened
// again through /proc/self/fd), so that they never meet the writers' own lock (flock)
// on the description the program holds: a network file system that keeps flock as a
// byte-range lock of that description would otherwise merge the two, and letting go
// of one would let go of the writers' lock. They end with the program however it ends.

// Held while it lives. A reader waits for a store's writes to end; where the file
// system has no such locks the reader goes on without one.
class ReadingHold {
 public:
  explicit ReadingHold(int fd);
  ~ReadingHold();
  ReadingHold(const ReadingHold&) = delete;
  ReadingHold& operator=(const ReadingHold&) = delete;

 private:
  int lock_;  // the description the lock is on, -1 when none is held
  bool own_;  // opened for the lock (closed with it), not the reader's own
};

// The writer's lock on the file open as `fd` (for writing), waited for while readers
// hold theirs, for at most `seconds` (a reader may hold its lock as long as it likes:
// any user who may read the file may take one). Held until LetGoOfWriting, by the
// description in `lock` (-1 where the file system has no such locks). False, with
// errno in `error` (ReadersHeldOn when the wait ran out).
bool HoldForWriting(int fd, int seconds, int& lock, int& error);
// The error of a writer whose wait for readers ran out: no errno of the system's, whose
// EAGAIN (a full pipe that does not wait, among others) would be told as this.
constexpr int ReadersHeldOn = -2;
void LetGoOfWriting(int& lock, int fd);
