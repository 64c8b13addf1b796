// Preloaded under a program of the system (LD_PRELOAD) to make its file calls fail as
// a worn or a full disk would, or to send it a signal at a chosen moment. Set by the
// environment; without KOBRAX_FAIL_CALL nothing changes:
//   KOBRAX_FAIL_CALL    read (read, pread), write (write, pwrite), fsync (fsync,
//                       fdatasync) or close
//   KOBRAX_FAIL_FILE    fnmatch pattern of the file's absolute path, as /proc/self/fd
//                       shows it (so a file renamed since it was opened goes by its new name)
//   KOBRAX_FAIL_FROM    the first matching call that fails, counted from 1 (default 1)
//   KOBRAX_FAIL_COUNT   how many calls fail from there (default: all that follow)
//   KOBRAX_FAIL_ERRNO   EIO, ENOSPC, EDQUOT, EFBIG or a number (default EIO)
//   KOBRAX_FAIL_SIGNAL  instead of failing: the call raises this signal number, then
//                       goes on as usual (a signal that comes in the middle of a run)
// And apart from those, KOBRAX_FAIL_TMPFILE=1 makes every open of a file without a
// name (O_TMPFILE) fail with EOPNOTSUPP, as on a file system that cannot make one.
// Only calls the program makes itself are seen; the C library's own stdio is not.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Call { None, Read, Write, Fsync, Close };

struct Plan {
  Call call = Call::None;
  const char* file = "*";
  long from = 1;
  long count = -1;  // -1: every call from `from` on
  int error = EIO;
  int signal = 0;
  long seen = 0;
};

Call CallNamed(const char* name) {
  if (name == nullptr) return Call::None;
  if (std::strcmp(name, "read") == 0) return Call::Read;
  if (std::strcmp(name, "write") == 0) return Call::Write;
  if (std::strcmp(name, "fsync") == 0) return Call::Fsync;
  if (std::strcmp(name, "close") == 0) return Call::Close;
  return Call::None;
}

int ErrorNamed(const char* name) {
  struct Named {
    const char* name;
    int value;
  } const names[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG}};
  for (const Named& n : names)
    if (std::strcmp(name, n.name) == 0) return n.value;
  return std::atoi(name);
}

long Number(const char* variable, long otherwise) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::atol(value) : otherwise;
}

Plan& ThePlan() {
  static Plan plan = [] {
    Plan p;
    p.call = CallNamed(std::getenv("KOBRAX_FAIL_CALL"));
    if (const char* file = std::getenv("KOBRAX_FAIL_FILE")) p.file = file;
    p.from = Number("KOBRAX_FAIL_FROM", 1);
    p.count = Number("KOBRAX_FAIL_COUNT", -1);
    if (const char* error = std::getenv("KOBRAX_FAIL_ERRNO")) p.error = ErrorNamed(error);
    p.signal = static_cast<int>(Number("KOBRAX_FAIL_SIGNAL", 0));
    return p;
  }();
  return plan;
}

bool Matches(const Plan& plan, int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n < 0) return false;
  path[n] = '\0';
  return ::fnmatch(plan.file, path, 0) == 0;
}

// True when this call is to fail (errno is then set); raises the signal instead when
// one is planned.
bool Strikes(Call call, int fd) {
  Plan& plan = ThePlan();
  if (plan.call != call || !Matches(plan, fd)) return false;
  long nth = ++plan.seen;
  if (nth < plan.from || (plan.count >= 0 && nth >= plan.from + plan.count)) return false;
  if (plan.signal != 0) {
    ::raise(plan.signal);
    return false;
  }
  errno = plan.error;
  return true;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Files without a name, where KOBRAX_FAIL_TMPFILE says the file system has none.
bool NoTmpFile(int flags) {
  static const bool none = [] {
    const char* v = std::getenv("KOBRAX_FAIL_TMPFILE");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  if (!none || (flags & O_TMPFILE) != O_TMPFILE) return false;
  errno = EOPNOTSUPP;
  return true;
}

template <typename Function>
int OpenAt(Function next, int directory, const char* path, int flags, va_list more) {
  mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(more, mode_t) : 0;
  return NoTmpFile(flags) ? -1 : next(directory, path, flags, mode);
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t count) {
  static auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  return Strikes(Call::Read, fd) ? -1 : next(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return Strikes(Call::Read, fd) ? -1 : next(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  static auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
  return Strikes(Call::Read, fd) ? -1 : next(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return Strikes(Call::Write, fd) ? -1 : next(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return Strikes(Call::Write, fd) ? -1 : next(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return Strikes(Call::Write, fd) ? -1 : next(fd, buffer, count, offset);
}

int fsync(int fd) {
  static auto next = Next<int (*)(int)>("fsync");
  return Strikes(Call::Fsync, fd) ? -1 : next(fd);
}

int fdatasync(int fd) {
  static auto next = Next<int (*)(int)>("fdatasync");
  return Strikes(Call::Fsync, fd) ? -1 : next(fd);
}

// The C library's own, looked up by name (`openat` and `openat64` alike).
int openat(int directory, const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const int fd = OpenAt(Next<int (*)(int, const char*, int, ...)>("openat"), directory, path, flags, more);
  va_end(more);
  return fd;
}

int openat64(int directory, const char* path, int flags, ...) __attribute__((alias("openat")));

// A failing close still closes, as the kernel's does.
int close(int fd) {
  static auto next = Next<int (*)(int)>("close");
  if (Strikes(Call::Close, fd)) {
    int error = errno;
    next(fd);
    errno = error;
    return -1;
  }
  return next(fd);
}

}  // extern "C"
