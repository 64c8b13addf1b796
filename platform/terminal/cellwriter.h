#pragma once
// The changed cells onto the terminal, written by the presenter itself (the
// description's cursor motions, ncurses' renditions) rather than through a screen
// update of ncurses, which ends every update in the normal rendition: the next one
// would send the colours again, so that a typed digit cost three times its cell.
// Here the rendition stays on between updates, and ncurses keeps knowing it (what it
// sends at the end, at a stop, or before a clear, starts from it).
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <cstdint>

namespace terminal {

// A cell as the terminal is to show it.
struct CellLook {
  attr_t attributes = A_NORMAL;  // A_ALTCHARSET for the line-drawing set
  short pair = 0;
  char bytes[4] = {' '};  // the glyph: UTF-8, or one byte
  std::uint8_t length = 1;
  bool SameRendition(const CellLook& other) const { return attributes == other.attributes && pair == other.pair; }
  bool operator==(const CellLook& other) const;
};

// What the terminal can do, from its description, once the screen is opened.
void LearnTerminal(bool colours);
// ncurses itself drew (a clear): where the cursor stands is not known.
void ForgetCursorPlace();
// Writes the cells of screen row `row` where changed[c] is set; `looks` holds the
// whole row (`width` cells), as runs of blanks may be erased rather than written.
void WriteRow(int row, const CellLook* looks, const bool* changed, int width);
// The cursor at row, column; the rendition of the cell there stays on, as the next
// update most likely writes there (a typed character).
void PlaceCursor(int row, int column, const CellLook& there);
// What the writing above collected, out to the terminal (after what ncurses holds).
void SendWritten();
// The cursor to the bottom left corner, where ncurses leaves it at the end.
void HandCursorBack();
// The same at once, from a stop's signal handler: ncurses, which does not know where
// the cursor stands, takes it down from where it last put it and clears that row from
// the cursor's column.
void CursorToCornerNow();

}  // namespace terminal
