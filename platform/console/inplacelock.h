#pragma once
// A file its writer may change in place: every reader holds a shared lock on all its
// bytes while it reads, and the writer an exclusive one only for the moment of its
// writes, so that no reader sees half of a store. These are open file description
// locks (fcntl F_OFD_*): they belong to the open file, end with it however the
// program ends, and are apart from the writers' own lock (flock), which a reader
// never takes and so never waits for.

// Held while it lives. A reader waits for a store's writes to end; where the file
// system has no such locks the reader goes on without one.
class ReadingHold {
 public:
  explicit ReadingHold(int fd);
  ~ReadingHold();
  ReadingHold(const ReadingHold&) = delete;
  ReadingHold& operator=(const ReadingHold&) = delete;

 private:
  int fd_;
  bool held_;
};

// The writer's lock, waited for while readers hold theirs, for at most `seconds`
// (a reader may hold its lock as long as it likes: any user who may read the file
// may take one). False, with errno in `error` (EWOULDBLOCK when the wait ran out);
// true where the file system has no such locks.
bool HoldForWriting(int fd, int seconds, int& error);
void LetGoOfWriting(int fd);
