// What the presenter puts on the terminal for each of the 256 character codes.
#include "platform/terminal/glyph.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>

#include "platform/console/cp437.h"

namespace {

// Sets the character classification for one test and puts the old one back.
class LocaleFixture : public ::testing::Test {
 protected:
  // Called from SetUp, so when the locale is not installed the skip also keeps the test body from
  // running; TearDown still runs, and the failed setlocale has changed nothing.
  void Use(const char* name) {
    const char* now = std::setlocale(LC_CTYPE, nullptr);
    // Copied into a string before the next setlocale, which may overwrite the storage that the
    // returned pointer refers to.
    saved_ = now != nullptr ? now : "C";
    if (std::setlocale(LC_CTYPE, name) == nullptr) GTEST_SKIP() << "no locale " << name;
  }
  // Puts LC_CTYPE back for the whole process; without this, later tests would run under the locale
  // chosen here. saved_ stays empty until Use has run, and then there is nothing to restore.
  void TearDown() override {
    if (!saved_.empty()) std::setlocale(LC_CTYPE, saved_.c_str());
  }

 private:
  std::string saved_;
};

// iswprint and wcwidth judge by LC_CTYPE, so the checks on glyphs beyond ASCII need a UTF-8 locale
// in force.
class Utf8Glyphs : public LocaleFixture {
 protected:
  void SetUp() override { Use("C.UTF-8"); }
};

// C0 codes, DEL and the C1 range 0x80 to 0x9F. 0xA0 is the first value past C1, so the no-break
// space shown for code 0xFF is not counted as a control.
bool ControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// A glyph of width 0 or 2 would shift the rest of its row, hence exactly one column. The counter
// is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
TEST_F(Utf8Glyphs, EveryCodeIsOnePrintableColumnAndNoControlCharacter) {
  for (int code = 0; code < 256; ++code) {
    char32_t glyph = TerminalGlyph(static_cast<std::uint8_t>(code));
    EXPECT_FALSE(ControlCharacter(glyph)) << "code " << code;
    EXPECT_NE(std::iswprint(static_cast<wint_t>(glyph)), 0) << "code " << code;
    EXPECT_EQ(::wcwidth(static_cast<wchar_t>(glyph)), 1) << "code " << code;
  }
}

// The round trip also proves that codes 1 to 255 have distinct glyphs. Code 0 has to stay out: its
// blank is the glyph of code 0x20 too, and comes back as 0x20.
TEST_F(Utf8Glyphs, EveryCodeButZeroComesBackFromItsGlyph) {
  for (int code = 1; code < 256; ++code) {
    char32_t glyph = TerminalGlyph(static_cast<std::uint8_t>(code));
    EXPECT_EQ(glyph, Cp437ToUnicode[code]) << "code " << code;
    EXPECT_EQ(UnicodeToCp437(glyph), code) << "code " << code;
  }
  EXPECT_EQ(TerminalGlyph(0), U' ');  // the PC showed code 0 as a blank
}

struct GlyphCase {
  std::uint8_t code;
  char32_t glyph;
};

TEST_F(Utf8Glyphs, KnownGlyphs) {
  const GlyphCase cases[] = {
      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {0x7F, U'\u2302'},
      {0x8A, U'\u00E8'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xBA, U'\u2551'},
      {0xB0, U'\u2591'}, {0xDB, U'\u2588'}, {0xFF, U'\u00A0'}, {'A', U'A'},
  };
  for (const GlyphCase& c : cases) EXPECT_EQ(TerminalGlyph(c.code), c.glyph) << int(c.code);
}

// The same function under a locale without UTF-8: code 0x8A, U+00E8 in the tests above, becomes a
// question mark here.
class AsciiGlyphs : public LocaleFixture {
 protected:
  void SetUp() override { Use("C"); }
};

TEST_F(AsciiGlyphs, WithoutUtf8EveryCodeIsPrintableAscii) {
  for (int code = 0; code < 256; ++code) {
    char32_t glyph = TerminalGlyph(static_cast<std::uint8_t>(code));
    EXPECT_GE(glyph, 0x20u) << "code " << code;
    EXPECT_LT(glyph, 0x7Fu) << "code " << code;
  }
}

TEST_F(AsciiGlyphs, BoxCharactersKeepTheirShape) {
  const GlyphCase cases[] = {
      {0xC9, U'+'}, {0xBB, U'+'}, {0xC5, U'+'}, {0xCD, U'-'}, {0xC4, U'-'}, {0xBA, U'|'},
      {0xB3, U'|'}, {0xB0, U'#'}, {0xDB, U'#'}, {'x', U'x'},  {0x8A, U'?'}, {0x00, U' '},
  };
  for (const GlyphCase& c : cases) EXPECT_EQ(TerminalGlyph(c.code), c.glyph) << int(c.code);
}

}  // namespace

