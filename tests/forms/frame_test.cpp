// Set arithmetic, frame drawing rules and opening forms.
#include <algorithm>
#include <array>
#include <string>

#include "forms/screentest.h"

namespace {

// An empty set has no bounds and is expected as smallest 255, largest 0; smallest above largest is
// what tells it from a set with members.
struct RangeCase {
  ByteSet set;
  int smallest, largest;
};

TEST(MemberRange, SmallestAndLargest) {
  const RangeCase cases[] = {
      {{}, 255, 0},        {{7}, 7, 7},           {{0, 255}, 0, 255},
      {{1, 80}, 1, 80},    {{9, 16, 17}, 9, 17},  {{1, 13, 22, 30, 66}, 1, 66},
      {{15, 8}, 8, 15},    {{200}, 200, 200},
  };
  for (const RangeCase& c : cases) {
    MemberBounds b = MemberRange(c.set);
    EXPECT_EQ(b.smallest, c.smallest) << "largest " << c.largest;
    EXPECT_EQ(b.largest, c.largest) << "smallest " << c.smallest;
  }
}

// n is an int so that a failure prints a number, where a std::uint8_t would print a character; it
// must fit 0..255.
struct NthCase {
  const FormTemplate* form;
  int n;
  std::uint8_t whichSet;
  int position;
};

TEST(NthMember, CountsPositionsOneTo79) {
  FormTemplate withZero;
  // Members outside 1..79 are not counted: the first here is 5, not 0, and asking for a second
  // runs past the range and gives 79 instead of 90. n = 0 gives 0.
  withZero.columnLines = {0, 5, 90};
  const NthCase cases[] = {
      {&KeyBarForm, 0, ColumnSet, 0},   {&KeyBarForm, 1, ColumnSet, 1},   {&KeyBarForm, 2, ColumnSet, 20},
      {&KeyBarForm, 4, ColumnSet, 60},  {&KeyBarForm, 5, ColumnSet, 79},  {&KeyBarForm, 6, ColumnSet, 79},
      {&KeyBarForm, 1, RowSet, 1},      {&KeyBarForm, 2, RowSet, 2},      {&KeyBarForm, 3, RowSet, 79},
      {&IdentityForm, 3, ColumnSet, 22}, {&IdentityForm, 10, ColumnSet, 66}, {&HelpForm, 3, RowSet, 23},
      {&PortGridForm, 2, RowSet, 14},   {&MessageBoxForm, 2, ColumnSet, 79},
      {&withZero, 1, ColumnSet, 5},     {&withZero, 2, ColumnSet, 79},    {&withZero, 0, ColumnSet, 0},
      {&withZero, 255, ColumnSet, 79},
  };
  for (const NthCase& c : cases)
    EXPECT_EQ(NthMember(*c.form, static_cast<std::uint8_t>(c.n), c.whichSet), c.position)
        << "n " << c.n << " set " << int(c.whichSet);
}

// Both look at the set a word or a byte at a time; what they answer must be what
// counting position by position gives, for sets of every density.
TEST(SetArithmetic, AgreesWithCountingPositionByPosition) {
  // An xorshift with a fixed seed, so a failing round number can be reproduced. The seed must not
  // be 0, which the shifts and xors would keep at 0.
  std::uint32_t x = 0x2545F491u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int round = 0; round < 2000; ++round) {
    FormTemplate t;
    const std::uint32_t density = 1 + next() % 64;  // members among 256 positions, on average
    for (int m = 0; m < 256; ++m)
      if (next() % 256 < density) t.columnLines.Add(m);
    // Guarantees empty sets, in rounds 0, 7, 14 and so on.
    if (round % 7 == 0) t.columnLines = {};
    // The starting values are also the answer for an empty set. Scanning down leaves the smallest
    // hit, scanning up the largest.
    int smallest = 255, largest = 0;
    for (int m = 255; m >= 0; --m)
      if (t.columnLines.Contains(m)) smallest = m;
    for (int m = 0; m <= 255; ++m)
      if (t.columnLines.Contains(m)) largest = m;
    const MemberBounds b = MemberRange(t.columnLines);
    ASSERT_EQ(b.smallest, smallest) << "round " << round;
    ASSERT_EQ(b.largest, largest) << "round " << round;
    const std::array<std::uint8_t, 256> positions = LinePositions(t, ColumnSet);
    for (int n = 0; n <= 255; ++n) {
      // The plain count: step from 1 to the nth member, or to 79 if there are fewer. For {5, 20},
      // n = 2 gives 20, n = 3 gives 79, and n = 0 never enters the loop.
      int position = 0, count = 0;
      while (count < n && position < 79)
        if (t.columnLines.Contains(++position)) ++count;
      ASSERT_EQ(NthMember(t, static_cast<std::uint8_t>(n), ColumnSet), position) << "round " << round << " n " << n;
      ASSERT_EQ(positions[static_cast<std::size_t>(n)], position) << "round " << round << " n " << n;
    }
    // Starting at -1 makes member 0 reachable. 256 stands for no member left, so after = 255 gives
    // 256 for any set.
    for (int after = -1; after <= 255; ++after) {
      int member = after + 1;
      while (member <= 255 && !t.columnLines.Contains(member)) ++member;
      ASSERT_EQ(t.columnLines.NextMember(after), member) << "round " << round << " after " << after;
    }
  }
}

