#include "platform/pc/bios.h"

#include "platform/pc/screenbuffer.h"

namespace {

constexpr std::uint8_t BlockStart = 0;
constexpr std::uint8_t BlockEnd = 13;

std::uint8_t CursorStart = BlockStart;
std::uint8_t CursorEnd = BlockEnd;
// The BIOS position is where the cursor is shown until the text output moves its own.
bool BiosPositionShown = false;
int BiosRow = 0;
int BiosColumn = 0;

HardwareCursor TextCursorOnScreen() {
  TextWindow w = CurrentTextWindow();
  HardwareCursor cursor;
  cursor.row = w.top - 1 + CursorRow() - 1;
  cursor.column = w.left - 1 + CursorColumn() - 1;
  return cursor;
}

}  // namespace

void BiosSetCursorType(std::uint8_t startLine, std::uint8_t endLine) {
  CursorStart = startLine;
  CursorEnd = endLine;
}

std::uint8_t BiosCursorStart() { return CursorStart; }
std::uint8_t BiosCursorEnd() { return CursorEnd; }

// A start line after the end line (17/16) shows no cursor, as on the adapters.
bool BiosCursorVisible() { return CursorStart <= CursorEnd; }

void BiosSetCursorPosition(std::uint8_t row, std::uint8_t column) {
  // Off the screen there is no cell to show or read: such a move is dropped.
  if (row >= ScreenRows || column >= ScreenColumns) return;
  BiosRow = row;
  BiosColumn = column;
  BiosPositionShown = true;
}

std::uint8_t BiosReadCharacter() {
  HardwareCursor at = CurrentHardwareCursor();
  return CellMemory()[static_cast<std::size_t>(at.row) * ScreenRowBytes +
                      static_cast<std::size_t>(at.column) * 2];
}

HardwareCursor CurrentHardwareCursor() {
  HardwareCursor cursor;
  if (BiosPositionShown) {
    cursor.row = BiosRow;
    cursor.column = BiosColumn;
  } else {
    cursor = TextCursorOnScreen();
  }
  cursor.visible = BiosCursorVisible();
  return cursor;
}

void FollowTextCursor() { BiosPositionShown = false; }

void ResetBiosCursor() {
  CursorStart = BlockStart;
  CursorEnd = BlockEnd;
  BiosPositionShown = false;
  BiosRow = 0;
  BiosColumn = 0;
}
