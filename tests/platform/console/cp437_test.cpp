/*
 * Checks the code page 437 table against chosen Unicode values, then the lookups built around it
 * in both directions: from typed characters to codes, and from codes to UTF-8 text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/console/cp437.h"

namespace {

TEST(Cp437, TableHoldsTheGlyphsOfTheWholeCodePage) {
  struct Case {
    int code;
    char32_t unicode;
  } cases[] = {
      {0x00, 0x0020}, {0x01, 0x263A}, {0x07, 0x2022}, {0x0A, 0x25D9}, {0x0D, 0x266A}, {0x16, 0x25AC},
      {0x1A, 0x2192}, {0x1F, 0x25BC}, {0x20, 0x0020}, {0x41, 0x0041}, {0x7E, 0x007E}, {0x7F, 0x2302},
      {0x80, 0x00C7}, {0x8A, 0x00E8}, {0x95, 0x00F2}, {0x97, 0x00F9}, {0x9E, 0x20A7}, {0xB0, 0x2591},
      {0xB3, 0x2502}, {0xBA, 0x2551}, {0xC4, 0x2500}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDB, 0x2588},
      {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xEA, 0x03A9}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0},
      {0xFF, 0x00A0},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode[c.code], c.unicode) << std::hex << c.code;
}

// Code 0 is left out because it shows as a blank, the same U+0020 as code 0x20. Unique entries are
// what make the reverse lookup below well defined.
TEST(Cp437, EveryCodeButNulHasItsOwnCharacter) {
  for (int a = 0x01; a < 0x100; ++a)
    for (int b = a + 1; b < 0x100; ++b)
      EXPECT_NE(Cp437ToUnicode[a], Cp437ToUnicode[b]) << std::hex << a << " and " << b;
}

TEST(Cp437, TypedCharactersFindTheirCode) {
  // Every glyph above the blank leads back to its own code.
  for (int code = 0x21; code < 0x100; ++code)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode[code]), code) << std::hex << code;
  // Control characters give their own code although the table holds a glyph there: carriage return
  // gives 0x0D, whose glyph is U+266A. Greek beta and mu share the codes of the sharp s and the
  // micro sign, and a character without a code gives -1.
  struct Case {
    char32_t typed;
    int code;
  } cases[] = {{U' ', 0x20}, {U'\r', 0x0D}, {U'\x1b', 0x1B}, {U'\x7f', 0x7F}, {U'\u263A', 0x01},
               {U'\u25AC', 0x16}, {U'\u03B2', 0xE1}, {U'\u03BC', 0xE6}, {U'\u20AC', -1}, {U'\U0001F600', -1}};
  for (const auto& c : cases) EXPECT_EQ(UnicodeToCp437(c.typed), c.code) << std::hex << static_cast<std::uint32_t>(c.typed);
}

TEST(Cp437, Utf8OfTextsAndSingleCodes) {
  EXPECT_EQ(Cp437ToUtf8("Il file non \x8A stato"), "Il file non \xC3\xA8 stato");
  EXPECT_EQ(Cp437ToUtf8("pu\x95 pi\x97"), "pu\xC3\xB2 pi\xC3\xB9");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");  // the double frame
  // The explicit length keeps the leading NUL, which would otherwise end the string at once.
  EXPECT_EQ(Cp437ToUtf8(std::string("\x00\x16", 2)), " \xE2\x96\xAC");
  EXPECT_EQ(Cp437GlyphUtf8(0x41), "A");
  EXPECT_EQ(Cp437GlyphUtf8(0xFF), "\xC2\xA0");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

}  // namespace