namespace {

// The VT100 codes of the line-drawing set that terminfo's acsc can map.
bool LineDrawingCode(char c) {
  // Searching a std::string leaves its terminator out, so a zero character is not taken for a
  // valid code, as it would be with strchr.
  return std::string("`afgjklmnopqrstuvwxyz{|}~,+.-h0").find(c) != std::string::npos;
}

TEST(NarrowGlyphs, EveryCodeIsPrintableAsciiOrALineDrawingCode) {
  for (int code = 0; code < 256; ++code) {
    NarrowGlyph glyph = TerminalNarrowGlyph(static_cast<std::uint8_t>(code));
    EXPECT_GE(glyph.character, 0x20) << "code " << code;
    EXPECT_LT(glyph.character, 0x7F) << "code " << code;
    // The flag decides how the character is read: 'q' with it is a horizontal line, without it the
    // letter q.
    if (glyph.lineDrawing) {
      EXPECT_TRUE(LineDrawingCode(glyph.character)) << "code " << code;
    }
    // Printable ASCII must pass through unflagged, or typed text such as "lqk" would appear as a
    // piece of a frame.
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(glyph.character, static_cast<char>(code));
      EXPECT_FALSE(glyph.lineDrawing);
    }
  }
}

// Needs no locale fixture, as the expected values hold whatever LC_CTYPE is. Double and mixed
// frame pieces share the single-line codes: 0xC9 and 0xDA both give 'l'. The flagged '+' for 0x1A
// is the arrow of the line-drawing set, not a plus sign.
TEST(NarrowGlyphs, FramesUseTheLineDrawingSetAndLettersLoseTheirAccents) {
  struct Case {
    std::uint8_t code;
    char character;
    bool lineDrawing;
  };
  const Case cases[] = {
      {0xC9, 'l', true}, {0xBB, 'k', true}, {0xC8, 'm', true}, {0xBC, 'j', true},  // ╔ ╗ ╚ ╝
      {0xCD, 'q', true}, {0xBA, 'x', true}, {0xC4, 'q', true}, {0xB3, 'x', true},  // ═ ║ ─ │
      {0xB5, 'u', true}, {0xC6, 't', true}, {0xD1, 'w', true}, {0xCF, 'v', true},  // ╡ ╞ ╤ ╧
      {0xC5, 'n', true}, {0xDA, 'l', true}, {0xD9, 'j', true}, {0xB1, 'a', true},  // ┼ ┌ ┘ ▒
      {0xDB, '0', true}, {0xF8, 'f', true}, {0xF1, 'g', true},                     // █ ° ±
      {0x8A, 'e', false}, {0x85, 'a', false}, {0x80, 'C', false}, {0x99, 'O', false},  // è à Ç Ö
      {0x16, '-', false}, {0x00, ' ', false}, {0xFF, ' ', false}, {0x1A, '+', true},   // ▬ → 
  };
  for (const Case& c : cases) {
    NarrowGlyph glyph = TerminalNarrowGlyph(c.code);
    EXPECT_EQ(glyph.character, c.character) << int(c.code);
    EXPECT_EQ(glyph.lineDrawing, c.lineDrawing) << int(c.code);
  }
}

}  // namespace

