#include "platform/console/inplacelock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// The whole file, from its first byte to any length.
bool Lock(int fd, short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  for (;;) {
    if (::fcntl(fd, command, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// A file system (or a kernel) without these locks: nothing to wait for.
bool Unsupported(int error) { return error == EINVAL || error == ENOLCK || error == EOPNOTSUPP; }

// The file open as `fd` opened again, a description of its own; `fd` itself where
// that cannot be (no /proc).
int Description(int fd, int flags, bool& own) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int again = ::open(self.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  own = again >= 0;
  return own ? again : fd;
}

void Close(int fd, bool own) {
  if (own && fd >= 0) ::close(fd);
}

}  // namespace

ReadingHold::ReadingHold(int fd) : lock_(-1), own_(false) {
  if (fd < 0) return;
  lock_ = Description(fd, O_RDONLY, own_);
  if (!Lock(lock_, F_RDLCK, F_OFD_SETLKW)) {
    Close(lock_, own_);
    lock_ = -1;
  }
}

ReadingHold::~ReadingHold() {
  if (lock_ < 0) return;
  (void)Lock(lock_, F_UNLCK, F_OFD_SETLK);
  Close(lock_, own_);
}

bool HoldForWriting(int fd, int seconds, int& lock, int& error) {
  bool own = false;
  lock = Description(fd, O_WRONLY, own);
  timespec start {}, now {};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (Lock(lock, F_WRLCK, F_OFD_SETLK)) return true;
    const int why = errno;
    if (Unsupported(why) || (why != EAGAIN && why != EACCES)) {
      Close(lock, own);
      lock = -1;
      if (Unsupported(why)) return true;
      error = why;
      return false;
    }
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The time waited to the nanosecond: whole seconds apart may be a second less.
    const long long waited = (now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec);
    if (waited >= seconds * 1000000000LL) {
      Close(lock, own);
      lock = -1;
      error = ReadersHeldOn;
      return false;
    }
    // Readers hold theirs for the time of a read: a short pause.
    const timespec pause{0, 200 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

void LetGoOfWriting(int& lock, int fd) {
  if (lock < 0) return;
  (void)Lock(lock, F_UNLCK, F_OFD_SETLK);
  if (lock != fd) ::close(lock);
  lock = -1;
}
