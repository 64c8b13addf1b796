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

void SetProgramName(const char* name) { Name = name; }

const char* ProgramName() { return Name; }

void IoErrorExit(const char* file, int errnoValue) {
  IoErrorExit(file, errnoValue != 0 ? std::strerror(errnoValue) : "incomplete transfer");
}

void IoErrorExit(const char* file, const char* reason) {
  // A failure inside an exit step or while reporting must not loop.
  if (Reporting) ::_exit(IoErrorStatus);
  Reporting = true;
  // The exit steps first, so that the report lands on a restored terminal.
  RunExitSteps();
  std::fprintf(stderr, "%s: %s: %s\n", Name, ShownName(file).c_str(), reason);
  std::fflush(stderr);
  std::exit(IoErrorStatus);
}
