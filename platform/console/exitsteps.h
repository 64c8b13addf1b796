#pragma once
// Exit steps: run at every end of the program, the latest registered first:
// return from main, ExitProgram, and every signal whose default action ends a
// program (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGXFSZ, SIGPIPE,
// the real-time ones, ...). Each step runs once.
#include <string_view>

class ConsoleLine;

void AddExitStep(void (*step)());
// A line of console text (code page 437) written after the exit steps have run, so
// that it stands on the terminal's normal screen once the terminal is given back.
void AddPartingLine(std::string_view cp437);
// The same for a line that holds names from outside (shown safely, see text.h).
void AddPartingLine(const ConsoleLine& line);
// A line for whoever keeps the program's standard error when its terminal has hung up
// (nobody reads the screen then): written after the steps only where standard error is
// no terminal (a log, a pipe), and a write that fails there is let go, so that the
// status stays the end's.
void AddPartingErrorLine(const ConsoleLine& line);
// Runs the steps that have not run yet (latest first), then writes the parting
// lines. Safe to call more than once.
void RunExitSteps();
// Runs the exit steps, then ends the process with this status.
[[noreturn]] void ExitProgram(int status);

// The ending signals only note themselves; the program ends at the next wait for
// input (or when a hold-off ends), through EndBySignal (128 + signal), so that the
// exit steps never run inside a signal handler. The one exception is a fault of the
// program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, or SIGABRT from
// abort): the steps run in the handler, best effort, and the signal then ends the
// program with its default action. The same signals sent by another process are
// noted like the others.
// A signal other than SIGTERM, SIGHUP, SIGINT and SIGQUIT that the program was started
// with ignored stays ignored; with keepIgnored, those four too (nohup, a background
// job of a script), as befits a program that only runs through.
void InstallEndingSignalHandlers(bool keepIgnored = false);
int PendingEndingSignal();   // 0 when none, or while held off
void EndOnPendingSignal();   // EndBySignal(signal) when one is pending
// ExitProgram(128 + signal) for an end that a signal asked for (or that stands for
// one: the terminal hung up), which the exit steps can tell by EndingSignal.
[[noreturn]] void EndBySignal(int signal);
// The signal whose end is under way through EndBySignal; 0 at any other end, also
// while a fault's steps run in its handler, where a step should do no more than undo.
int EndingSignal();

// While a guard lives, the ending signals are held off and handled when it ends,
// so that what runs under it (storing the block into the image) is whole or not begun.
class SignalHoldOff {
 public:
  SignalHoldOff();
  ~SignalHoldOff();
  SignalHoldOff(const SignalHoldOff&) = delete;
  SignalHoldOff& operator=(const SignalHoldOff&) = delete;
};

// While a guard lives, a signal that a hold-off held does not end the program when
// the hold-off ends, but when the guard does: a store that landed is reported first
// (its change lines), then the program ends with 128 + n. A signal that interrupts a
// wait (a write to a pipe nobody reads) still ends it at once, as does
// EndOnPendingSignal: the guard only lets a report that is under way be written. One
// noted outside every hold-off is left to the next look, as without the guard.
class EndAfterReport {
 public:
  EndAfterReport();
  ~EndAfterReport();
  EndAfterReport(const EndAfterReport&) = delete;
  EndAfterReport& operator=(const EndAfterReport&) = delete;
};
