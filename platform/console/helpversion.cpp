/*
 * Matches a sole argument against the two options and leaves ending the program to the caller.
 */
#include "platform/console/helpversion.h"

#include <string>

#include "platform/console/ioerror.h"
#include "platform/console/text.h"
#include "version.h"

bool AnswerHelpOrVersion(int argc, const char* const* argv, std::string_view usage) {
  // argc counts the program's name too, so 2 means exactly one argument.
  if (argc != 2) return false;
  const std::string_view option = argv[1];
  if (option == "--help") {
    ConsoleWrite(usage);
  } else if (option == "--version") {
    ConsoleWriteLine(std::string(ProgramName()) + " (KOBRAX node tools) " KOBRAX_VERSION);
  } else {
    return false;
  }
  return true;
}
