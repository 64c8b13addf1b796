// Preloaded under CONFNODO by bench/storecost.py: the moments (CLOCK_MONOTONIC, ns)
// at which each pwrite began and ended, written at the program's end to the file that
// KOBRAX_WRITE_TIMES names, one "begin end" line a call. The store in place is the
// only one that writes with pwrite, one call a stretch: its window is the time from
// the first call's beginning to the last one's end.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Call {
  long long begin, end;
};
Call calls[64];
int count = 0;

long long Now() {
  timespec t {};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

template <typename Function, typename... Args>
ssize_t Timed(Function next, Args... args) {
  const long long begin = Now();
  const ssize_t n = next(args...);
  if (count < 64) calls[count++] = Call{begin, Now()};
  return n;
}

__attribute__((destructor)) void Report() {
  const char* path = std::getenv("KOBRAX_WRITE_TIMES");
  if (path == nullptr || count == 0) return;
  FILE* out = std::fopen(path, "a");
  if (out == nullptr) return;
  for (int i = 0; i < count; ++i) std::fprintf(out, "%lld %lld\n", calls[i].begin, calls[i].end);
  std::fprintf(out, "-\n");
  std::fclose(out);
}

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t at) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return Timed(next, fd, buffer, size, at);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t at) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return Timed(next, fd, buffer, size, at);
}
}
