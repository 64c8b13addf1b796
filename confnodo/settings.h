#pragma once
// The configuration's values by name, in the order of the dialogs: shown as the
// dialogs show them and taken as their fields take them, on the edit texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "confnodo/configfields.h"

struct Setting {
  enum class Place : std::uint8_t { CallSign, Alias, KeyDigit, Speed, Port, TransparentCall };
  enum class Shown : std::uint8_t { Text, Number, Flag };
  std::string name;   // "call", "port3.kiss", ...
  Place place;
  int index;          // key digit, port or transparent call, from 0
  int text;           // port text, from 0
  ConfigField field;  // the dialog's field the value is typed into
  Shown shown;
  std::string_view group;  // the comment over the group it begins, else empty
};

const std::vector<Setting>& Settings();
const Setting* FindSetting(std::string_view name);

// The names nearest to one that does not exist, by edit distance, in the order of
// the dialogs; when even the nearest is too far to be a slip of the keys, every
// port's setting of that name ("kiss": port1.kiss to port4.kiss), else none.
std::vector<std::string> NearestNames(std::string_view name);

// A flag's value as a sysop may type it: SI or NO, and sì (in UTF-8 or code page
// 437), yes/no, true/false, on/off, 1/0, in any case, as SI or NO; any other value as
// it is.
std::string FlagWord(std::string_view value);

// The value as the dialogs show it, without padding (code page 437).
std::string ShownValue(const Setting& setting);

struct Taken {
  bool refused = false;
  bool changed = false;  // false when the value is the current one: the text is left as it is
  std::string why;       // of a refusal (code page 437)
};

// What the setting's field would make of a value (code page 437, without
// surrounding blanks): refused, with why, or taken and then shown as `shown` (the
// call sign cut at its first blank, letters upper-cased).
struct Judged {
  bool refused = false;
  std::string why;
  std::string shown;
};
Judged JudgeValue(const Setting& setting, std::string_view value);

// Takes a value (code page 437, without surrounding blanks) as the setting's field
// would if it were typed there and the field left with Enter, and puts it into the
// edit texts. Refused, and nothing changed, where the field would not take one of
// its characters or its length, where a number field's value is no number or one
// the image's area cannot hold, and where a yes/no field is given no word of
// FlagWord's.
Taken TakeValue(const Setting& setting, std::string_view value);
