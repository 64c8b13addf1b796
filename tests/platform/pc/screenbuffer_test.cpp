/*
 * Checks the text screen of 25 rows and 80 columns, held as pairs of character and attribute
 * bytes, and the window, cursor and attribute that steer output into it. The cursor counts from 1
 * inside the window; writing wraps at the window's right edge and scrolls its rows at the bottom,
 * leaving the cells around it alone. A window or move that does not fit is dropped whole. Results
 * are read back in screen coordinates or straight from the cells. The state is global, so the
 * fixture resets it around each test.
 */
#include "platform/pc/screenbuffer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/headless.h"

namespace {

class ScreenBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { headless::Reset(); }
  void TearDown() override { headless::Reset(); }

  // Fills the whole screen with '.' in attribute 0x07 so that writes outside a window show.
  static void FillDots() {
    // Goes straight to the cells, two bytes at a time, so that cursor and window stay put and the
    // last cell does not scroll the screen.
    for (std::size_t i = 0; i < ScreenRows * ScreenRowBytes; i += 2) {
      CellMemory()[i] = '.';
      CellMemory()[i + 1] = 0x07;
    }
  }
  // Both ends count from 1 and are included: 9 to 15 gives seven characters, a window at 10 to 14
  // with one cell on either side.
  static std::string Span(int row, int from, int to) {
    return headless::Row(row).substr(static_cast<std::size_t>(from - 1),
                                     static_cast<std::size_t>(to - from + 1));
  }
  static void ExpectWindow(int left, int top, int right, int bottom) {
    TextWindow w = CurrentTextWindow();
    EXPECT_EQ(w.left, left);
    EXPECT_EQ(w.top, top);
    EXPECT_EQ(w.right, right);
    EXPECT_EQ(w.bottom, bottom);
  }
};

TEST_F(ScreenBufferTest, PowerOnStateIsABlankScreenInAttributeSeven) {
  ExpectWindow(1, 1, 80, 25);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CurrentAttribute(), 7);
  EXPECT_EQ(CurrentTextMode(), 3);
  for (int r = 1; r <= ScreenRows; ++r) {
    EXPECT_EQ(headless::Row(r), std::string(80, ' '));
    EXPECT_EQ(headless::RowAttributes(r), std::vector<std::uint8_t>(80, 7));
  }
}

TEST_F(ScreenBufferTest, CellsFollowThePcLayout) {
  struct Case {
    // The last cell, 80,25, is not among these, since writing there scrolls the character up a
    // row.
    int column, row;
  } cases[] = {{1, 1}, {80, 1}, {1, 2}, {37, 12}, {79, 25}, {80, 24}};
  SetCurrentAttribute(0x1E);
  for (auto c : cases) {
    MoveCursor(c.column, c.row);
    WriteChar('X');
    // A row takes 160 bytes and a cell 2: column 37, row 12 is at 11 * 160 + 36 * 2 = 1832.
    std::size_t at = static_cast<std::size_t>(c.row - 1) * 160 + static_cast<std::size_t>(c.column - 1) * 2;
    EXPECT_EQ(CellMemory()[at], 'X') << c.column << "," << c.row;
    EXPECT_EQ(CellMemory()[at + 1], 0x1E) << c.column << "," << c.row;
  }
}

TEST_F(ScreenBufferTest, AValidWindowIsTakenAndTheCursorGoesToItsTopLeft) {
  // Moved away first, so that the cursor at 1,1 below is the window's doing.
  MoveCursor(30, 10);
  SetTextWindow(10, 5, 20, 8);
  ExpectWindow(10, 5, 20, 8);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  WriteChar('A');
  EXPECT_EQ(headless::CharAt(10, 5), 'A');
}

