// The form input loop on small forms of captions and fields.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "forms/field.h"
#include "forms/fielddisplay.h"
#include "forms/formloop.h"
#include "forms/keyscript.h"
#include "platform/pc/headless.h"

namespace {

// One byte for each fill character, to match headless::Row, which gives one byte for each screen
// column.
std::string Fill(int n) { return std::string(static_cast<std::size_t>(n), static_cast<char>(FillChar)); }
// Also cuts a longer text, so a piece of an expected row is exactly n columns wide.
std::string Padded(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

constexpr std::uint8_t FormRow = 6;  // the inner row of the test form on the screen

// Runs RunForm on a small form of its own, with the keys queued beforehand. The form has two
// editable fields, A and B, with a caption before each.
class FormLoopTest : public ScriptedUiTest {
 protected:
  void TearDown() override {
    form_.fields.Clear();
    ScriptedUiTest::TearDown();
  }

  // Four cells of 19 columns on screen row 6: caption, A, caption, B.
  void Build(FieldKind aKind, std::uint8_t aWidth, std::string_view aValue, FieldKind bKind = FieldKind::Text,
             std::uint8_t bWidth = 5, std::string_view bValue = "") {
    OpenForm(form_);
    // Two ways of counting meet here. FieldValue counts captions too, so A is field 2 and B is
    // field 4, while the start given to RunForm counts editable fields only, so A is 1 and B is 2.
    AddField(1, 1, 1, 1, 0, FieldKind::Caption, false, "Nome", "", form_.fields);
    AddField(2, 1, 1, 1, aWidth, aKind, false, aValue, "", form_.fields);
    AddField(3, 1, 1, 1, 0, FieldKind::Caption, false, "Altro", "", form_.fields);
    AddField(4, 1, 1, 1, bWidth, bKind, false, bValue, "", form_.fields);
  }
  // Reading a value moves the list cursor of form_, so a test that checks where RunForm left the
  // cursor must do so before calling A() or B().
  std::string A() { return FieldValue(2, form_).Str(); }
  std::string B() { return FieldValue(4, form_).Str(); }

  Form form_{{{1, 20, 40, 60, 80}, {1, 3}, {}, {}, 1, 5, 1, 14}, {}};
};

// One run of the form: the editable field to start on, the keys typed, the two values afterwards
// and the command that ended the loop.
struct WalkCase {
  const char* name;
  std::uint16_t start;
  std::string keys;
  std::string a;
  std::string b;
  CommandCode ending;
};

// Cases print by name (the default would print the struct's raw bytes, padding too).
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class RunFormWalkTest : public FormLoopTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(RunFormWalkTest, VisitsTheEditableFieldsInOrder) {
  const WalkCase& c = GetParam();
  Build(FieldKind::Text, 5, "");
  // The keys must be queued before RunForm, which does not return until one of them ends the loop.
  TypeKeys(c.keys);
  RunForm(c.start, form_);
  EXPECT_EQ(A(), c.a);
  EXPECT_EQ(B(), c.b);
  EXPECT_EQ(LastCommand, c.ending);
  // Nothing may be left in the queue: a loop that ended on an earlier key would leave the rest
  // unread.
  EXPECT_EQ(headless::PendingEvents(), 0u);
}

// Moving to a field puts the cursor on its first position, and typing there replaces what stands
// there. So in TabOnBWrapsToA the "3" takes the place of the "1" typed first, and A ends as "3",
// not "13". Esc and the function and paging keys end the loop from whichever field is current,
// keeping what was typed. The table is built on the first call.
const std::vector<WalkCase>& WalkCases() {
  static const std::vector<WalkCase> cases = {
      {"StartOneIsA", 1, "a" + KEsc, "a", "", CmdEscape},
      {"StartZeroIsA", 0, "a" + KEsc, "a", "", CmdEscape},
      {"StartTwoIsB", 2, "b" + KEsc, "", "b", CmdEscape},
      {"TabToB", 1, "1" + KTab + "2" + KEsc, "1", "2", CmdEscape},
      {"TabOnBWrapsToA", 1, "1" + KTab + "2" + KTab + "3" + KEsc, "3", "2", CmdEscape},
      {"ShiftTabOnAWrapsToB", 1, KShiftTab + "x" + KEsc, "", "x", CmdEscape},
      {"ShiftTabOnBBackToA", 2, KShiftTab + "y" + KEsc, "y", "", CmdEscape},
      {"EnterAsTab", 1, "1" + KEnter + "2" + KEnter + "3" + KEsc, "3", "2", CmdEscape},
      {"EditingKeysDoNotEnd", 1, "ab" + KIns + KDel + KLeft + KRight + KBack + KEsc, "a", "", CmdEscape},
      {"F1Ends", 1, KF(1), "", "", CmdF1},
      {"F2Ends", 1, KF(2), "", "", CmdF2},
      {"F7EndsOnB", 1, KTab + KF(7), "", "", CmdF7},
      {"F10Ends", 1, KF(10), "", "", CmdF10},
      {"PgUpEnds", 1, KPgUp, "", "", CmdPageUp},
      {"PgDnEnds", 1, KPgDn, "", "", CmdPageDown},
      {"UpEnds", 1, KUp, "", "", CmdUp},
      {"DownEnds", 1, KDown, "", "", CmdDown},
      {"EndEnds", 1, KEnd, "", "", CmdEnd},
      {"HomeEnds", 1, KHome, "", "", CmdHome},
      {"Char255Ends", 1, "\xFF", "", "", CmdHome},
  };
  return cases;
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Walks, RunFormWalkTest, ::testing::ValuesIn(WalkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A press of Ctrl alone ends the loop with the same command as character 255 in the table above.
TEST_F(FormLoopTest, CtrlPressEndsAsHome) {
  Build(FieldKind::Text, 5, "");
  headless::AddCtrlPress();
  RunForm(1, form_);
  EXPECT_EQ(LastCommand, CmdHome);
}

TEST_F(FormLoopTest, FieldsDrawnAndTheListLeftOnTheEndingField) {
  Build(FieldKind::Text, 5, "");
  TypeKeys("ab" + KTab + KF(2));
  RunForm(1, form_);
  const std::string bar = "\xB3";
  // The column lines stand at 1, 20, 40, 60 and 80, so the first cell is 18 wide and the others
  // 19. A shows what was typed, with fill for the three positions left of its five.
  EXPECT_EQ(headless::Row(FormRow), bar + Padded(" Nome", 18) + bar + Padded(" ab" + Fill(3), 19) + bar +
                                        Padded(" Altro", 19) + bar + Padded(" " + Fill(5), 19) + bar);
  // Editable fields bright (14 on blue), captions dim (6 on blue).
  EXPECT_EQ(headless::AttrAt(3, FormRow), 0x16);
  // Column 22 is the first character of A, after the line at 20 and a blank at 21; column 62 is
  // the same place in B.
  EXPECT_EQ(headless::AttrAt(22, FormRow), 0x1E);
  EXPECT_EQ(headless::AttrAt(62, FormRow), 0x1E);
  ASSERT_FALSE(form_.fields.AtEnd());
  // F2 was pressed in B, the last field added, so the cursor must stand on the tail.
  EXPECT_EQ(form_.fields.Current(), form_.fields.Tail()->item);
}

// The 7 replaces the 0 and moves to the second digit, where Tab is refused and sends the cursor
// back to the first. The second Tab is therefore accepted, and the z goes to B.
TEST_F(FormLoopTest, NumericFieldRefusesTabInsideAndTakesItOnTheFirstPosition) {
  Build(FieldKind::Digits, 3, "042");
  TypeKeys("7" + KTab + KTab + "z" + KEsc);
  RunForm(1, form_);
  EXPECT_EQ(A(), "742");
  EXPECT_EQ(B(), "z");
  EXPECT_EQ(LastCommand, CmdEscape);
}

TEST_F(FormLoopTest, RefusedFieldIsEditedAgainFromItsFirstPosition) {
  Build(FieldKind::Digits, 3, "042");
  // The refused Tab puts the cursor back on the first digit; so does the refused Esc.
  TypeKeys("7" + KTab + "9" + KEsc + KEsc);
  RunForm(1, form_);
  EXPECT_EQ(A(), "942");
  EXPECT_EQ(B(), "");
  EXPECT_EQ(LastCommand, CmdEscape);
}

// Two digits fill the width of 2 and leave the cursor just past the last position. Leaving is
// allowed there, as on the first position.
TEST_F(FormLoopTest, NumericFieldEndsOnPositionAfterItsLast) {
  Build(FieldKind::Numeric, 2, "");
  TypeKeys("12" + KF(7));
  RunForm(1, form_);
  EXPECT_EQ(A(), "12");
  EXPECT_EQ(LastCommand, CmdF7);
}

TEST_F(FormLoopTest, DateOfThirtyFirstInAMonthOfThirtyIsNotLeft) {
  Build(FieldKind::Date, 8, "");
  TypeKeys("31041996" + KTab);
  // Both steps are set up before RunForm starts, as they check the screen while it is still
  // running, and each types the keys that let it go on.
  Then([&] {
    // The message box over the bottom of the screen, waiting for any key.
    EXPECT_NE(headless::Row(23).find("Immessa data non corretta: riproporla correttamente"), std::string::npos)
        << headless::RowUtf8(23);
    EXPECT_NE(headless::Row(24).find("Premere un tasto per continuare"), std::string::npos)
        << headless::RowUtf8(24);
    TypeKeys("x");
  });
  Then([&] {
    // Back in the date field on its first position, the box gone.
    EXPECT_EQ(CursorColumn(), 21);
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(headless::Row(23), std::string(80, ' '));
    TypeKeys("30041996" + KTab + "b" + KEsc);
  });
  RunForm(1, form_);
  // Typed as day, month, year, but kept in the field as year, month, day.
  EXPECT_EQ(A(), "19960430");
  EXPECT_EQ(B(), "b");
  EXPECT_EQ(LastCommand, CmdEscape);
  ASSERT_EQ(headless::Tones().size(), 3u);  // one beep: two tones and off
  EXPECT_EQ(headless::Tones()[0].frequencyHz, 660u);
}

// Eight zeros are the empty date and may be left, though there is no day 0 or month 0. The missing
// tones show that no message box came up, since the box beeps.
TEST_F(FormLoopTest, DateOfEightZerosIsAccepted) {
  Build(FieldKind::Date, 8, "19960131");
  TypeKeys("00000000" + KTab + KEsc);
  RunForm(1, form_);
  EXPECT_EQ(A(), "00000000");
  EXPECT_TRUE(headless::Tones().empty()) << "no message";
  EXPECT_EQ(LastCommand, CmdEscape);
}

// The date is checked when Tab leaves the field, and F7 then ends the loop from B.
TEST_F(FormLoopTest, DateOfTwentyNinthFebruaryOfALeapYearIsAccepted) {
  Build(FieldKind::Date, 8, "");
  TypeKeys("29021996" + KTab + KF(7));
  RunForm(1, form_);
  EXPECT_EQ(A(), "19960229");
  EXPECT_EQ(LastCommand, CmdF7);
}

TEST_F(FormLoopTest, FormOfCaptionsOnlyReturnsWithoutReadingAKey) {
  OpenForm(form_);
  AddField(1, 1, 1, 1, 0, FieldKind::Caption, false, "Nome", "", form_.fields);
  AddField(3, 1, 1, 1, 0, FieldKind::Caption, false, "Altro", "", form_.fields);
  // Set to a command that no key in this test could give, so that an ending written by RunForm
  // would show.
  LastCommand = CmdF3;
  RunForm(1, form_);
  // No wait means that RunForm never asked for a key; with no editable field it has nowhere to put
  // the cursor. The captions are still drawn.
  EXPECT_EQ(WaitsWithoutKeys(), 0);
  EXPECT_EQ(LastCommand, CmdF3) << "left as it was";
  EXPECT_EQ(headless::Row(FormRow).substr(1, 5), " Nome");
  EXPECT_EQ(headless::Row(FormRow).substr(40, 6), " Altro");
}

// Start number 1 has no field to stand on here, and RunForm must return without waiting and
// without touching LastCommand.
TEST_F(FormLoopTest, FormWithoutFieldsReturnsAtOnce) {
  OpenForm(form_);
  LastCommand = CmdF4;
  RunForm(1, form_);
  EXPECT_EQ(WaitsWithoutKeys(), 0);
  EXPECT_EQ(LastCommand, CmdF4);
}

}  // namespace
