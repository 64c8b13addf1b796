/*
 * Both IoErrorExit forms end in FatalReportExit, which runs the exit steps, prints one line and
 * exits with the given status.
 */
#include "platform/console/ioerror.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/exitsteps.h"
#include "platform/console/shownname.h"

namespace {

const char* Name = "kobrax";
bool Reporting = false;

}  // namespace

// Only the pointer is kept, so the string must outlive every later report.
void SetProgramName(const char* name) { Name = name; }

const char* ProgramName() { return Name; }

void IoErrorExit(const char* file, int errnoValue) {
  IoErrorExit(file, errnoValue != 0 ? std::strerror(errnoValue) : "incomplete transfer");
}

void IoErrorExit(const char* file, const char* reason) { FatalReportExit(file, reason, IoErrorStatus); }

void FatalReportExit(const char* about, const char* reason, int status) {
  // A failure inside an exit step or while reporting must not loop.
  if (Reporting) ::_exit(status);
  // Set before the exit steps run, since a step that fails comes back here and must find it true.
  Reporting = true;
  RunExitSteps();
  if (about != nullptr)
    std::fprintf(stderr, "%s: %s: %s\n", Name, ShownName(about).c_str(), reason);
  else
    std::fprintf(stderr, "%s: %s\n", Name, reason);
  std::fflush(stderr);
  std::exit(status);
}
