/*
 * Checks the text screen's state against the headless backend: display detection, colour
 * attributes, cursor shapes and positions, screen reset and the beep. The calls under test work on
 * state shared by the whole program, such as the current attribute, the text window and the
 * Monochrome flag, so the fixture resets it around each test. Colour mapping depends on the
 * detected display, which is why tests choose a mode before they set colours. Results are read
 * back through the BIOS cursor calls, the cell memory and the headless records.
 */
#include "screen/display.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "platform/pc/backend.h"
#include "platform/pc/bios.h"
#include "platform/pc/headless.h"
#include "platform/pc/screenbuffer.h"
#include "paramname.h"

namespace {

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { headless::Reset(); }
  void TearDown() override {
    headless::Reset();
    DetectDisplay();  // colour again for whoever runs next
  }
  // The order matters: detection goes by the text mode in force, so calling it first would leave
  // Monochrome telling of the mode before.
  static void UseMode(int mode) {
    SwitchTextMode(mode);
    DetectDisplay();
  }
};

TEST_F(DisplayTest, DetectDisplayTellsMonochromeByTextModeSeven) {
  struct Case {
    int mode;
    bool monochrome;
  } cases[] = {{7, true}, {3, false}, {2, false}, {0, false}};
  for (auto c : cases) {
    // Gives the cursor a visible shape on each pass, so that the last check shows detection hiding
    // it and not a state left by the pass before.
    BiosSetCursorType(0, 13);
    UseMode(c.mode);
    EXPECT_EQ(Monochrome, c.monochrome) << c.mode;
    // Both kinds of display use the same cell memory here.
    EXPECT_EQ(VideoCells, CellMemory()) << c.mode;
    EXPECT_FALSE(BiosCursorVisible()) << c.mode;
  }
}

enum class Op { Fore, Back };

struct ColourCase {
  int mode;
  // Set as a raw byte, so a case can start from an attribute the colour calls would not give, such
  // as blink on a monochrome display.
  std::uint8_t before;  // current attribute before the call
  Op op;
  std::uint8_t colour;
  std::uint8_t after;
};

// Cases print by their numbers (the default would print the struct's raw bytes, padding too).
void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << "mode " << c.mode << (c.op == Op::Fore ? " fore " : " back ") << int(c.colour) << " on " << int(c.before);
}

// The parameter comes in through WithParamInterface because DisplayTest already derives from Test;
// TestWithParam would bring in a second Test base.
class ColourMappingTest : public DisplayTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourMappingTest, GivesTheExpectedAttribute) {
  const ColourCase& c = GetParam();
  // Has to come before the colour calls, which map by the detected display: foreground 14 on 0x00
  // is 0x0F in mode 7.
  UseMode(c.mode);
  SetCurrentAttribute(c.before);
  if (c.op == Op::Fore)
    SetForeground(c.colour);
  else
    SetBackground(c.colour);
  EXPECT_EQ(CurrentAttribute(), c.after);
}

// A foreground above 15 sets blink and leaves its low four bits as the colour: 142 is 128 + 14, so
// 0x17 keeps background 0x10, takes 0x0E and 0x80, and becomes 0x9E. 16 has low bits 0 and gives
// blinking black.
INSTANTIATE_TEST_SUITE_P(
    Colour, ColourMappingTest,
    ::testing::Values(
        // foreground: bits 0-3 and blink; the background stays
        ColourCase{3, 0x17, Op::Fore, 142, 0x9E},  // yellow, blinking
        ColourCase{3, 0x9E, Op::Fore, 7, 0x17},    // light grey, blink cleared
        ColourCase{3, 0x40, Op::Fore, 15, 0x4F},
        ColourCase{3, 0x4F, Op::Fore, 0, 0x40},
        ColourCase{3, 0x00, Op::Fore, 16, 0x80},   // black, blinking
        ColourCase{3, 0x70, Op::Fore, 255, 0xFF},
        ColourCase{3, 0x35, Op::Fore, 9, 0x39},
        // background: bits 4-6 only, colour mod 8; foreground and blink stay
        ColourCase{3, 0x07, Op::Back, 12, 0x47},
        ColourCase{3, 0x8E, Op::Back, 1, 0x9E},
        ColourCase{3, 0x7F, Op::Back, 0, 0x0F},
        ColourCase{3, 0x0A, Op::Back, 7, 0x7A},
        ColourCase{3, 0x0A, Op::Back, 15, 0x7A},
        ColourCase{3, 0x0A, Op::Back, 8, 0x0A}),
    testnames::PrintedName());

// The colour is compared whole, before any bits are dropped. Foreground 16 counts as non-zero and
// gives 15, though its low four bits are 0; background 15 is not 7 and gives black, where a colour
// display would take it mod 8 as 7.
INSTANTIATE_TEST_SUITE_P(
    Monochrome, ColourMappingTest,
    ::testing::Values(
        // any foreground but 0 is bright (15), nothing blinks
        ColourCase{7, 0x00, Op::Fore, 14, 0x0F},
        ColourCase{7, 0x00, Op::Fore, 142, 0x0F},
        ColourCase{7, 0x80, Op::Fore, 7, 0x0F},  // blink cleared
        ColourCase{7, 0x7F, Op::Fore, 0, 0x70},
        ColourCase{7, 0x70, Op::Fore, 1, 0x7F},
        ColourCase{7, 0x00, Op::Fore, 16, 0x0F},
        // background 7 stays light grey, every other becomes black
        ColourCase{7, 0x0F, Op::Back, 7, 0x7F},
        ColourCase{7, 0x7F, Op::Back, 1, 0x0F},
        ColourCase{7, 0x70, Op::Back, 4, 0x00},
        ColourCase{7, 0x70, Op::Back, 15, 0x00},
        ColourCase{7, 0x0F, Op::Back, 0, 0x0F}),
    testnames::PrintedName());