TEST_F(ScreenBufferTest, InvalidOrOffScreenWindowsAreIgnored) {
  // Besides edges one step off the screen there are swapped edges, 11 to 10, and a right edge of
  // 300, which would pass for 44 if it were cut to a byte.
  struct Case {
    int left, top, right, bottom;
  } cases[] = {
      {0, 1, 80, 25},  {1, 0, 80, 25},  {1, 1, 81, 25},  {1, 1, 80, 26}, {11, 5, 10, 8},
      {10, 9, 20, 8},  {-5, 1, 10, 10}, {1, 1, 300, 25}, {81, 1, 81, 1}, {1, 26, 1, 26},
  };
  for (auto c : cases) {
    SetTextWindow(10, 5, 20, 8);
    // A place other than the top left, so a refused window that still sent the cursor home would
    // show.
    MoveCursor(3, 2);
    SetTextWindow(c.left, c.top, c.right, c.bottom);
    ExpectWindow(10, 5, 20, 8);
    EXPECT_EQ(CursorColumn(), 3) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    EXPECT_EQ(CursorRow(), 2) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
  }
}

TEST_F(ScreenBufferTest, CursorMovesOutsideTheWindowAreIgnored) {
  SetTextWindow(10, 5, 20, 8);  // 11 wide, 4 high
  struct Case {
    int column, row;
    bool taken;
  } cases[] = {{1, 1, true},   {11, 4, true},  {6, 2, true},  {0, 1, false}, {1, 0, false},
               {12, 1, false}, {1, 5, false},  {-1, 2, false}, {40, 20, false}};
  for (auto c : cases) {
    // No case names 2,3, so a move that was taken cannot look like one that was ignored. 40,20
    // lies on the screen but outside the window, and it is the window that counts.
    MoveCursor(2, 3);
    MoveCursor(c.column, c.row);
    EXPECT_EQ(CursorColumn(), c.taken ? c.column : 2) << c.column << "," << c.row;
    EXPECT_EQ(CursorRow(), c.taken ? c.row : 3) << c.column << "," << c.row;
  }
}

TEST_F(ScreenBufferTest, WritingInTheRightColumnWrapsAtOnce) {
  FillDots();
  SetTextWindow(10, 5, 14, 7);
  WriteText("ABCDE");
  EXPECT_EQ(CursorColumn(), 1);  // already on the next line, before anything else is written
  EXPECT_EQ(CursorRow(), 2);
  WriteText("FG");
  EXPECT_EQ(Span(5, 9, 15), ".ABCDE.");
  EXPECT_EQ(Span(6, 9, 15), ".FG....");
}

TEST_F(ScreenBufferTest, FillingTheBottomRightCellScrollsTheWindowOnly) {
  FillDots();
  SetTextWindow(10, 5, 14, 7);
  SetCurrentAttribute(0x1F);
  // 14 characters fill two rows of 5 and 4 cells of the third, so nothing has scrolled yet.
  WriteText("ABCDEFGHIJKLMN");
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorColumn(), 5);
  WriteChar('O');  // the last cell: eager wrap scrolls the window up one row
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(Span(4, 9, 15), ".......");
  EXPECT_EQ(Span(5, 9, 15), ".FGHIJ.");
  EXPECT_EQ(Span(6, 9, 15), ".KLMNO.");
  EXPECT_EQ(Span(7, 9, 15), ".     .");
  EXPECT_EQ(Span(8, 9, 15), ".......");
  // The row that scrolled in has the current attribute across the window's width; the cells on
  // both sides keep theirs.
  for (int c = 10; c <= 14; ++c) EXPECT_EQ(headless::AttrAt(c, 7), 0x1F);
  EXPECT_EQ(headless::AttrAt(9, 7), 0x07);
  EXPECT_EQ(headless::AttrAt(15, 7), 0x07);
}

TEST_F(ScreenBufferTest, NewLineMovesDownAndScrollsOnlyAtTheBottomRow) {
  FillDots();
  SetTextWindow(3, 2, 6, 3);
  WriteText("ab");
  WriteNewLine();
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(Span(2, 2, 7), ".ab...");
  WriteText("cd");
  // Changed just before the scroll, to show that the new row takes the attribute current at that
  // moment and not that of the text moved up.
  SetCurrentAttribute(0x70);
  WriteNewLine();  // at the bottom row: scroll
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(Span(2, 2, 7), ".cd...");
  EXPECT_EQ(Span(3, 2, 7), ".    .");
  EXPECT_EQ(headless::AttrAt(3, 3), 0x70);
  EXPECT_EQ(Span(1, 1, 8), "........");
  EXPECT_EQ(Span(4, 1, 8), "........");
}