// An x of 0 centres on 80 columns, and the expected values follow (80 - width) / 2 + 1: width 66
// leaves 14 columns, 7 on each side, so left is 8. Another x is used as it is.
TEST(FormLeft, CentredWhenXIsZero) {
  struct Case {
    ByteSet columns;
    std::uint8_t x;
    int left;
  };
  const Case cases[] = {
      {{1, 66}, 0, 8}, {{1, 80}, 0, 1}, {{1, 70}, 0, 6}, {{1, 2}, 0, 40}, {{1, 66}, 5, 5}, {{1, 80}, 1, 1},
  };
  for (const Case& c : cases) {
    FormTemplate t;
    t.columnLines = c.columns;
    t.x = c.x;
    EXPECT_EQ(FormLeft(t), c.left) << "x " << int(c.x);
  }
}

using FrameDrawing = ScreenTest;

TEST_F(FrameDrawing, SingleRowFrameUsesBottomJunctions) {
  FormTemplate t;
  t.columnLines = {1, 10, 20};
  t.rowLines = {5};
  t.x = 1;
  t.y = 1;
  t.background = 0;
  t.foreground = 7;
  DrawFrame(t, true);
  for (int r = 1; r <= ScreenRows; ++r)
    EXPECT_EQ(headless::RowUtf8(r),
              r == 5 ? "└────────┴─────────┘                                                            " : BlankRow)
        << "row " << r;
}

TEST_F(FrameDrawing, CentredFrameOfSeventyColumns) {
  FormTemplate t;
  t.columnLines = {1, 70};
  t.rowLines = {1, 3};
  t.y = 2;
  t.background = 0;
  t.foreground = 7;
  DrawFrame(t, true);
  EXPECT_EQ(headless::RowUtf8(2), "     ┌────────────────────────────────────────────────────────────────────┐     ");
  EXPECT_EQ(headless::RowUtf8(3), "     │                                                                    │     ");
  EXPECT_EQ(headless::RowUtf8(4), "     └────────────────────────────────────────────────────────────────────┘     ");
  // The frame has columns 6..75 and rows 2..4. The window leaves out both side lines and the top
  // line but reaches down to the bottom line's row, hence 4 and not 3.
  ExpectWindow(7, 3, 74, 4);
}

