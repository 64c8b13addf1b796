#pragma once
// The scratch directory of a fuzz target whose code under test writes files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fuzzkit {

// Makes a fresh directory for the files the code under test writes (screen dumps, help
// files) and makes it the current one; a run that ends normally removes it. It lies on
// the memory file system where there is one, so that those files cost no disk work.
inline void EnterScratchDirectory(const char* target) {
  static char path[128];
  for (const char* parent : {"/dev/shm", "/tmp"}) {
    std::snprintf(path, sizeof path, "%s/kobrax-fuzz-%s-XXXXXX", parent, target);
    if (mkdtemp(path) != nullptr && chdir(path) == 0) {
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      });
      return;
    }
  }
  std::fprintf(stderr, "%s: no scratch directory\n", target);
  std::abort();
}

}  // namespace fuzzkit
