#include "platform/console/inplacelock.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>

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

}  // namespace

ReadingHold::ReadingHold(int fd) : fd_(fd), held_(fd >= 0 && Lock(fd, F_RDLCK, F_OFD_SETLKW)) {}

ReadingHold::~ReadingHold() {
  if (held_) (void)Lock(fd_, F_UNLCK, F_OFD_SETLK);
}

bool HoldForWriting(int fd, int seconds, int& error) {
  timespec start {}, now {};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (Lock(fd, F_WRLCK, F_OFD_SETLK)) return true;
    if (Unsupported(errno)) return true;
    if (errno != EAGAIN && errno != EACCES) {
      error = errno;
      return false;
    }
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= seconds) {
      error = EWOULDBLOCK;
      return false;
    }
    // Readers hold theirs for the time of a read: a short pause.
    const timespec pause{0, 200 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

void LetGoOfWriting(int fd) { (void)Lock(fd, F_UNLCK, F_OFD_SETLK); }