// Rows that are row lines draw in every column; others only at the column lines.
TEST_F(FrameDrawing, MiddleLineAndPlainRows) {
  FormTemplate t;
  t.columnLines = {1, 5, 10};
  t.rowLines = {1, 3, 5};
  t.x = 1;
  t.y = 1;
  t.background = 0;
  t.foreground = 7;
  DrawFrame(t, true);
  EXPECT_EQ(headless::RowUtf8(1), "┌───┬────┐                                                                      ");
  EXPECT_EQ(headless::RowUtf8(2), "│   │    │                                                                      ");
  EXPECT_EQ(headless::RowUtf8(3), "├───┼────┤                                                                      ");
  EXPECT_EQ(headless::RowUtf8(4), "│   │    │                                                                      ");
  EXPECT_EQ(headless::RowUtf8(5), "└───┴────┘                                                                      ");
}

// At a junction doubleColumns decides the vertical stroke and doubleRows the horizontal one: on
// double row 3, single column 5 gives ╪ and double column 1 gives ╠.
struct JunctionCase {
  ByteSet doubleColumns;
  ByteSet doubleRows;
  const char* top;     // screen row 1, columns 1..10
  const char* middle;  // row 3
  const char* plain;   // row 2
  const char* bottom;  // row 5
};

TEST_F(FrameDrawing, JunctionStyleByDoubleColumnAndRow) {
  const JunctionCase cases[] = {
      {{}, {}, "┌───┬────┐", "├───┼────┤", "│   │    │", "└───┴────┘"},
      {{}, {1, 3, 5}, "╒═══╤════╕", "╞═══╪════╡", "│   │    │", "╘═══╧════╛"},
      {{1, 5, 10}, {}, "╓───╥────╖", "╟───╫────╢", "║   ║    ║", "╙───╨────╜"},
      {{1, 5, 10}, {1, 3, 5}, "╔═══╦════╗", "╠═══╬════╣", "║   ║    ║", "╚═══╩════╝"},
      // Mixed: double edges, single middle column, double middle row only.
      {{1, 10}, {3}, "╓───┬────╖", "╠═══╪════╣", "║   │    ║", "╙───┴────╜"},
  };
  for (const JunctionCase& c : cases) {
    // SetUp runs once for the whole table, so each case clears the screen itself; a glyph left
    // from the case before could hide one not drawn.
    ResetAll();
    FormTemplate t;
    t.columnLines = {1, 5, 10};
    t.rowLines = {1, 3, 5};
    t.doubleColumns = c.doubleColumns;
    t.doubleRows = c.doubleRows;
    t.x = 1;
    t.y = 1;
    DrawFrame(t, true);
    SCOPED_TRACE(c.middle);
    EXPECT_EQ(headless::RowUtf8(1), std::string(c.top) + std::string(70, ' '));
    EXPECT_EQ(headless::RowUtf8(2), std::string(c.plain) + std::string(70, ' '));
    EXPECT_EQ(headless::RowUtf8(3), std::string(c.middle) + std::string(70, ' '));
    EXPECT_EQ(headless::RowUtf8(4), std::string(c.plain) + std::string(70, ' '));
    EXPECT_EQ(headless::RowUtf8(5), std::string(c.bottom) + std::string(70, ' '));
  }
}

TEST_F(FrameDrawing, ClearsTheFrameAreaInTheFormColours) {
  WriteText(std::string(80 * 5, 'x'));
  FormTemplate t;
  t.columnLines = {1, 6};
  t.rowLines = {1, 3};
  t.x = 3;
  t.y = 2;
  t.background = 2;
  t.foreground = 12;
  DrawFrame(t, true);
  EXPECT_EQ(headless::RowUtf8(1), std::string(80, 'x'));
  EXPECT_EQ(headless::RowUtf8(2), "xx┌────┐" + std::string(72, 'x'));
  EXPECT_EQ(headless::RowUtf8(3), "xx│    │" + std::string(72, 'x'));
  // At x = 3 the six frame columns are 3..8. The side lines are 7 on background 2 (0x27); the four
  // cells between have the form's own 0x2C, 2 * 16 + 12.
  EXPECT_EQ(headless::RowAttributes(3), AttrRuns({{2, 0x07}, {1, 0x27}, {4, 0x2C}, {1, 0x27}, {72, 0x07}}));
  EXPECT_EQ(CurrentAttribute(), 0x2C);
  ExpectWindow(4, 3, 7, 4);
  ExpectCursor(1, 1);
}

