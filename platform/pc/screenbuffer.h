#pragma once
// The PC text screen as our own cell buffer, with the cursor-based text output
// that works inside the current text window.
//
// Cells: row after row from the top, 160 bytes a row, character then attribute;
// the cell of column c, row r (1-based) starts at byte (r-1)*160 + (c-1)*2.
// The buffer is 8,192 bytes long so that it can be copied whole, as the PC's
// display page was; only the first 4,000 bytes are shown.
//
// Every byte written is stored as that character: nothing is ever interpreted
// as a control character (a 13 is a note symbol on the screen, not a return).
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr std::size_t ScreenRowBytes = 160;
constexpr std::size_t CellMemorySize = 8192;

// The adapter's cell memory (one buffer stands for both the colour and the mono adapter).
std::uint8_t* CellMemory();

// The text window, in 1-based screen coordinates.
struct TextWindow {
  std::uint8_t left = 1, top = 1, right = ScreenColumns, bottom = ScreenRows;
};

// Sets the window from its screen corners. Ignored when the rectangle is invalid
// (left > right, top > bottom) or leaves the screen; otherwise the cursor goes to
// the window's top-left.
void SetTextWindow(int left, int top, int right, int bottom);
TextWindow CurrentTextWindow();

// Cursor of the text output, relative to the window (1, 1 = its top-left).
// A move outside the window is ignored.
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();

// The current attribute (bits 0-3 foreground, 4-6 background, 7 blink), used by
// writing and clearing. The screen services change it through SetForeground/SetBackground.
std::uint8_t CurrentAttribute();
void SetCurrentAttribute(std::uint8_t attribute);

// Clears the window with blanks in the current attribute; the cursor goes to its top-left.
void ClearWindow();

// Writes at the cursor in the current attribute. After a character in the window's
// right column the cursor goes to the start of the next line; a new line that
// passes the window's bottom row scrolls the window up by one row (the new bottom
// row blank in the current attribute).
void WriteChar(std::uint8_t c);
void WriteText(std::string_view text);
void WriteNewLine();

// Text mode: 7 is monochrome 80x25, 3 colour 80x25. A switch clears the whole screen
// (attribute 7) and resets the window to the whole screen.
int CurrentTextMode();
void SwitchTextMode(int mode);

// Back to the power-on state (whole-screen window, blank cells of attribute 7,
// cursor 1,1, attribute 7). Used between tests.
void ResetScreenBuffer();
