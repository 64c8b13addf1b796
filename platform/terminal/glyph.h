#pragma once
// What the presenter puts on the terminal for a character byte of a cell.
#include <cstdint>

#include "platform/console/charset.h"

// The code page 437 glyph of the code: always a printable character one column
// wide, never a control character, so no byte of a cell can drive the terminal.
// Where the locale cannot show the glyph, a plain ASCII stand-in.
char32_t TerminalGlyph(std::uint8_t code);

// For a terminal that does not take UTF-8: the nearest ASCII character, or, for the
// frames and the few symbols the terminal's line-drawing set has, the VT100 code of
// that set (what terminfo's acsc maps to the terminal's own).
struct NarrowGlyph {
  char character = ' ';
  bool lineDrawing = false;
};
NarrowGlyph TerminalNarrowGlyph(std::uint8_t code);

// For a terminal in the locale's 8-bit set (ISO-8859-1, -15, code page 437): the
// byte of that set for the code's glyph, or -1 where the set lacks it or has no
// table here (then the narrow glyph). Never a C0 or C1 control nor DEL: in an 8-bit
// set those drive the terminal, so code page 437's ☺ or è under its own locale
// take the narrow glyph too.
int TerminalCharsetByte(Charset charset, std::uint8_t code);
