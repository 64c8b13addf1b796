// The field editor: key scripts on one field, with the value, the command and the
// field's cells that result.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "forms/editor.h"
#include "forms/field.h"
#include "forms/fielddisplay.h"
#include "forms/keyscript.h"

namespace {

constexpr int FieldRow = 5;
// The first character position is therefore one further right, on column 11.
constexpr int FieldColumn = 10;  // the leading blank
const std::string F(1, static_cast<char>(FillChar));
std::string Fill(int n) { return std::string(static_cast<std::size_t>(n), static_cast<char>(FillChar)); }

// CmdNone as the expected command marks a case whose last key was refused inside a Digits,
// Numeric, Grouped or Date field. The value is then what had been typed so far, and the cells keep
// the look they have while editing.
struct EditCase {
  const char* name;
  FieldKind kind;
  int width;
  std::string value;
  std::string keys;
  std::string expectedValue;
  CommandCode expectedCommand;
  // The trailing # belongs to the background written beforehand and shows that the editor stops at
  // the end of the field. With the points a grouped field of width 6 takes 7 cells and a date of
  // width 8 takes 10.
  std::string expectedCells;  // from the leading blank to the first cell after the field
};

// Cases print by name (the default would print the struct's raw bytes, padding too).
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// In 042 a typed 7 gives 742 with the cursor on the second position. Enter cuts there, leaving 7,
// and fills up to 007, while Tab is refused at that place. Text fields take both keys there. After
// a typed star the filling is done with stars: 1* in four positions becomes **1*.
const std::vector<EditCase>& EditCases() {
  using K = FieldKind;
  static const std::vector<EditCase> cases = {
      // Digits 042: Tab on the first position ends the field, elsewhere it is refused;
      // Enter cuts at the cursor and fills out with zeros.
      {"DigitsTabAtOnceKeeps", K::Digits, 3, "042", KTab, "042", CmdTab, " 042#"},
      {"DigitsTabInsideRefused", K::Digits, 3, "042", "7" + KTab, "742", CmdNone, " 742#"},
      {"DigitsEnterCutsAndFills", K::Digits, 3, "042", "7" + KEnter, "007", CmdEnter, " 007#"},
      {"DigitsTabAfterLastAccepted", K::Digits, 3, "042", "789" + KTab, "789", CmdTab, " 789#"},
      {"DigitsLetterIgnored", K::Digits, 3, "042", "x+E" + KTab, "042", CmdTab, " 042#"},
      {"DigitsStarFill", K::Digits, 3, "042", "*" + KEnter, "***", CmdEnter, " ***#"},
      {"NumericEnterFirstIsZeros", K::Numeric, 3, "", KEnter, "000", CmdEnter, " 000#"},
      {"NumericStarFill", K::Numeric, 4, "", "1*" + KEnter, "**1*", CmdEnter, " **1*#"},
      {"NumericSmallEIgnored", K::Numeric, 3, "", "e" + KEnter, "000", CmdEnter, " 000#"},
      {"NumericCapitalEAccepted", K::Numeric, 3, "", "E" + KEnter, "00E", CmdEnter, " 00E#"},
      {"NumericSignsAndPoint", K::Numeric, 4, "", "+-.9" + KTab, "+-.9", CmdTab, " +-.9#"},
      {"NumericTrailingBlanksDropped", K::Numeric, 4, "12  ", KTab, "0012", CmdTab, " 0012#"},
      {"NumericEscInsideRefused", K::Numeric, 4, "1234", KRight + KEsc, "1234", CmdNone, " 1234#"},
      {"NumericEscAtFirstAccepted", K::Numeric, 4, "12", KEsc, "0012", CmdEscape, " 0012#"},
      {"NumericCtrlAtFirstIsHome", K::Numeric, 4, "12", "\xFF", "0012", CmdHome, " 0012#"},
      // Text kinds: Enter cuts and fills the rest with fill characters; never refused.
      {"TextEnterFirstEmpties", K::Text, 5, "abc", KEnter, "", CmdEnter, " " + Fill(5) + "#"},
      {"TextEnterCuts", K::Text, 5, "abcd", KRight + KRight + KEnter, "ab", CmdEnter, " ab" + Fill(3) + "#"},
      {"TextTabInsideKeepsAll", K::Text, 5, "abcd", KRight + KTab, "abcd", CmdTab, " abcd" + F + "#"},
      {"TextOverwrite", K::Text, 5, "abc", "xy" + KTab, "xyc", CmdTab, " xyc" + Fill(2) + "#"},
      {"TextInsertInMiddle", K::Text, 5, "abc", KIns + KRight + "x" + KTab, "axbc", CmdTab, " axbc" + F + "#"},
      {"TextFullInsertIgnored", K::Text, 3, "abc", KIns + "x" + KTab, "abc", CmdTab, " abc#"},
      {"TextFullAfterLastIgnored", K::Text, 3, "abc", KRight + KRight + KRight + "x" + KTab, "abc", CmdTab,
       " abc#"},
      {"TextAppendAtEnd", K::Text, 5, "abc", KRight + KRight + KRight + "d" + KTab, "abcd", CmdTab,
       " abcd" + F + "#"},
      {"RightStopsAfterLast", K::Text, 5, "abc", KRight + KRight + KRight + KRight + KRight + "x" + KTab,
       "abcx", CmdTab, " abcx" + F + "#"},
      {"LeftStopsAtFirst", K::Text, 5, "abc", KLeft + KLeft + "x" + KTab, "xbc", CmdTab, " xbc" + Fill(2) + "#"},
      {"LeftAfterRight", K::Text, 5, "abc", KRight + KRight + KLeft + "x" + KTab, "axc", CmdTab,
       " axc" + Fill(2) + "#"},
      {"BackspaceAtFirstNothing", K::Text, 5, "abc", KBack + "x" + KTab, "xbc", CmdTab, " xbc" + Fill(2) + "#"},
      {"BackspaceRemovesLeft", K::Text, 5, "abc", KRight + KRight + KBack + KTab, "ac", CmdTab,
       " ac" + Fill(3) + "#"},
      {"BackspaceStaysOnNewPosition", K::Text, 5, "abc", KRight + KRight + KBack + "x" + KTab, "ax", CmdTab,
       " ax" + Fill(3) + "#"},
      {"DeleteUnderCursor", K::Text, 5, "abc", KRight + KDel + KTab, "ac", CmdTab, " ac" + Fill(3) + "#"},
      {"DeleteCursorStays", K::Text, 5, "abc", KRight + KDel + "x" + KTab, "ax", CmdTab, " ax" + Fill(3) + "#"},
      {"DeleteAfterLastNothing", K::Text, 5, "abc", KRight + KRight + KRight + KDel + "d" + KTab, "abcd", CmdTab,
       " abcd" + F + "#"},
      {"InsertToggledBack", K::Text, 5, "abc", KIns + KIns + "x" + KTab, "xbc", CmdTab, " xbc" + Fill(2) + "#"},
      {"TextTakesAnyCharacterButControlCodes", K::Text, 5, "", "a\x01\x82\x1f\x7f" + KTab, "a\x82\x7f", CmdTab,
       " a\x82\x7f" + Fill(2) + "#"},
      // An extended key without a command is typed as the character of its code (74 = J).
      {"ExtendedWithoutCommandTyped", K::Text, 5, "", Extended(74) + KTab, "J", CmdTab, " J" + Fill(4) + "#"},
      {"TextEscEnds", K::Text, 5, "abc", KRight + KEsc, "abc", CmdEscape, " abc" + Fill(2) + "#"},
      {"TextF2Ends", K::Text, 5, "abc", KRight + KF(2), "abc", CmdF2, " abc" + Fill(2) + "#"},
      {"TextCtrlEndsAsHome", K::Text, 5, "abc", KRight + "\xFF", "abc", CmdHome, " abc" + Fill(2) + "#"},
      {"TextHomeEnds", K::Text, 5, "abc", KRight + KHome, "abc", CmdHome, " abc" + Fill(2) + "#"},
      {"TextUpEnds", K::Text, 5, "abc", KUp, "abc", CmdUp, " abc" + Fill(2) + "#"},
      {"TextShiftTabEnds", K::Text, 5, "abc", KRight + KShiftTab, "abc", CmdBackTab, " abc" + Fill(2) + "#"},
      // Upper-case text: letters upper-cased, padded with blanks on leaving.
      {"UpperTextSmallA", K::UpperText, 3, "   ", "a" + KTab, "A  ", CmdTab, " A  #"},
      {"UpperTextEnterFirstBlanks", K::UpperText, 2, "si", KEnter, "  ", CmdEnter, " " + Fill(2) + "#"},
      {"UpperTextEnterCutsAndPads", K::UpperText, 4, "abcd", "xy" + KEnter, "XY  ", CmdEnter, " XY" + Fill(2) + "#"},
      {"UpperTextOnlyLettersChange", K::UpperText, 4, "", "z1\x84" + KTab, "Z1\x84 ", CmdTab, " Z1\x84" + F + "#"},
      // Grouped: the zeros are hidden at the start; the text keeps them.
      {"Grouped960TypeOne", K::Grouped, 6, "960", "1" + KTab, "160", CmdNone, " 1  960 #"},
      {"Grouped960TabAtOnce", K::Grouped, 6, "960", KTab, "000960", CmdTab, "     960#"},
      {"GroupedHiddenZeros", K::Grouped, 6, "000960", KTab, "000960", CmdTab, "     960#"},
      {"GroupedFullGroupedOnLeaving", K::Grouped, 6, "", "123456" + KTab, "123456", CmdTab, " 123.456#"},
      {"GroupedEnterCut", K::Grouped, 6, "", "12" + KEnter, "000012", CmdEnter, "      12#"},
      // Date: edited as DDMMYYYY, stored as YYYYMMDD, shown as DD.MM.YYYY.
      {"DateTabAtOnceKeeps", K::Date, 8, "19960131", KTab, "19960131", CmdTab, " 31.01.1996#"},
      {"DateTyped", K::Date, 8, "", "30041996" + KTab, "19960430", CmdTab, " 30.04.1996#"},
      {"DateEmptyLeftIsZeros", K::Date, 8, "", KTab, "00000000", CmdTab, "   .  .    #"},
      {"DateInsideRefused", K::Date, 8, "19960131", "2" + KTab, "19960121", CmdNone, " 21011996  #"},
      {"DateLetterIgnored", K::Date, 8, "19960131", "a" + KEsc, "19960131", CmdEscape, " 31.01.1996#"},
  };
  return cases;
}

class EditTextTest : public ScriptedUiTest, public ::testing::WithParamInterface<EditCase> {
 protected:
  // The field's cells from its leading blank, as far as the expectation reaches.
  static std::string FieldCells(std::size_t n) {
    // The row string counts from 0 and the screen from 1, so column 10 is index 9.
    return headless::Row(FieldRow).substr(FieldColumn - 1, n);
  }
};

// The background comes first and then the cursor goes back, because EditText takes the field's
// place from the cursor. The value is copied since the case is const and the editor writes into
// its argument. The last check finds keys left over when the editor returned too early.
TEST_P(EditTextTest, ValueCommandAndCells) {
  const EditCase& c = GetParam();
  SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  // Something under and after the field, so that every cell the editor writes shows.
  MoveCursor(FieldColumn, FieldRow);
  WriteText(std::string(30, '#'));
  MoveCursor(FieldColumn, FieldRow);
  TypeKeys(c.keys);
  Text value = c.value;
  EditText(value, static_cast<std::uint8_t>(c.width), c.kind);
  EXPECT_EQ(value.Str(), c.expectedValue);
  EXPECT_EQ(LastCommand, c.expectedCommand);
  EXPECT_EQ(FieldCells(c.expectedCells.size()), c.expectedCells);
  EXPECT_EQ(headless::PendingEvents(), 0u) << "the editor ended before its last key";
}

INSTANTIATE_TEST_SUITE_P(Scripts, EditTextTest, ::testing::ValuesIn(EditCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using EditorTest = ScriptedUiTest;

// The zeros in front of 960 are shown as blanks, yet the cursor waits on the first of them, column
// 11, and not on the 9. The eighth cell is the one kept for the point.
TEST_F(EditorTest, Grouped960CursorOnFirstHiddenPosition) {
  SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  MoveCursor(FieldColumn, FieldRow);
  Text value = "960";
  int cursorAtWait = 0;
  Then([&] {
    EXPECT_EQ(headless::Row(FieldRow).substr(FieldColumn - 1, 8), "    960 ");
    cursorAtWait = CursorColumn();
    TypeKeys(KTab);
  });
  EditText(value, 6, FieldKind::Grouped);
  EXPECT_EQ(cursorAtWait, FieldColumn + 1);
}

// Each callback notes the cursor and types one key, so the next callback runs at the wait after
// that key. The x overwrites a, giving xbc; Right goes to position 3; Backspace removes b and goes
// back to 2; Delete removes c; Left returns to 1. Position p is on column 10 + p.
TEST_F(EditorTest, CursorFollowsTheTypedText) {
  SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  MoveCursor(FieldColumn, FieldRow);
  Text value = "abc";
  std::vector<int> columns;
  auto record = [&](std::string next) {
    // The key is captured by value because the parameter is gone by the time the callback runs;
    // columns outlives EditText, so a reference will do.
    return [&columns, next] {
      columns.push_back(CursorColumn());
      TypeKeys(next);
    };
  };
  Then(record("x"));     // p 1
  Then(record(KRight));  // p 2
  Then(record(KBack));   // p 3
  Then(record(KDel));    // p 2
  Then(record(KLeft));   // p 2
  Then(record(KTab));    // p 1
  EditText(value, 5, FieldKind::Text);
  EXPECT_EQ(columns, (std::vector<int>{11, 12, 13, 12, 12, 11}));
  EXPECT_EQ(value.Str(), "x");
}

TEST_F(EditorTest, CursorShownWhileWaitingHiddenAfter) {
  SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  MoveCursor(FieldColumn, FieldRow);
  HideCursor();
  std::vector<bool> visible;
  Then([&] {
    visible.push_back(BiosCursorVisible());
    TypeKeys(KIns);
  });
  Then([&] {
    visible.push_back(BiosCursorVisible());
    EXPECT_EQ(BiosCursorStart(), 0);
    EXPECT_EQ(BiosCursorEnd(), 13);
    TypeKeys(KTab);
  });
  Text value = "ab";
  EditText(value, 4, FieldKind::Text);
  EXPECT_EQ(visible, (std::vector<bool>{true, true}));
  EXPECT_FALSE(BiosCursorVisible());
}

// The codes typed ahead are q, q and Tab; if they were kept, the field would end with qq. The keys
// scripted after them are not touched by the discarding.
TEST_F(EditorTest, KeysTypedAheadAreDiscarded) {
  SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  MoveCursor(FieldColumn, FieldRow);
  headless::TypeAhead({'q', 'q', 9});
  TypeKeys("z" + KTab);
  Text value = "ab";
  EditText(value, 4, FieldKind::Text);
  EXPECT_EQ(value.Str(), "zb");
}

// The first call ends with insert mode on and the cursor on position 2. If the mode carried over,
// the second would give xabc; if the position did, axc. The cursor is put back between the calls
// because the field starts wherever it stands.
TEST_F(EditorTest, EachCallStartsInOverwriteModeOnTheFirstPosition) {
  SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  Text value = "abc";
  MoveCursor(FieldColumn, FieldRow);
  TypeKeys(KIns + KRight + KTab);
  EditText(value, 5, FieldKind::Text);
  MoveCursor(FieldColumn, FieldRow);
  TypeKeys("x" + KTab);
  EditText(value, 5, FieldKind::Text);
  EXPECT_EQ(value.Str(), "xbc");
}

// HelpTopic is global, so EditField must put the old topic back on return, or later help would
// open on the topic of a field already left.
TEST_F(EditorTest, EditFieldSetsTheFieldTopicAndPutsTheOldOneBack) {
  Form form{{{1, 80}, {1, 3}, {}, {}, 1, 5, 1, 14}, {}};
  AddField(1, 1, 1, 1, 4, FieldKind::Text, false, "ab", "CALL", form.fields);
  // The cast is unchecked. It holds because AddField has just put a Field in the list as its
  // current item.
  Field& field = *static_cast<Field*>(form.fields.Current());
  HelpTopic = "OUTER";
  std::string topicWhileEditing;
  Then([&] {
    topicWhileEditing = HelpTopic.Str();
    TypeKeys("c" + KTab);
  });
  // EditField takes no position: it works from the cursor, which GotoCell puts at the start of the
  // cell.
  GotoCell(1, 1, 1, form);
  EditField(field);
  EXPECT_EQ(topicWhileEditing, "CALL");
  EXPECT_EQ(HelpTopic.Str(), "OUTER");
  EXPECT_EQ(field.value.Str(), "cb");
  EXPECT_EQ(LastCommand, CmdTab);
}

// The cells show two writings. EditField puts out the whole value after the leading blank; the
// editor then starts again from the same column and covers only its three positions, so the second
// 960 is left from the first writing. Tab keeps all six digits of the value although the width is
// 3.
TEST_F(EditorTest, EditFieldWritesTheValueFirstAndEditsFromTheSamePlace) {
  SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  Form form{{{1, 80}, {1, 3}, {}, {}, 1, 5, 1, 14}, {}};
  // A value longer than the width: the editor's own display covers only part of it.
  AddField(1, 1, 1, 1, 3, FieldKind::Grouped, false, "000960", "", form.fields);
  Field& field = *static_cast<Field*>(form.fields.Current());
  MoveCursor(FieldColumn, FieldRow);
  WriteText("##########");
  MoveCursor(FieldColumn, FieldRow);
  Then([&] {
    EXPECT_EQ(headless::Row(FieldRow).substr(FieldColumn - 1, 10), " 960960###");
    EXPECT_EQ(CursorColumn(), FieldColumn + 1);
    TypeKeys(KTab);
  });
  EditField(field);
  EXPECT_EQ(field.value.Str(), "000960");
  EXPECT_EQ(LastCommand, CmdTab);
  form.fields.Clear();
}

// The vertical bar opens the help page and does not reach the field, although a Text field takes
// characters other than control codes. The space that closes the page is not typed in either.
// Editing resumes with xb and the cursor on position 2, so y gives xy.
TEST_F(EditorTest, HelpKeyWhileEditingShowsTheFieldTopicAndEditingGoesOn) {
  SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  MoveCursor(FieldColumn, FieldRow);
  Form form{{{1, 80}, {1, 3}, {}, {}, 1, 5, 1, 14}, {}};
  AddField(1, 1, 1, 1, 4, FieldKind::Text, false, "ab", "NOFILE", form.fields);
  Field& field = *static_cast<Field*>(form.fields.Current());
  TypeKeys("x|");
  // This wait is the help page's and not the editor's, since the bar has already been taken.
  Then([&] {
    // The page of a topic without a file: the topic in the parentheses.
    EXPECT_NE(headless::Row(3).find("(\"NOFILE\")"), std::string::npos) << headless::RowUtf8(3);
    TypeKeys(" ");  // closes the page
  });
  // With the page closed the editor is waiting again; the cells must be back on the screen before
  // the y goes into the field.
  Then([&] {
    EXPECT_EQ(headless::Row(FieldRow).substr(FieldColumn - 1, 6), " xb" + Fill(2) + " ");
    TypeKeys("y" + KTab);
  });
  EditField(field);
  EXPECT_EQ(field.value.Str(), "xy");
  EXPECT_EQ(HelpTopic.Str(), "");
  form.fields.Clear();
}

}  // namespace
