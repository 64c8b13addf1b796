#pragma once
// The one report of a fatal I/O error, for all the programs: on standard error
// the program's name, the file (shown safely, see shownname.h) and the operating
// system's reason in the system's words (errorreason.h); then the program ends with IoErrorStatus (after its exit steps,
// for CONFNODO).
constexpr int IoErrorStatus = 74;

void SetProgramName(const char* name);
// The name set last ("kobrax" before any), as the report and --version give it.
const char* ProgramName();
// errnoValue: the errno of the failure (0 for a short transfer with no errno).
[[noreturn]] void IoErrorExit(const char* file, int errnoValue);
// The same with a reason of the program's own (code page 437), for a fault the
// system does not name.
[[noreturn]] void IoErrorExit(const char* file, const char* reason);
// How every fatal report ends the program: the exit steps first (so that the line lands
// on a restored terminal), then "name: about: reason" on standard error ("name: reason"
// without about; the reason in code page 437, written in the console's set), then
// the status.
[[noreturn]] void FatalReportExit(const char* about, const char* reason, int status);
