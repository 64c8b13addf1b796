// Memory that runs out ends CONFNODO like every other fatal condition: through its
// exit steps, with the terminal as it was before, one line that says so and a
// non-zero status. In tmux with the allocations of the real program made to fail (the
// program linked with the shared C++ runtime, whose operator new a preloaded library
// can stand in for), and the handler itself in a child process under a limit of its
// address space.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "faultkit.h"
#include "platform/console/exitsteps.h"
#include "platform/console/ioerror.h"
#include "platform/console/outofmemory.h"

namespace {

using namespace faultkit;

const std::string Line = std::string("CONFNODO: ") + OutOfMemoryText;

char* volatile Kept = nullptr;  // so that the compiler cannot leave an allocation out

struct FailureCase {
  const char* name;
  int fromSize;      // the allocations that fail: this many bytes or more
  const char* keys;  // what makes the program allocate once they fail
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ConfnodoOutOfMemory : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConfnodoOutOfMemory, EndsThroughTheExitStepsWithOneLine) {
  const FailureCase& c = GetParam();
  Scratch s;
  Pane pane(s.Dir());
  fs::path node = s / "node";
  fs::create_directory(node);
  ASSERT_EQ(Shell(Bin("kobrax-mkimage") + " '" + (node / "VRKNODE1.IMG").string() + "' >/dev/null"), 0);
  const Bytes image = ReadFile(node / "VRKNODE1.IMG");
  const fs::path trigger = s / "fail-now";
  ASSERT_TRUE(pane.Start("stty -g > ../stty.before\n" + Preload(KOBRAX_FAILNEW) +
                             " KOBRAX_FAIL_NEW_WHEN='" + trigger.string() + "' KOBRAX_FAIL_NEW_SIZE=" +
                             std::to_string(c.fromSize) + " " + Bin("confnodo-shared-runtime") +
                             " 2> ../err\necho $? > ../status.new\nstty -g > ../stty.after\nmv ../status.new ../status\n",
                         node));
  ASSERT_TRUE(pane.WaitFor("Call")) << pane.Screen();
  WriteText(trigger, "");
  pane.Keys(c.keys);
  auto status = [&]() -> std::optional<int> {
    std::string text = ReadText(s / "status");
    if (text.empty()) return std::nullopt;
    return std::atoi(text.c_str());
  };
  ASSERT_TRUE(WaitUntil([&] { return status().has_value(); }, std::chrono::seconds(10))) << pane.Screen();
  EXPECT_EQ(status(), OutOfMemoryStatus);
  EXPECT_EQ(ReadText(s / "stty.after"), ReadText(s / "stty.before")) << "the terminal modes were not restored";
  EXPECT_EQ(ReadText(s / "err"), Line + "\n");
  EXPECT_EQ(ReadFile(node / "VRKNODE1.IMG"), image);
}

INSTANTIATE_TEST_SUITE_P(Allocations, ConfnodoOutOfMemory,
                         ::testing::Values(FailureCase{"TheSavedScreenOfTheHelpPage", 4000, "'|'"},
                                           FailureCase{"AnyAtTheNextKey", 1, "x"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The console programs end the same way.
TEST(SfidarOutOfMemory, EndsWithOneLineAndItsStatus) {
  Scratch s;
  WriteText(s / "PWD.TXT", "1\r\n2\r\n3\r\n4\r\n5\r\n");
  WriteText(s / "fail-now", "");
  Outcome o = RunScript(s.Dir(), Preload(KOBRAX_FAILNEW) + " KOBRAX_FAIL_NEW_WHEN='" +
                                     (s / "fail-now").string() + "' exec " + Bin("sfidar-shared-runtime") + " 1 2 3 4 5");
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, OutOfMemoryStatus);
  EXPECT_EQ(o.err, std::string("Sfidar: ") + OutOfMemoryText + "\n");
}

// The handler in a child process whose address space may not grow: an allocation
// through new that the system refuses ends the child through its exit steps.
struct ChildCase {
  const char* name;
  void (*allocate)();
};
void PrintTo(const ChildCase& c, std::ostream* out) { *out << c.name; }

class OutOfMemoryInChild : public ::testing::TestWithParam<ChildCase> {};

TEST_P(OutOfMemoryInChild, EndsThroughTheExitStepsWithOneLine) {
  ChildResult r = InChild([allocate = GetParam().allocate] {
    dup2(ReportPipe, STDERR_FILENO);  // the line goes to the pipe as well
    SetProgramName("PROVA");
    AddExitStep(StepSaysEnd);
    EndOnOutOfMemory();
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    long pages = sysconf(_SC_PAGESIZE);
    long size = 0;
    std::sscanf(ReadText("/proc/self/statm").c_str(), "%ld", &size);
    limit.rlim_cur = static_cast<rlim_t>(size * pages);  // no more than it has now
    if (setrlimit(RLIMIT_AS, &limit) != 0) Say("[no limit]");
    allocate();
  });
  EXPECT_EQ(r.said, "[exit step]PROVA: " + std::string(OutOfMemoryText) + "\n");
  EXPECT_EQ(r.status, OutOfMemoryStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Allocations, OutOfMemoryInChild,
    ::testing::Values(ChildCase{"ABlock", [] { Kept = new char[64 << 20]; }},
                      ChildCase{"AGrowingText",
                                [] {
                                  std::string text;
                                  for (int i = 0; i < 1024; ++i) text.append(1 << 20, 'x');
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
