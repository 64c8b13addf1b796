#pragma once
// Changing the configuration by named values (NAME=VALUE) instead of the dialogs:
// each value taken as its field takes it, then the checks of the port grid and the
// rule of the transparent calls, then the store of F2, all or nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "confnodo/nodeconfig.h"
#include "confnodo/settings.h"
#include "platform/console/text.h"

struct Assignment {
  std::string name;
  std::string value;     // as the user gave it (UTF-8)
  std::string file;      // the file it was read from (as given), else empty
  int line = 0;          // its line there
  bool noValue = false;  // the text was no NAME=VALUE
  std::string refusal;   // why the value is refused whatever it holds (a JSON value of the wrong type)
  int layer = 0;         // the input it came with: a later one's value wins
};

struct AssignmentList {
  std::vector<Assignment> assignments;  // in the order given
  std::vector<ConsoleLine> malformed;   // why the input, or a part of it, holds no assignment at all
  int layer = 0;                        // the layer the assignments added now belong to
};

// One NAME=VALUE. The name and the value lose their surrounding blanks; a value in
// double quotes loses the quotes (so that one beginning with a blank can be given).
void AddAssignment(AssignmentList& list, std::string_view text, const std::string& file = {}, int line = 0);
// The lines of a file of them; blank lines and lines beginning with "#" are skipped,
// a line may end with CR LF.
void AddAssignmentLines(AssignmentList& list, std::string_view text, const std::string& fileName);

// An --apply input, in either form: the JSON object of --show --json (see
// jsonconfig.h), told by its first character, or the lines above.
void AddApplyInput(AssignmentList& list, std::string_view text, const std::string& fileName);

// Every value of the loaded configuration, one "name = value" line each, with a
// comment line over each group, in the order of the dialogs (code page 437).
std::string ShowConfig();
// The value as its line of ShowConfig holds it (code page 437).
std::string WrittenValue(const Setting& setting);
// The setting's line of ShowConfig, without its line end.
std::string ShowLine(const Setting& setting);

// A value that changes: as the setting shows it before and after (code page 437).
struct ValueChange {
  const Setting* setting;
  std::string before;
  std::string after;
};

// "name: old -> new", the line of what changed.
std::string ChangeLine(const ValueChange& change);

struct ApplyReport {
  int status = 0;                    // StatusDone, StatusRefused, StatusWrongUsage, IoErrorStatus
  std::optional<ImageStore> store;   // how the store went, when one was due
  std::vector<ValueChange> changes;  // each value that changes, in the order of the dialogs
  std::vector<ConsoleLine> errors;   // why nothing was written
  bool usageHint = false;            // a wrong command line that the usage line helps with
};

// "nome sconosciuto: NAME", and the nearest names where there are some.
ConsoleLine& UnknownName(ConsoleLine& line, std::string_view name);

// A line of CONFNODO's on standard error begins with the program's name.
ConsoleLine ErrorLine();

// On the configuration loaded from `image` (LoadConfig done). The assignments are
// taken in order, so that a later layer's value wins over an earlier one's (shared
// settings, then a node's own); a name given twice within one layer is refused,
// with both places. With dryRun, or when
// no value changes, nothing is written; otherwise the block goes through the store
// of F2 (StoreIntoImage).
ApplyReport ApplyAssignments(ImageFile& image, const AssignmentList& list, bool dryRun);
