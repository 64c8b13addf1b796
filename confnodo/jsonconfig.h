#pragma once
// The configuration as one JSON object, for scripts: the names as keys, in the order
// of the dialogs; numbers as numbers, texts as strings, the SI/NO flags as true and
// false. --apply takes the same object back.
#include <string>
#include <string_view>
#include <vector>

#include "confnodo/applyconfig.h"
#include "confnodo/settings.h"

// The object of the given settings' loaded values, as UTF-8 text ending with a line
// end. A control character in a text stays escaped (\uXXXX), never raw.
std::string JsonConfig(const std::vector<const Setting*>& settings);

// The report of --set and --apply with --json, as UTF-8 text ending with a line end:
// {"changed": BOOL, "changes": {NAME: {"old": VALUE, "new": VALUE}}}, the values
// typed as JsonConfig types them, "changes" empty when nothing changes.
std::string JsonChangeReport(const std::vector<ValueChange>& changes);

// Whether an --apply input is JSON: its first character that is no blank (after a
// byte-order mark) opens an object. The text form never begins so.
bool IsJsonInput(std::string_view text);

// The members of the object as assignments, each with the line of its name. A value
// of the wrong type for its setting (a number for a text, a fraction, a text for a
// number or a flag, null, an array) is kept with its refusal; input that is no JSON
// object goes to the list's `malformed`.
void AddJsonAssignments(AssignmentList& list, std::string_view text, const std::string& fileName);
