#include "platform/terminal/glyph.h"

#include <cwchar>

#include "platform/console/cp437.h"

namespace {

bool Printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  return ::wcwidth(static_cast<wchar_t>(c)) == 1;
}

// For a locale without these glyphs: the shape of the box characters, a mark for the rest.
char32_t AsciiStandIn(char32_t c) {
  switch (c) {
    case 0x2500: case 0x2550: return '-';
    case 0x2502: case 0x2551: return '|';
    case 0x2591: case 0x2592: case 0x2593: case 0x2588: return '#';
    case 0x2584: case 0x2580: case 0x258C: case 0x2590: case 0x25A0: return '#';
    default: break;
  }
  if (c >= 0x2500 && c <= 0x257F) return '+';
  return '?';
}

}  // namespace

char32_t TerminalGlyph(std::uint8_t code) {
  char32_t glyph = Cp437ToUnicode[code];
  if (Printable(glyph)) return glyph;
  if (glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) return ' ';
  return AsciiStandIn(glyph);
}

namespace {

// Codes 0x00-0x1F, 0x7F and 0x80-0xFF: the ASCII character, or after a '@' the
// line-drawing code. Accented letters lose their accent, double lines become single.
constexpr const char* LowCodes[32] = {
    " ",  "o",  "o",  "*",  "@`", "*",  "*",  "@~", "#",  "o",  "#",  "*",  "*",  "*",  "*",  "*",
    ">",  "<",  "|",  "!",  "P",  "S",  "-",  "|",  "@-", "@.", "@+", "@,", "L",  "-",  "^",  "v"};
// From 0xA6; the letters with accents before it are cp437.h's, lost.
constexpr const char* HighCodes[90] = {
    "a", "o", "?", "-", "-", "?", "?", "!", "<", ">",
    // 0xB0: shades and frames
    "@a", "@a", "@a", "@x", "@u", "@u", "@u", "@k", "@k", "@u", "@x", "@k", "@j", "@j", "@j", "@k",
    "@m", "@v", "@w", "@t", "@q", "@n", "@t", "@t", "@m", "@l", "@v", "@w", "@t", "@q", "@n", "@v",
    "@v", "@w", "@w", "@m", "@m", "@l", "@l", "@n", "@n", "@j", "@l", "@0", "@0", "@0", "@0", "@0",
    // 0xE0: Greek letters and mathematics
    "a", "B", "G", "@{", "S", "s", "u", "t", "F", "O", "O", "d", "8", "f", "e", "n",
    "=", "@g", "@z", "@y", "(", ")", "/", "~", "@f", "@~", ".", "v", "n", "2", "@0", " "};

}  // namespace

NarrowGlyph TerminalNarrowGlyph(std::uint8_t code) {
  const char* entry = nullptr;
  if (code < 0x20) entry = LowCodes[code];
  else if (code == 0x7F) entry = "^";
  else if (code == 0x9C) entry = "@}";  // £, which the line-drawing set has
  else if (const char* letter = Cp437Unaccented(code)) entry = letter;
  else if (code >= 0xA6) entry = HighCodes[code - 0xA6];
  else return {static_cast<char>(code), false};
  if (entry[0] == '@') return {entry[1], true};
  return {entry[0], false};
}

int TerminalCharsetByte(Charset charset, std::uint8_t code) {
  if (charset != Charset::Latin1 && charset != Charset::Latin9 && charset != Charset::Cp437) return -1;
  const int byte = UnicodeToCharsetByte(charset, Cp437ToUnicode[code]);
  if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) return -1;
  return byte;
}
