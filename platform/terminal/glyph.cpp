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
