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

struct PartingLine {
  ConsoleLine line;
  bool forErrorLog = false;  // see AddPartingErrorLine
};

std::vector<PartingLine>& PartingLines() {
  static std::vector<PartingLine> lines;
  return lines;
}

// Every signal whose default action ends the process (those that stop it, and
// SIGKILL, are not for us to handle), and the real-time ones, which end it too.
constexpr int EndingSignals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,   SIGPWR,
                                 SIGSTKFLT, SIGSYS,  SIGTRAP, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,
                                 SIGILL};
// Of them, those a fault of the program itself raises: returning from the handler
// would only meet the fault again.
constexpr int FaultSignals[] = {SIGSYS, SIGTRAP, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

template <typename Each>
void ForEachEndingSignal(Each each) {
  for (int s : EndingSignals) each(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
}

bool IsFaultSignal(int signal) {
  for (int s : FaultSignals)
    if (s == signal) return true;
  return false;
}

volatile std::sig_atomic_t pendingSignal = 0;
int endingSignal = 0;  // set only outside the handlers, by EndBySignal
volatile std::sig_atomic_t inFault = 0;
int holdOffDepth = 0;
int reportDepth = 0;
bool heldForReport = false;  // a hold-off ended with a signal while a report was due

void NoteEndingSignal(int signal) { pendingSignal = signal; }

// A signal sent by another process is noted like any other. One that the program's
// own fault raised (a bad access, abort) cannot wait for the next look: the exit
// steps run here, as the last thing the program does, and the signal then ends it
// with its default action (a core dump where the system keeps one). Should a step
// meet a fault or hang in turn, the default action or the alarm ends it all the same.
void OnEndingSignal(int signal, siginfo_t* info, void*) {
  const bool ownFault = IsFaultSignal(signal) && (info == nullptr || info->si_code > 0 || info->si_pid == ::getpid());
  if (!ownFault) {
    NoteEndingSignal(signal);
    return;
  }
  std::signal(signal, SIG_DFL);
  if (inFault == 0) {
    inFault = 1;
    std::signal(SIGALRM, SIG_DFL);
    ::alarm(2);
    RunExitSteps();
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);  // a fault of the code meets itself again on return
}

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  // A fault's signal is never held: the fault would come back at once.
  ForEachEndingSignal([&](int s) {
    if (!IsFaultSignal(s)) sigaddset(&set, s);
  });
  return set;
}

}  // namespace

void AddExitStep(void (*step)()) { Steps().push_back(step); }

void AddPartingLine(std::string_view cp437) { PartingLines().push_back({ConsoleLine().Text(cp437)}); }
void AddPartingLine(const ConsoleLine& line) { PartingLines().push_back({line}); }
void AddPartingErrorLine(const ConsoleLine& line) { PartingLines().push_back({line, true}); }

void RunExitSteps() {
  auto& steps = Steps();
  while (!steps.empty()) {
    auto step = steps.back();
    steps.pop_back();  // taken off first, so a step that ends the program does not run twice
    step();
  }
  std::vector<PartingLine> lines;
  lines.swap(PartingLines());  // a failing write ends the program without writing them again
  const bool errorLog = ::isatty(STDERR_FILENO) == 0;
  for (const PartingLine& parting : lines) {
    if (!parting.forErrorLog) {
      ConsoleWriteLine(parting.line);
    } else if (errorLog) {
      int error = 0;
      ConsoleWriteErrorLine(parting.line, error);
    }
  }
}

void ExitProgram(int status) {
  RunExitSteps();
  std::exit(status);
}

void InstallEndingSignalHandlers(bool keepIgnored) {
  struct sigaction action {};
  action.sa_sigaction = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a wait for input returns and looks at the signal
  ForEachEndingSignal([&](int s) {
    // The four a terminal's user sends are taken whatever the caller did with them
    // (unless asked otherwise); any other that the caller ignored (`trap '' XFSZ`,
    // a writer that ignores SIGPIPE) stays ignored.
    const bool keep = keepIgnored || (s != SIGTERM && s != SIGHUP && s != SIGINT && s != SIGQUIT);
    struct sigaction before {};
    if (keep && sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
    sigaction(s, &action, nullptr);
  });
}

int PendingEndingSignal() { return holdOffDepth > 0 ? 0 : static_cast<int>(pendingSignal); }

void EndOnPendingSignal() {
  int signal = PendingEndingSignal();
  if (signal != 0) EndBySignal(signal);
}

void EndBySignal(int signal) {
  endingSignal = signal;
  ExitProgram(128 + signal);
}

int EndingSignal() { return endingSignal; }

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
    if (reportDepth == 0) EndOnPendingSignal();
    else if (pendingSignal != 0) heldForReport = true;
  }
}

EndAfterReport::EndAfterReport() { ++reportDepth; }

EndAfterReport::~EndAfterReport() {
  if (--reportDepth == 0 && heldForReport) EndOnPendingSignal();
}
