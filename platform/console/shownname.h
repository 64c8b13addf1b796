#pragma once
// Names shown safely. A name from outside (a file name, an argument) is shown as
// typed: its bytes are already in the user's character set and are not transcoded.
// But none of them may drive the terminal: every control character is shown as \xHH
// (two upper-case hexadecimal digits of each of its bytes), and a backslash as \\,
// so that what is shown reads back to the name without doubt. Controls are
//   - 0x00-0x1F and 0x7F, always;
//   - in a console that takes UTF-8: the C1 controls as UTF-8 (C2 80 to C2 9F), and
//     every byte that is no part of a well-formed UTF-8 character (a terminal may
//     still take a stray 0x9B for the start of a control sequence);
//   - in any other console: the bytes 0x80-0x9F, the C1 controls of the 8-bit sets.
#include <string>
#include <string_view>

// The length of the well-formed UTF-8 character at `at` (no overlong form, no
// surrogate, nothing past U+10FFFF), or 0 when there is none.
std::size_t Utf8Length(std::string_view text, std::size_t at);

// For this program's console (see charset.h).
std::string ShownName(std::string_view name);

// The rule itself, for a console that takes UTF-8 or not.
std::string ShownName(std::string_view name, bool utf8);
