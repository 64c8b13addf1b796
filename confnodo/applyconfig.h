#pragma once
// Changing the configuration by named values (NAME=VALUE) instead of the dialogs:
// each value taken as its field takes it, then the checks of the port grid and the
// rule of the transparent calls, then the store of F2, all or nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "confnodo/nodeconfig.h"
#include "platform/console/text.h"

struct Assignment {
  std::string name;
  std::string value;     // as the user gave it, in the user's character set
  std::string file;      // the file it was read from (as given), else empty
  int line = 0;          // its line there
  bool noValue = false;  // the text was no NAME=VALUE
};

struct AssignmentList {
  std::vector<Assignment> assignments;  // in the order given
};

// One NAME=VALUE. The name and the value lose their surrounding blanks; a value in
// double quotes loses the quotes (so that one beginning with a blank can be given).
void AddAssignment(AssignmentList& list, std::string_view text, const std::string& file = {}, int line = 0);
// The lines of a file of them; blank lines and lines beginning with "#" are skipped,
// a line may end with CR LF.
void AddAssignmentLines(AssignmentList& list, std::string_view text, const std::string& fileName);

// Every value of the loaded configuration, one "name = value" line each, with a
// comment line over each group, in the order of the dialogs (code page 437).
std::string ShowConfig();

struct ApplyReport {
  int status = 0;                    // StatusDone, StatusRefused, StatusWrongUsage
  std::optional<ImageStore> store;   // how the store went, when one was due
  std::vector<std::string> changes;  // "name: old -> new" for each value that changes
  std::vector<ConsoleLine> errors;   // why nothing was written
};

// A line of CONFNODO's on standard error begins with the program's name.
ConsoleLine ErrorLine();

// On the configuration loaded from `image` (LoadConfig done). With dryRun, or when
// no value changes, nothing is written; otherwise the block goes through the store
// of F2 (StoreIntoImage).
ApplyReport ApplyAssignments(ImageFile& image, const AssignmentList& list, bool dryRun);