TEST_F(DisplayTest, CursorShapes) {
  // Hiding stands between the two visible shapes, so the last row also shows the cursor coming
  // back. A start line below the end line, 17 over 16, is what hides it.
  struct Case {
    void (*set)();
    std::uint8_t start, end;
    bool visible;
  } cases[] = {{SetInsertCursor, 0, 13, true}, {HideCursor, 17, 16, false}, {SetOverwriteCursor, 0, 13, true}};
  for (auto c : cases) {
    c.set();
    EXPECT_EQ(BiosCursorStart(), c.start);
    EXPECT_EQ(BiosCursorEnd(), c.end);
    EXPECT_EQ(BiosCursorVisible(), c.visible);
  }
  SetCursorShape(6, 7);
  EXPECT_EQ(BiosCursorStart(), 6);
  EXPECT_EQ(BiosCursorEnd(), 7);
}

TEST_F(DisplayTest, ScreenCursorIsAbsoluteAndLeavesTheTextCursorAlone) {
  // The window starts away from the corner, so a position wrongly taken as relative to it would
  // show: (1, 1) must give hardware row 0, column 0, not row 9, column 19.
  SetTextWindow(20, 10, 40, 15);
  MoveCursor(4, 3);
  SetScreenCursor(1, 1);
  EXPECT_EQ(CurrentHardwareCursor().row, 0);
  EXPECT_EQ(CurrentHardwareCursor().column, 0);
  EXPECT_EQ(CursorColumn(), 4);
  EXPECT_EQ(CursorRow(), 3);
  // Lies outside the window, which ends at column 40, row 15, and must still be reached.
  SetScreenCursor(80, 25);
  EXPECT_EQ(CurrentHardwareCursor().row, 24);
  EXPECT_EQ(CurrentHardwareCursor().column, 79);
}

TEST_F(DisplayTest, ReadScreenCharGivesTheCharacterNotTheAttribute) {
  struct Case {
    std::uint8_t column, row, ch, attribute;
  } cases[] = {{1, 1, 'A', 0x1F}, {80, 25, 0xB0, 0x70}, {13, 7, 0, 0x41}, {40, 12, 255, 0x07}};
  for (auto c : cases) {
    // A row is 80 cells of two bytes, the character first and then its attribute. Column 80, row
    // 25 gives 24 * 160 + 79 * 2 = 3998, the last cell of the 4000 bytes.
    std::size_t at = static_cast<std::size_t>(c.row - 1) * 160 + static_cast<std::size_t>(c.column - 1) * 2;
    CellMemory()[at] = c.ch;
    CellMemory()[at + 1] = c.attribute;
    SetScreenCursor(c.column, c.row);
    EXPECT_EQ(ReadScreenChar(), c.ch);
  }
}

TEST_F(DisplayTest, ResetScreenGivesABlankScreenAndTheBlockCursor) {
  // From here to HideCursor the state is moved off its defaults, so that the checks below cannot
  // pass on what SetUp left. The small window matters most: a reset that cleared only the window
  // would miss the rest of the screen.
  SetCurrentAttribute(0x1E);
  WriteText("something");
  SetTextWindow(10, 10, 20, 12);
  SetForeground(142);
  SetBackground(3);
  HideCursor();
  ResetScreen();
  for (int r = 1; r <= ScreenRows; ++r) {
    EXPECT_EQ(headless::Row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(headless::RowAttributes(r), std::vector<std::uint8_t>(80, 7)) << r;
  }
  TextWindow w = CurrentTextWindow();
  EXPECT_EQ(w.left, 1);
  EXPECT_EQ(w.top, 1);
  EXPECT_EQ(w.right, 80);
  EXPECT_EQ(w.bottom, 25);
  EXPECT_EQ(CurrentAttribute(), 7);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(BiosCursorStart(), 0);
  EXPECT_EQ(BiosCursorEnd(), 13);
  EXPECT_EQ(CurrentHardwareCursor().row, 0);
  EXPECT_EQ(CurrentHardwareCursor().column, 0);
}

TEST_F(DisplayTest, ResetScreenOnMonochromeUsesTheMappedGrey) {
  UseMode(7);
  ResetScreen();
  EXPECT_EQ(CurrentAttribute(), 0x0F);  // foreground 7 is bright on a monochrome display
  // The last cell shows that the screen is cleared with the mapped attribute and not with a plain
  // 7.
  EXPECT_EQ(headless::AttrAt(80, 25), 0x0F);
}

TEST_F(DisplayTest, BeepPlaysTwoTonesThenSilenceAndShowsTheScreen) {
  // Taken first because the check at the end is on the difference: one beep shows the screen once.
  int presents = headless::PresentCount();
  Beep();
  const auto& tones = headless::Tones();
  // An assertion that stops the test, as the lines below index three tones.
  ASSERT_EQ(tones.size(), 3u);
  EXPECT_EQ(tones[0].frequencyHz, 660u);
  EXPECT_EQ(tones[0].ms, 100u);
  EXPECT_EQ(tones[1].frequencyHz, 440u);
  EXPECT_EQ(tones[1].ms, 100u);
  EXPECT_EQ(tones[2].frequencyHz, 0u);  // the speaker is left off
  EXPECT_EQ(tones[2].ms, 0u);
  EXPECT_EQ(headless::PresentCount(), presents + 1);
}

}  // namespace
