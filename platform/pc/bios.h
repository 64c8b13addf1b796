#pragma once
// Stand-ins for the three video BIOS services the screen services use.
#include <cstdint>

// Cursor type (scan lines start..end of the cell). Lines 0..13: the block cursor;
// start 17 / end 16 (start > end beyond the cell): no cursor.
void BiosSetCursorType(std::uint8_t startLine, std::uint8_t endLine);
std::uint8_t BiosCursorStart();
std::uint8_t BiosCursorEnd();
bool BiosCursorVisible();

// Cursor position on the whole screen, 0-based row and column (page 0).
// Moving it this way does not change the text output's own cursor.
void BiosSetCursorPosition(std::uint8_t row, std::uint8_t column);

// The character of the cell under the BIOS cursor (the attribute is not returned).
std::uint8_t BiosReadCharacter();

// Where the hardware cursor is to be shown: the BIOS position after a BIOS move,
// the text output's cursor after any text output or cursor move. 0-based.
struct HardwareCursor {
  int row = 0;
  int column = 0;
  bool visible = true;
};
HardwareCursor CurrentHardwareCursor();

// Used by the text output: after it moved its cursor, that is where the hardware cursor is.
void FollowTextCursor();
// Back to the power-on cursor (block, following the text output). Used between tests.
void ResetBiosCursor();
