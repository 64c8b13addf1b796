#pragma once
// CONFNODO's options. Without any it is the full-screen editor; --image names the
// image for the editor too; every other option runs a mode that never touches the
// terminal (errors on standard error, see exitstatus.h).
#include <optional>
#include <string>
#include <vector>

#include "confnodo/backupname.h"

struct CommandLine {
  enum class Mode { Editor, Show, Get, Set, Apply, Check, Help, Version, Wrong };
  Mode mode = Mode::Editor;
  std::string image = "VRKNODE1.IMG";
  std::vector<std::string> assignments;  // of --set, taken after every --apply file
  std::vector<std::string> names;        // of --get, and of --show when it names some
  std::vector<std::string> applyFiles;   // of --apply, in order, a later one's values winning; "-" is standard input
  bool dryRun = false;
  bool json = false;                     // --show and --get as one JSON object; --set and --apply report so
  std::optional<BackupControl> backup;   // a store keeps the image as it was (backupname.h)
  std::string suffix = "~";              // of a simple backup
  std::string error;                     // of a wrong command line (code page 437)
  std::string errorArgument;             // the argument it is about, as given
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// The backup's name for a store into the open image as the command line asks it,
// put into the image's `backup` (none without --backup). A directory that cannot be
// listed for a numbered backup ends the program with the I/O error report.
struct ImageFile;
void ChooseImageBackup(const CommandLine& commandLine, ImageFile& image);

// Runs any mode but the editor; returns the exit status.
int RunCommandLine(const CommandLine& commandLine);
