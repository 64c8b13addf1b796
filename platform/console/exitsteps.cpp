#include "platform/console/exitsteps.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console/text.h"

namespace {

std::vector<void (*)()>& Steps() {
  static std::vector<void (*)()> steps;
  return steps;
}

std::vector<std::string>& PartingLines() {
  static std::vector<std::string> lines;
  return lines;
}

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

volatile std::sig_atomic_t pendingSignal = 0;
int holdOffDepth = 0;

void NoteEndingSignal(int signal) { pendingSignal = signal; }

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : EndingSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void AddExitStep(void (*step)()) { Steps().push_back(step); }

void AddPartingLine(std::string_view cp437) { PartingLines().emplace_back(cp437); }

void RunExitSteps() {
  auto& steps = Steps();
  while (!steps.empty()) {
    auto step = steps.back();
    steps.pop_back();  // taken off first, so a step that ends the program does not run twice
    step();
  }
  std::vector<std::string> lines;
  lines.swap(PartingLines());  // a failing write ends the program without writing them again
  for (const std::string& line : lines) ConsoleWriteLine(line);
}

void ExitProgram(int status) {
  RunExitSteps();
  std::exit(status);
}

void InstallEndingSignalHandlers(bool keepIgnored) {
  struct sigaction action {};
  action.sa_handler = NoteEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for input returns and looks at the signal
  for (int s : EndingSignals) {
    struct sigaction before {};
    if (keepIgnored && sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

int PendingEndingSignal() { return holdOffDepth > 0 ? 0 : static_cast<int>(pendingSignal); }

void EndOnPendingSignal() {
  int signal = PendingEndingSignal();
  if (signal != 0) ExitProgram(128 + signal);
}

SignalHoldOff::SignalHoldOff() {
  if (holdOffDepth++ == 0) {
    sigset_t set = EndingSignalSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
  }
}

SignalHoldOff::~SignalHoldOff() {
  if (--holdOffDepth == 0) {
    sigset_t set = EndingSignalSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);  // a signal that came meanwhile is noted now
    EndOnPendingSignal();
  }
}