namespace {

// In the locale's 8-bit set a glyph it holds is its byte there; what it lacks, and what
// would be a control character in it, is -1 (the narrow glyph); other sets have none.
TEST(CharsetBytes, TheSetsOwnByteWhereItHoldsTheGlyph) {
  struct Case {
    Charset charset;
    std::uint8_t code;
    // An int, so that -1 for "no byte" stays apart from the bytes 0 to 255.
    int byte;
  };
  // Latin-9 differs from Latin-1 in a few places: 0xBD is ½ in Latin-1 but œ in Latin-9, so code
  // 0xAB has a byte in the first and none in the second. In code page 437 the byte is the code
  // itself, unless it falls among the controls, as 0x8A does.
  const Case cases[] = {
      {Charset::Latin1, 0x8A, 0xE8}, {Charset::Latin1, 0x85, 0xE0}, {Charset::Latin1, 0x97, 0xF9},  // è à ù
      {Charset::Latin1, 0x82, 0xE9}, {Charset::Latin1, 0xF8, 0xB0}, {Charset::Latin1, 0xF1, 0xB1},  // é ° ±
      {Charset::Latin1, 0xAB, 0xBD}, {Charset::Latin1, 0xFA, 0xB7}, {Charset::Latin1, 0xA8, 0xBF},  // ½ · ¿
      {Charset::Latin1, 0xAE, 0xAB}, {Charset::Latin1, 0xAF, 0xBB}, {Charset::Latin1, 'A', 'A'},    // « »
      {Charset::Latin1, 0xFF, 0xA0}, {Charset::Latin1, 0x20, 0x20},
      {Charset::Latin1, 0xC9, -1},   {Charset::Latin1, 0xE0, -1},   {Charset::Latin1, 0x9E, -1},  // ╔ α ₧
      {Charset::Latin1, 0x01, -1},   {Charset::Latin1, 0x7F, -1},   {Charset::Latin1, 0x00, 0x20},  // ☺ ⌂, 0 a blank
      {Charset::Latin9, 0x8A, 0xE8}, {Charset::Latin9, 0xAB, -1},   {Charset::Latin9, 0xAC, -1},  // è ½ ¼
      {Charset::Cp437, 0xC9, 0xC9},  {Charset::Cp437, 0xE0, 0xE0},  {Charset::Cp437, 0xFF, 0xFF},
      {Charset::Cp437, 0xB0, 0xB0},  {Charset::Cp437, 0x7E, 0x7E},
      {Charset::Cp437, 0x8A, -1},    {Charset::Cp437, 0x9B, -1},    {Charset::Cp437, 0x1B, -1},  // C1, C0
      {Charset::Cp437, 0x7F, -1},
      {Charset::Ascii, 0x8A, -1},    {Charset::Ascii, 'A', -1},     {Charset::Other, 0x8A, -1},
      {Charset::Utf8, 0x8A, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TerminalCharsetByte(c.charset, c.code), c.byte) << int(c.charset) << " code " << int(c.code);
  // The rows above pin single values; this sweep holds each byte these three sets give to two
  // rules, whichever code it came from.
  for (Charset charset : {Charset::Latin1, Charset::Latin9, Charset::Cp437}) {
    for (int code = 0; code < 256; ++code) {
      const int byte = TerminalCharsetByte(charset, static_cast<std::uint8_t>(code));
      // No byte means the narrow glyph is used, so there is nothing to convert back.
      if (byte < 0) continue;
      EXPECT_FALSE(ControlCharacter(static_cast<char32_t>(byte))) << int(charset) << " code " << code;
      // For example, 0x8A gives 0xE8 in Latin-1, which reads back as U+00E8, the table's entry for
      // 0x8A. Code 0 is included: its Latin-1 byte is 0x20, so the table's entry 0 must be a blank
      // as well.
      EXPECT_EQ(CharsetByteToUnicode(charset, static_cast<std::uint8_t>(byte)), Cp437ToUnicode[code])
          << int(charset) << " code " << code;
    }
  }
}

}  // namespace
