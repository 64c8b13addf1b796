#pragma once
// Exit steps: run at every end of the program, the latest registered first:
// return from main, ExitProgram, and the signals that end a program
// (SIGTERM, SIGHUP, SIGINT, SIGQUIT). Each step runs once.
#include <functional>

void AddExitStep(void (*step)());
// Runs the steps that have not run yet (latest first). Safe to call more than once.
void RunExitSteps();
// Runs the exit steps, then ends the process with this status.
[[noreturn]] void ExitProgram(int status);

// While a guard lives, the ending signals are held off and handled when it ends,
// so that what runs under it (storing the block into the image) is whole or not begun.
class SignalHoldOff {
 public:
  SignalHoldOff();
  ~SignalHoldOff();
  SignalHoldOff(const SignalHoldOff&) = delete;
  SignalHoldOff& operator=(const SignalHoldOff&) = delete;
};
