// Names shown safely: as typed, but with every byte that could drive the terminal
// shown as \xHH, in a console that takes UTF-8 and in one that does not.
#include "platform/console/shownname.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

struct NameCase {
  std::string name, utf8, other;  // the name, then as shown in each console
};

TEST(ShownName, ControlsEscapedTheRestAsTyped) {
  const NameCase cases[] = {
      {"VRKNODE1.UPL", "VRKNODE1.UPL", "VRKNODE1.UPL"},
      {"x\x1B]2;TITLE\x07", "x\\x1B]2;TITLE\\x07", "x\\x1B]2;TITLE\\x07"},  // retitles the window
      {std::string("\0\t\n\x1F\x7F", 5), "\\x00\\x09\\x0A\\x1F\\x7F", "\\x00\\x09\\x0A\\x1F\\x7F"},
      {"a\\x1B", "a\\\\x1B", "a\\\\x1B"},                                 // a backslash is escaped too
      {"\x9B" "2J", "\\x9B2J", "\\x9B2J"},                                // 8-bit CSI: clears the screen
      {"\xC2\x80\xC2\x9B\xC2\x9F", "\\xC2\\x80\\xC2\\x9B\\xC2\\x9F", "\xC2\\x80\xC2\\x9B\xC2\\x9F"},  // C1 as UTF-8
      {"citt\xC3\xA0 \xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80", "citt\xC3\xA0 \xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80",
       "citt\xC3\xA0 \xC2\xA0\xE2\\x82\xAC\xF0\\x9F\\x98\\x80"},          // characters, as typed
      // No UTF-8 character: a stray continuation, an overlong form, a surrogate, past
      // U+10FFFF, a character cut short at the end.
      {"\x80\xC0\xAF", "\\x80\\xC0\\xAF", "\\x80\xC0\xAF"},
      {"\xED\xA0\x80\xF4\x90\x80\x80", "\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80", "\xED\xA0\\x80\xF4\\x90\\x80\\x80"},
      {"\xE2\x82", "\\xE2\\x82", "\xE2\\x82"},
      {"\xC2" "A\xFF", "\\xC2" "A\\xFF", "\xC2" "A\xFF"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(Printable(ShownName(c.name, true)), Printable(c.utf8)) << Printable(c.name);
    EXPECT_EQ(Printable(ShownName(c.name, false)), Printable(c.other)) << Printable(c.name);
  }
}

}  // namespace
