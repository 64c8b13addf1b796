/*
 * Checks two cursors that share one screen: the text output's own, counted from 1 inside the
 * current window, and the hardware cursor that BIOS calls place, counted from 0 over the whole
 * screen. Text output pulls the hardware cursor along, while a BIOS move leaves the text position
 * alone. The state is global, so the fixture resets it around each test.
 */
#include "platform/pc/bios.h"

#include <gtest/gtest.h>

#include "platform/pc/headless.h"
#include "platform/pc/screenbuffer.h"

namespace {

class BiosTest : public ::testing::Test {
 protected:
  void SetUp() override { headless::Reset(); }
  void TearDown() override { headless::Reset(); }
};

TEST_F(BiosTest, CursorTypeDecidesVisibility) {
  // A shape shows when its start line is not greater than its end line: 12/13 does, 14/13 does
  // not.
  struct Case {
    std::uint8_t start, end;
    bool visible;
  } cases[] = {{0, 13, true}, {12, 13, true}, {6, 7, true}, {17, 16, false}, {14, 13, false}};
  for (auto c : cases) {
    BiosSetCursorType(c.start, c.end);
    EXPECT_EQ(BiosCursorStart(), c.start);
    EXPECT_EQ(BiosCursorEnd(), c.end);
    EXPECT_EQ(BiosCursorVisible(), c.visible) << int(c.start) << "/" << int(c.end);
    EXPECT_EQ(CurrentHardwareCursor().visible, c.visible);
  }
}

TEST_F(BiosTest, HardwareCursorFollowsTheTextCursorInsideTheWindow) {
  SetTextWindow(10, 5, 20, 8);
  MoveCursor(3, 2);
  HardwareCursor at = CurrentHardwareCursor();
  EXPECT_EQ(at.row, 5);     // screen row 6, 0-based
  EXPECT_EQ(at.column, 11);  // screen column 12, 0-based
  WriteChar('x');
  EXPECT_EQ(CurrentHardwareCursor().column, 12);
}

TEST_F(BiosTest, BiosMoveIsShownUntilTheTextOutputMovesAgain) {
  SetTextWindow(10, 5, 20, 8);
  MoveCursor(3, 2);
  BiosSetCursorPosition(0, 0);
  EXPECT_EQ(CurrentHardwareCursor().row, 0);
  EXPECT_EQ(CurrentHardwareCursor().column, 0);
  // The text output keeps its own position.
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 2);

  struct Step {
    void (*move)();
    int row, column;  // where the hardware cursor is afterwards
  } steps[] = {
      {[] { WriteChar('a'); }, 5, 12},
      {[] { MoveCursor(1, 1); }, 4, 9},
      {[] { WriteNewLine(); }, 5, 9},
      {[] { ClearWindow(); }, 4, 9},
      {[] { SetTextWindow(2, 2, 3, 3); }, 1, 1},
  };
  for (auto& s : steps) {
    // The far corner comes first, so a step that did not move the cursor would show 24/79. The
    // steps build on one another: 'a' takes the text cursor from column 3 to 4, which is 10 + 4 -
    // 2 = 12 from 0.
    BiosSetCursorPosition(24, 79);
    s.move();
    EXPECT_EQ(CurrentHardwareCursor().row, s.row);
    EXPECT_EQ(CurrentHardwareCursor().column, s.column);
  }
}

TEST_F(BiosTest, ReadCharacterGivesTheCharacterUnderTheCursorOnly) {
  SetCurrentAttribute(0x4F);
  MoveCursor(7, 3);
  WriteChar(0xDB);
  BiosSetCursorPosition(2, 6);
  EXPECT_EQ(BiosReadCharacter(), 0xDB);
  BiosSetCursorPosition(24, 79);
  // The last cell is filled directly, because a character written there would scroll the screen.
  // 'M' is the attribute byte and must not be read.
  CellMemory()[24 * 160 + 79 * 2] = 'L';
  CellMemory()[24 * 160 + 79 * 2 + 1] = 'M';
  EXPECT_EQ(BiosReadCharacter(), 'L');
}

TEST_F(BiosTest, MovesOffTheScreenAreDropped) {
  BiosSetCursorPosition(3, 4);
  // 25 and 80 are the first values off the screen; a bad column drops the row as well.
  BiosSetCursorPosition(25, 0);
  BiosSetCursorPosition(0, 80);
  BiosSetCursorPosition(255, 255);
  EXPECT_EQ(CurrentHardwareCursor().row, 3);
  EXPECT_EQ(CurrentHardwareCursor().column, 4);
}

TEST_F(BiosTest, ResetBringsTheBlockCursorBackOnTheTextCursor) {
  BiosSetCursorType(17, 16);
  BiosSetCursorPosition(10, 10);
  ResetScreenBuffer();
  EXPECT_EQ(BiosCursorStart(), 0);
  EXPECT_EQ(BiosCursorEnd(), 13);
  EXPECT_EQ(CurrentHardwareCursor().row, 0);
  EXPECT_EQ(CurrentHardwareCursor().column, 0);
  EXPECT_TRUE(CurrentHardwareCursor().visible);
}

}  // namespace
