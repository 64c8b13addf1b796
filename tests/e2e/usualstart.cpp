// The end-to-end tests start the same whatever started them:
// - the files they make are read by the programs they run, root's tests running them
//   as another user: they are made with the usual mask, 022, whatever mask the tests
//   were started with (a test that is about the mask sets its own);
// - a test's locale is the one it names with LANG, and its colours those its terminal
//   has: the caller's LC_ALL and other LC_ variables, NO_COLOR and COLORTERM, which
//   would stand over them, are dropped (a test that wants one sets it).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

class UsualStart : public ::testing::Environment {
 public:
  void SetUp() override {
    ::umask(022);
    std::vector<std::string> dropped = {"NO_COLOR", "COLORTERM"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string entry = *variable;
      if (entry.rfind("LC_", 0) == 0) dropped.push_back(entry.substr(0, entry.find('=')));
    }
    for (const std::string& name : dropped) ::unsetenv(name.c_str());
  }
};

[[maybe_unused]] ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new UsualStart);

}  // namespace
