/*
 * Keeps an 80x25 text screen in memory and writes characters into it through a cursor confined to
 * a window. The window is held in screen coordinates and the cursor relative to it, so writers add
 * the window's left or top minus 1 to find a cell. Whatever moves the cursor sets its column and
 * row first and then calls FollowTextCursor, which therefore sees the final position. Changing the
 * window also resets the cursor, since a position from a larger window could lie outside the new
 * one.
 */
#include "platform/pc/screenbuffer.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/bios.h"

namespace {

std::uint8_t Cells[CellMemorySize];
TextWindow Window;
int Column = 1;  // relative to the window
int Row = 1;
std::uint8_t Attribute = 7;
int TextMode = 3;

int WindowWidth() { return Window.right - Window.left + 1; }
int WindowHeight() { return Window.bottom - Window.top + 1; }

// Takes screen coordinates, not window ones, and does not check them: (80, 25) gives 24 * 160 +
// 158 = 3998, the last shown cell.
std::uint8_t* CellAt(int screenColumn, int screenRow) {
  return Cells + (screenRow - 1) * ScreenRowBytes + (screenColumn - 1) * 2;
}

void BlankWindowRow(int screenRow) {
  std::uint8_t* cell = CellAt(Window.left, screenRow);
  for (int c = Window.left; c <= Window.right; ++c, cell += 2) {
    cell[0] = ' ';
    cell[1] = Attribute;
  }
}

void ScrollWindowUp() {
  std::size_t bytes = static_cast<std::size_t>(WindowWidth()) * 2;
  // Top to bottom, so each row is copied up before it is overwritten. A window of one row skips
  // the loop and is just blanked.
  for (int r = Window.top; r < Window.bottom; ++r)
    std::memmove(CellAt(Window.left, r), CellAt(Window.left, r + 1), bytes);
  BlankWindowRow(Window.bottom);
}

// To column 1 of the next line; past the bottom row the window scrolls instead.
void LineFeed() {
  Column = 1;
  if (Row < WindowHeight())
    ++Row;
  else
    ScrollWindowUp();
}

void FillScreen(std::uint8_t attribute) {
  for (std::size_t i = 0; i < ScreenRows * ScreenRowBytes; i += 2) {
    Cells[i] = ' ';
    Cells[i + 1] = attribute;
  }
}

}  // namespace

std::uint8_t* CellMemory() { return Cells; }

void SetTextWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > ScreenColumns || bottom > ScreenRows) return;
  if (left > right || top > bottom) return;
  Window.left = static_cast<std::uint8_t>(left);
  Window.top = static_cast<std::uint8_t>(top);
  Window.right = static_cast<std::uint8_t>(right);
  Window.bottom = static_cast<std::uint8_t>(bottom);
  Column = 1;
  Row = 1;
  FollowTextCursor();
}

TextWindow CurrentTextWindow() { return Window; }

void MoveCursor(int column, int row) {
  // Keeps the cursor on a cell of the window. WriteChar and WriteText rely on this: they index
  // without a check, and WindowWidth() - Column must not go negative before its cast to an
  // unsigned size.
  if (column < 1 || row < 1 || column > WindowWidth() || row > WindowHeight()) return;
  Column = column;
  Row = row;
  FollowTextCursor();
}

int CursorColumn() { return Column; }
int CursorRow() { return Row; }

std::uint8_t CurrentAttribute() { return Attribute; }
void SetCurrentAttribute(std::uint8_t attribute) { Attribute = attribute; }

void ClearWindow() {
  for (int r = Window.top; r <= Window.bottom; ++r) BlankWindowRow(r);
  Column = 1;
  Row = 1;
  FollowTextCursor();
}

void WriteChar(std::uint8_t c) {
  std::uint8_t* cell = CellAt(Window.left + Column - 1, Window.top + Row - 1);
  cell[0] = c;
  cell[1] = Attribute;
  if (Column < WindowWidth())
    ++Column;
  else
    LineFeed();  // eager: the cursor never rests beyond the right column
  FollowTextCursor();
}

void WriteText(std::string_view text) {
  std::size_t i = 0;
  // With the cursor at column 78 of an 80-column window, five characters go as two in the run (78
  // and 79), one through WriteChar at 80, and two in a new run on the next line. On the right
  // column the run is 0 and WriteChar still advances.
  while (i < text.size()) {
    // What fits before the window's right column goes straight in; the character on
    // that column is WriteChar's, which moves to the next line.
    std::size_t run = std::min(text.size() - i, static_cast<std::size_t>(WindowWidth() - Column));
    std::uint8_t* cell = CellAt(Window.left + Column - 1, Window.top + Row - 1);
    for (std::size_t k = 0; k < run; ++k, cell += 2) {
      cell[0] = static_cast<std::uint8_t>(text[i + k]);
      cell[1] = Attribute;
    }
    Column += static_cast<int>(run);
    i += run;
    if (i < text.size()) WriteChar(static_cast<std::uint8_t>(text[i++]));
  }
  FollowTextCursor();
}

void WriteNewLine() {
  LineFeed();
  FollowTextCursor();
}

int CurrentTextMode() { return TextMode; }

void SwitchTextMode(int mode) {
  TextMode = mode;
  Window = TextWindow{};
  Attribute = 7;
  FillScreen(7);
  Column = 1;
  Row = 1;
  FollowTextCursor();
}

void ResetScreenBuffer() {
  // Also clears the bytes past the shown 4,000, which FillScreen leaves alone. It comes first
  // because SwitchTextMode then writes the blanks and their attribute.
  std::fill(std::begin(Cells), std::end(Cells), std::uint8_t{0});
  SwitchTextMode(3);
  ResetBiosCursor();
}
