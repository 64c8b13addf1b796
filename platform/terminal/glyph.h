#pragma once
// What the presenter puts on the terminal for a character byte of a cell.
#include <cstdint>

// The code page 437 glyph of the code: always a printable character one column
// wide, never a control character, so no byte of a cell can drive the terminal.
// Where the locale cannot show the glyph, a plain ASCII stand-in.
char32_t TerminalGlyph(std::uint8_t code);
