// The locale's character set: the installed locale's, else the one the environment's
// name gives; the set of text the programs write and read from it; the 8-bit tables.
#include "platform/console/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/text.h"

namespace {

struct CharsetCase {
  const char* codeset;  // null: the locale is not installed
  const char* lcAll;
  const char* lcCtype;
  const char* lang;
  Charset locale;
  Charset text;  // what console text is written in
};

TEST(Charset, InstalledLocaleFirstThenTheNameByPrecedence) {
  using C = Charset;
  const CharsetCase cases[] = {
      {"UTF-8", nullptr, nullptr, "C.UTF-8", C::Utf8, C::Utf8},
      {"ANSI_X3.4-1968", nullptr, nullptr, "C", C::Ascii, C::Utf8},
      {"ANSI_X3.4-1968", nullptr, nullptr, nullptr, C::Ascii, C::Utf8},     // nothing set: C
      {"ISO-8859-1", nullptr, nullptr, "it_IT.UTF-8", C::Latin1, C::Latin1},  // installed: its own set counts
      {"ISO-8859-15", nullptr, nullptr, "it_IT@euro", C::Latin9, C::Latin9},
      {"IBM437", nullptr, nullptr, "en_US.IBM437", C::Cp437, C::Cp437},
      {"ISO-8859-2", nullptr, nullptr, "pl_PL", C::Other, C::Utf8},
      {"utf8", nullptr, nullptr, nullptr, C::Utf8, C::Utf8},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", C::Utf8, C::Utf8},  // not installed: the name
      {nullptr, nullptr, nullptr, "it_IT.utf8", C::Utf8, C::Utf8},
      {nullptr, nullptr, nullptr, "it_IT.ISO-8859-1", C::Latin1, C::Latin1},
      {nullptr, nullptr, nullptr, "it_IT.iso88591", C::Latin1, C::Latin1},
      {nullptr, nullptr, nullptr, "it_IT.ISO8859-15", C::Latin9, C::Latin9},
      {nullptr, nullptr, nullptr, "en_US.CP437", C::Cp437, C::Cp437},
      {nullptr, nullptr, nullptr, "it_IT", C::Other, C::Utf8},  // its set is unknown without the locale
      {nullptr, nullptr, nullptr, "POSIX", C::Ascii, C::Utf8},
      {nullptr, "C", nullptr, "en_US.UTF-8", C::Ascii, C::Utf8},  // LC_ALL before LANG
      {nullptr, nullptr, "it_IT.UTF-8", "C", C::Utf8, C::Utf8},   // LC_CTYPE before LANG
      {nullptr, "", "", "de_DE.UTF-8", C::Utf8, C::Utf8},         // empty counts as unset
      {nullptr, "it_IT@euro", "en_US.UTF-8", nullptr, C::Latin9, C::Latin9},
      {nullptr, nullptr, nullptr, "ru_RU.KOI8-R", C::Other, C::Utf8},
      {nullptr, nullptr, nullptr, nullptr, C::Ascii, C::Utf8},
  };
  for (const CharsetCase& c : cases) {
    const Charset locale = LocaleCharset(c.codeset, c.lcAll, c.lcCtype, c.lang);
    EXPECT_EQ(locale, c.locale) << (c.codeset ? c.codeset : "(not installed)") << " LC_ALL=" << (c.lcAll ? c.lcAll : "-")
                                << " LC_CTYPE=" << (c.lcCtype ? c.lcCtype : "-") << " LANG=" << (c.lang ? c.lang : "-");
    EXPECT_EQ(TextCharset(locale), c.text);
  }
}

TEST(Charset, EightBitTablesGoBothWays) {
  struct Case {
    Charset charset;
    std::uint8_t byte;
    char32_t c;
  };
  const Case cases[] = {
      {Charset::Latin1, 0xE8, 0x00E8},  {Charset::Latin1, 0xA4, 0x00A4}, {Charset::Latin9, 0xE8, 0x00E8},
      {Charset::Latin9, 0xA4, 0x20AC},  {Charset::Latin9, 0xBD, 0x0153}, {Charset::Latin9, 0xBE, 0x0178},
      {Charset::Cp437, 0x8A, 0x00E8},   {Charset::Cp437, 0x95, 0x00F2},  {Charset::Cp437, 'A', 'A'},
      {Charset::Latin1, 'z', 'z'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(CharsetByteToUnicode(c.charset, c.byte), c.c);
    EXPECT_EQ(UnicodeToCharsetByte(c.charset, c.c), c.byte);
  }
  // What a set lacks.
  EXPECT_EQ(UnicodeToCharsetByte(Charset::Latin1, 0x20AC), -1);
  EXPECT_EQ(UnicodeToCharsetByte(Charset::Latin9, 0x00A4), -1);  // ¤ gave its byte to €
  EXPECT_EQ(UnicodeToCharsetByte(Charset::Latin1, 0x2591), -1);
  // A control byte of code page 437 is the control, not its glyph.
  EXPECT_EQ(CharsetByteToUnicode(Charset::Cp437, 0x1B), 0x1Bu);
}

TEST(Charset, SystemTextsInEachSetOfText) {
  const std::string text = "nulla \x8A stato scritto, pi\x97 \x9C\n";  // è ù £
  EXPECT_EQ(Cp437ToCharset(text, Charset::Utf8), "nulla \xC3\xA8 stato scritto, pi\xC3\xB9 \xC2\xA3\n");
  EXPECT_EQ(Cp437ToCharset(text, Charset::Ascii), Cp437ToCharset(text, Charset::Utf8));
  EXPECT_EQ(Cp437ToCharset(text, Charset::Latin1), "nulla \xE8 stato scritto, pi\xF9 \xA3\n");
  EXPECT_EQ(Cp437ToCharset(text, Charset::Latin9), "nulla \xE8 stato scritto, pi\xF9 \xA3\n");
  EXPECT_EQ(Cp437ToCharset(text, Charset::Cp437), text);
  EXPECT_EQ(Cp437ToCharset("\xB0\xB1", Charset::Latin1), "??");  // shades: no Latin-1 character
  // And back: what a user types in the set.
  struct Back {
    Charset charset;
    std::string typed;
    std::string cp437;
    bool exact;
  };
  for (const Back& b : {Back{Charset::Latin1, "\xE8\xE0\xF9", "\x8A\x85\x97", true},
                        Back{Charset::Latin9, "\xE8\xA4", "\x8A?", false},  // no euro sign in code page 437
                        Back{Charset::Utf8, "\xC3\xA8", "\x8A", true}, Back{Charset::Utf8, "\xE8", "?", false},
                        Back{Charset::Ascii, "\xC3\xA8", "\x8A", true}, Back{Charset::Cp437, "\x8A", "\x8A", true}}) {
    bool exact = false;
    EXPECT_EQ(CharsetToCp437(b.typed, b.charset, exact), b.cp437) << b.typed;
    EXPECT_EQ(exact, b.exact) << b.typed;
  }
}

}  // namespace
