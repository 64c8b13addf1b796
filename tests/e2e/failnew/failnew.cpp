// Preloaded under a program of the system (LD_PRELOAD) to make its allocations through
// new fail as they do when memory runs out. Set by the environment; without
// KOBRAX_FAIL_NEW_WHEN nothing changes:
//   KOBRAX_FAIL_NEW_WHEN  a file: allocations fail while it exists (the test makes it
//                         when the program stands where the failure is wanted)
//   KOBRAX_FAIL_NEW_SIZE  only allocations of at least this many bytes fail (default 1)
// A failing allocation does what the library's own does when malloc gives nothing:
// it calls the new handler as long as there is one, and ends the program as an
// uncaught std::bad_alloc would when there is none.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

bool Failing(std::size_t size) {
  static const char* when = std::getenv("KOBRAX_FAIL_NEW_WHEN");
  static const long from = [] {
    const char* value = std::getenv("KOBRAX_FAIL_NEW_SIZE");
    return value != nullptr && *value != '\0' ? std::atol(value) : 1L;
  }();
  return when != nullptr && static_cast<long>(size) >= from && ::access(when, F_OK) == 0;
}

}  // namespace

void* operator new(std::size_t size) {
  for (;;) {
    if (!Failing(size)) {
      if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      std::fputs("terminate called after throwing an instance of 'std::bad_alloc'\n", stderr);
      std::abort();
    }
    handler();
  }
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
