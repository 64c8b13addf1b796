#pragma once
// The two options every command-line tool of the set answers: --help (what it does,
// its files, its exit statuses) and --version (its name and the tool set's version),
// on standard output like all console text; the program then ends with status 0.
#include <string_view>

// Answers a command line that is exactly one "--help" or "--version": writes `usage`
// (lines of code page 437, each ending in a line end) or the version line, and
// returns true. Any other command line is the program's own: nothing is written.
bool AnswerHelpOrVersion(int argc, const char* const* argv, std::string_view usage);