TEST_F(ScreenBufferTest, WholeScreenWrapsAndScrollsAtTheLastCell) {
  MoveCursor(80, 25);
  // The character is stored first and the scroll follows at once, so it ends up in row 24.
  WriteChar('Z');
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(headless::CharAt(80, 24), 'Z');
  EXPECT_EQ(headless::Row(25), std::string(80, ' '));
}

TEST_F(ScreenBufferTest, OneCellWindowScrollsOnEveryCharacter) {
  FillDots();
  // This cell is both the right column and the bottom row, so one character wraps and scrolls.
  SetTextWindow(40, 12, 40, 12);
  WriteChar('Q');
  EXPECT_EQ(headless::CharAt(40, 12), ' ');  // written, then scrolled away at once
  EXPECT_EQ(headless::CharAt(40, 11), '.');
  EXPECT_EQ(headless::CharAt(40, 13), '.');
}

TEST_F(ScreenBufferTest, EveryByteIsStoredAsThatCharacter) {
  // 256 characters fit in the 2000 cells without a scroll. Codes such as 10 and 13 take a cell
  // like the others, so the cursor ends at column 17 of row 4.
  for (int b = 0; b < 256; ++b) WriteChar(static_cast<std::uint8_t>(b));
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(CellMemory()[b * 2], b) << "byte " << b;
    EXPECT_EQ(CellMemory()[b * 2 + 1], 7) << "byte " << b;
  }
  EXPECT_EQ(CursorColumn(), 256 % 80 + 1);
  EXPECT_EQ(CursorRow(), 256 / 80 + 1);
}

TEST_F(ScreenBufferTest, WriteTextPassesControlBytesThrough) {
  // The length is given because the text holds a zero byte, where a plain literal would end. The
  // 'c' is a literal of its own, since it would otherwise be read as a digit of the \x00 before
  // it.
  WriteText(std::string_view("a\r\nb\x07\x08\x00" "c", 8));
  EXPECT_EQ(headless::Row(1).substr(0, 8), std::string("a\r\nb\x07\x08\x00" "c", 8));
  EXPECT_EQ(CursorColumn(), 9);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(ScreenBufferTest, ClearWindowBlanksOnlyTheWindowInTheCurrentAttribute) {
  FillDots();
  SetTextWindow(5, 3, 8, 4);
  // Away from the top left, so that the clearing has to bring the cursor back to 1,1.
  MoveCursor(3, 2);
  SetCurrentAttribute(0x4E);
  ClearWindow();
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(Span(2, 4, 9), "......");
  EXPECT_EQ(Span(3, 4, 9), ".    .");
  EXPECT_EQ(Span(4, 4, 9), ".    .");
  EXPECT_EQ(Span(5, 4, 9), "......");
  EXPECT_EQ(headless::AttrAt(5, 3), 0x4E);
  EXPECT_EQ(headless::AttrAt(8, 4), 0x4E);
  EXPECT_EQ(headless::AttrAt(4, 3), 0x07);
}

TEST_F(ScreenBufferTest, SwitchingTheModeClearsAndResetsWindowAndAttribute) {
  FillDots();
  SetTextWindow(5, 3, 8, 4);
  SetCurrentAttribute(0x1F);
  SwitchTextMode(7);
  EXPECT_EQ(CurrentTextMode(), 7);
  ExpectWindow(1, 1, 80, 25);
  EXPECT_EQ(CurrentAttribute(), 7);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  for (int r = 1; r <= ScreenRows; ++r) {
    EXPECT_EQ(headless::Row(r), std::string(80, ' '));
    // The blanks have attribute 7 and not the 0x1F that was current before the switch.
    EXPECT_EQ(headless::RowAttributes(r), std::vector<std::uint8_t>(80, 7));
  }
  // A reset also goes back to mode 3, so a test that switches modes does not affect the next one.
  ResetScreenBuffer();
  EXPECT_EQ(CurrentTextMode(), 3);
}

}  // namespace
