// Parting lines: written once, after every exit step, on standard output.
#include "platform/console/exitsteps.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

void StepSays() {
  ssize_t n = write(STDOUT_FILENO, "[step]", 6);
  (void)n;
}

// Runs `body` in a child with standard output into a pipe; what it wrote and its status.
template <typename Body>
std::pair<std::string, int> InChild(Body body) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    body();
    _exit(99);
  }
  close(ends[1]);
  std::string said;
  char buffer[256];
  ssize_t n;
  while ((n = read(ends[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<std::size_t>(n));
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {said, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(PartingLines, StandAfterEveryExitStepInTheOrderGiven) {
  auto [said, status] = InChild([] {
    AddExitStep(StepSays);
    AddPartingLine("Errore database bloccante n.102");
    AddExitStep(StepSays);
    AddPartingLine("second");
    ExitProgram(3);
  });
  EXPECT_EQ(said, "[step][step]Errore database bloccante n.102\nsecond\n");
  EXPECT_EQ(status, 3);
}

TEST(PartingLines, AreWrittenOnceWhenTheStepsRunAgain) {
  auto [said, status] = InChild([] {
    AddPartingLine("once");
    RunExitSteps();
    RunExitSteps();
    ExitProgram(0);
  });
  EXPECT_EQ(said, "once\n");
  EXPECT_EQ(status, 0);
}

}  // namespace
