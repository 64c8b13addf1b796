#include "platform/console/ioerror.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/charset.h"
#include "platform/console/errorreason.h"
#include "platform/console/exitsteps.h"
#include "platform/console/shownname.h"
#include "platform/console/text.h"

namespace {

const char* Name = "kobrax";
bool Reporting = false;

bool IsAscii(const char* text) {
  for (; *text != '\0'; ++text)
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  return true;
}

}  // namespace

// Only the pointer is kept, so the string must outlive every later report.
void SetProgramName(const char* name) { Name = name; }

const char* ProgramName() { return Name; }

void IoErrorExit(const char* file, int errnoValue) { IoErrorExit(file, ErrorReason(errnoValue).c_str()); }

void IoErrorExit(const char* file, const char* reason) { FatalReportExit(file, reason, IoErrorStatus); }

void FatalReportExit(const char* about, const char* reason, int status) {
  // A failure inside an exit step or while reporting must not loop.
  if (Reporting) ::_exit(status);
  Reporting = true;
  RunExitSteps();
  // A reason in ASCII is the same in every set: written as it is, with no memory
  // taken, as the report of memory run out must be.
  std::string said;
  if (!IsAscii(reason)) said = ConsoleText(reason);
  const char* shown = said.empty() ? reason : said.c_str();
  if (about != nullptr)
    std::fprintf(stderr, "%s: %s: %s\n", Name, ShownName(about).c_str(), shown);
  else
    std::fprintf(stderr, "%s: %s\n", Name, shown);
  std::fflush(stderr);
  std::exit(status);
}