// Selecting a form sets the window, cursor and attribute for later writing, the same window that
// OpenForm leaves, and changes no cell.
TEST_F(FrameDrawing, SelectFormDrawsNothing) {
  WriteText("abc");
  std::vector<std::uint8_t> before = CellSnapshot();
  SelectForm(IdentityForm);
  EXPECT_EQ(CellSnapshot(), before);
  ExpectWindow(9, 5, 72, 6);
  ExpectCursor(1, 1);
  EXPECT_EQ(CurrentAttribute(), 0x17);  // 7 on the form's background
}

// A frame that reaches past the screen edge is cut; nothing is written outside the 80x25 cells.
TEST_F(FrameDrawing, FramesLeavingTheScreenAreCut) {
  struct Case {
    ByteSet columns, rows;
    std::uint8_t x, y;
  };
  const Case cases[] = {
      {{1, 20}, {1, 3}, 75, 24},    // past the right edge and the bottom
      {{1, 200}, {1, 5}, 0, 10},    // centring gives a left far off the screen
      {{1, 10}, {1, 40}, 5, 20},    // rows past 25
      {{1, 90, 255}, {1, 2}, 1, 1}, // column lines beyond 80
  };
  for (const Case& c : cases) {
    ResetAll();
    std::vector<std::uint8_t> before = CellSnapshot();
    FormTemplate t;
    t.columnLines = c.columns;
    t.rowLines = c.rows;
    t.x = c.x;
    t.y = c.y;
    t.background = 1;
    t.foreground = 14;
    DrawFrame(t, true);
    std::vector<std::uint8_t> after = CellSnapshot();
    // 80 x 25 cells of two bytes are the first 4000, so this compares what lies past the screen.
    // Wrapping within the screen is checked by CutFrameKeepsWhatFits.
    EXPECT_TRUE(std::equal(before.begin() + 4000, before.end(), after.begin() + 4000))
        << "cells past the screen written, x " << int(c.x);
  }
}

TEST_F(FrameDrawing, CutFrameKeepsWhatFits) {
  FormTemplate t;
  t.columnLines = {1, 20};
  t.rowLines = {1, 3};
  t.x = 75;
  t.y = 24;
  t.background = 0;
  t.foreground = 7;
  DrawFrame(t, true);
  EXPECT_EQ(headless::RowUtf8(24), std::string(74, ' ') + "┌─────");
  EXPECT_EQ(headless::RowUtf8(25), std::string(74, ' ') + "│     ");
  // Nothing wrapped onto the next row or the top of the screen.
  EXPECT_EQ(headless::RowUtf8(1), BlankRow);
}

using OpeningForms = ScreenTest;

TEST_F(OpeningForms, OpenFormDrawsAndRegisters) {
  OpenForm(TitleForm);
  OpenForm(IdentityForm);
  EXPECT_EQ(headless::RowUtf8(1), "╔══════════════════════════════════════════════════════════════════════════════╗");
  EXPECT_EQ(headless::RowUtf8(4), "       ╔═══════════╤════════╦═══════╤═══╤═══╤═══╤═══╤═══╦═══════════════╗       ");
  EXPECT_TRUE(IdentityForm.fields.IsEmpty());
  // Entries come in the order of opening. The checks before Current are ASSERTs because the result
  // is dereferenced, which needs an entry there.
  OpenForms.First();
  ASSERT_FALSE(OpenForms.AtEnd());
  EXPECT_EQ(static_cast<OpenFormEntry*>(OpenForms.Current())->form, &TitleForm);
  OpenForms.Next();
  ASSERT_FALSE(OpenForms.AtEnd());
  EXPECT_EQ(static_cast<OpenFormEntry*>(OpenForms.Current())->form, &IdentityForm);
  OpenForms.Next();
  EXPECT_TRUE(OpenForms.AtEnd());
  ExpectWindow(9, 5, 72, 6);
}

}  // namespace
