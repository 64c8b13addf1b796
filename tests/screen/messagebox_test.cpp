// The message box: both waits, the beep, and the screen given back whole.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "forms/field.h"
#include "forms/keyscript.h"
#include "screen/messagebox.h"

namespace {

using MessageBoxTest = ScriptedUiTest;

// An empty keys string doubles as the marker for the Ctrl case, so no row may use it for anything
// else.
struct AnswerCase {
  const char* name;
  std::string keys;  // empty: a press of the Ctrl key alone
  CommandCode expected;
};

// Cases print by name (the default would print the struct's raw bytes, padding too).
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// A box opened with false reads a command: a key that stands for no command, such as the letter,
// closes it too and leaves CmdNone. The Ctrl key alone arrives as code 255 and gives CmdHome, the
// same answer as the Home key.
class MessageBoxAnswerTest : public ScriptedUiTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(MessageBoxAnswerTest, AnyCommandClosesTheBoxAndIsLeftInLastCommand) {
  const AnswerCase& c = GetParam();
  // A Ctrl press has no character to type; it reaches the program through the flag in CtrlBlock.
  if (c.keys.empty())
    headless::AddCtrlPress();
  else
    TypeKeys(c.keys);
  MessageBox("Manca il file", false);
  EXPECT_EQ(LastCommand, c.expected);
  // F2 and Home are two codes each; a box that took only the leading 0 would leave the second for
  // the next reader.
  EXPECT_EQ(headless::PendingEvents(), 0u);
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Keys, MessageBoxAnswerTest,
                         ::testing::Values(AnswerCase{"Esc", KEsc, CmdEscape}, AnswerCase{"Enter", KEnter, CmdEnter},
                                           AnswerCase{"Letter", "a", CmdNone}, AnswerCase{"F2", KF(2), CmdF2},
                                           AnswerCase{"Home", KHome, CmdHome}, AnswerCase{"CtrlPress", "", CmdHome}),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen under the box: a drawn form with a field, the cursor somewhere inside it.
class MessageBoxScreenTest : public ScriptedUiTest {
 protected:
  // Gives the box something to spoil: patterned cells, an open form with a field, a cursor away
  // from the corner and a colour of its own.
  void SetUp() override {
    ScriptedUiTest::SetUp();
    PaintPattern();
    OpenForm(TransparentCallsForm);
    AddField(2, 1, 1, 1, 6, FieldKind::UpperText, false, "", "", TransparentCallsForm.fields);
    MoveCursor(5, 1);
    SetForeground(3);
  }
};

TEST_F(MessageBoxScreenTest, WaitingForACommand) {
  // Taken on construction, so it has to stand before the call that draws the box.
  ScreenState before;
  HelpTopic = "CALL";
  headless::TypeAhead({'q', 13});  // typed before the box: not the answer
  // Runs while the box waits for its key, the one moment at which its drawing can be inspected.
  Then([&] {
    const std::string text = "Manca il file VRKNODE1.IMG";
    // Centred on half 38 of the window that starts in column 2.
    std::string row23 = headless::Row(23);
    EXPECT_EQ(row23.substr(0, 1), "\xBA");
    // The text has 26 characters, so it starts in column 39 - 13 = 26; the last - 1 turns that
    // into the string index 25. The prompt below has 31, halved to 15: column 24, index 23.
    EXPECT_EQ(row23.substr(39 - static_cast<int>(text.size()) / 2 - 1, text.size()), text);
    const std::string prompt = "<Esc> = Rinuncia all'operazione";
    EXPECT_EQ(headless::Row(24).substr(39 - static_cast<int>(prompt.size()) / 2 - 1, prompt.size()), prompt);
    EXPECT_EQ(headless::Row(22).substr(0, 2), "\xC9\xCD");
    EXPECT_EQ(headless::Row(25).substr(78, 2), "\xCD\xBC");
    // Blinking yellow on red.
    EXPECT_EQ(headless::AttrAt(39 - static_cast<int>(text.size()) / 2, 23), 0xCE);
    // While it waits, the box is itself the last open form, above the one from SetUp.
    EXPECT_EQ(OpenForms.Tail()->item != nullptr &&
                  static_cast<OpenFormEntry*>(OpenForms.Tail()->item)->form == &MessageBoxForm,
              true);
    TypeKeys(KEsc);
  });
  // The node is kept, not just its form: afterwards the same node must be last, which shows that
  // the lower form was not closed and opened again.
  ListNode* tail = OpenForms.Tail();
  MessageBox("Manca il file VRKNODE1.IMG", false);
  EXPECT_EQ(LastCommand, CmdEscape);
  ExpectSameScreen(before);
  EXPECT_EQ(OpenForms.Tail(), tail);
  EXPECT_EQ(TransparentCallsForm.fields.IsEmpty(), false) << "the form below stays open";
  EXPECT_TRUE(ScreenStack.IsEmpty());
  // The topic set before the call is not given back; a caller that still needs it has to set it
  // again.
  EXPECT_TRUE(HelpTopic.IsEmpty());
  EXPECT_FALSE(BiosCursorVisible());
}

TEST_F(MessageBoxScreenTest, WaitingForAnyKey) {
  ScreenState before;
  Then([&] {
    const std::string prompt = "Premere un tasto per continuare";
    EXPECT_EQ(headless::Row(24).substr(39 - static_cast<int>(prompt.size()) / 2 - 1, prompt.size()), prompt);
    TypeKeys(KF(2));  // an extended key: both codes go
  });
  // A value that the box cannot have produced from F2, so that CmdNone is seen to be set by the
  // box and not left over.
  LastCommand = CmdF9;
  MessageBox("Immessa data non corretta: riproporla correttamente", true);
  EXPECT_EQ(LastCommand, CmdNone);
  EXPECT_FALSE(KeyAvailable()) << "the rest of the key is flushed";
  ExpectSameScreen(before);
  EXPECT_TRUE(ScreenStack.IsEmpty());
}

// One beep is three records: 660 Hz and 440 Hz for 100 ms each, then one with frequency 0.
TEST_F(MessageBoxTest, BeepsOnce) {
  TypeKeys(KEsc);
  MessageBox("x", false);
  const auto& tones = headless::Tones();
  ASSERT_EQ(tones.size(), 3u);
  EXPECT_EQ(tones[0].frequencyHz, 660u);
  EXPECT_EQ(tones[0].ms, 100u);
  EXPECT_EQ(tones[1].frequencyHz, 440u);
  EXPECT_EQ(tones[1].ms, 100u);
  EXPECT_EQ(tones[2].frequencyHz, 0u);
}

// With true the box does not flush before it waits: the 'a' answers it, and the flush afterwards
// removes 'b' and 'c'.
TEST_F(MessageBoxTest, AnyKeyTypedAheadClosesAtOnceAndTheRestIsDropped) {
  headless::TypeAhead({'a', 'b', 'c'});
  MessageBox("x", true);
  EXPECT_EQ(WaitsWithoutKeys(), 0);
  EXPECT_FALSE(KeyAvailable());
  EXPECT_EQ(headless::Tones().size(), 3u) << "the beep comes before the key is taken";
}

// Setting the flag directly stands for a Ctrl press made before the box opened. Reading it counts
// as the key and puts the flag back to 0.
TEST_F(MessageBoxTest, PendingCtrlPressClosesAnyKeyBoxAtOnce) {
  CtrlBlock->flag = 1;
  MessageBox("x", true);
  EXPECT_EQ(WaitsWithoutKeys(), 0);
  EXPECT_EQ(CtrlBlock->flag, 0);
}

// With false the keyboard is flushed first. If the 13 typed ahead survived, the answer would be
// CmdEnter, not the CmdF7 typed at the wait.
TEST_F(MessageBoxTest, CommandBoxDropsWhatWasTypedAhead) {
  headless::TypeAhead({13, 'x'});
  TypeKeys(KF(7));
  MessageBox("x", false);
  EXPECT_EQ(LastCommand, CmdF7);
}

// The two steps run in order, one per wait: first on the help page, then on the box again. Had the
// Esc reached the box, LastCommand would be CmdEscape.
TEST_F(MessageBoxTest, HelpKeyShowsTheHelpPageOverTheBoxWhichWaitsOn) {
  TypeKeys("|");
  Then([&] {
    EXPECT_NE(headless::Row(2).find("*** Aiuto non disponibile ***"), std::string::npos) << headless::RowUtf8(2);
    TypeKeys(KEsc);  // closes the help page, not the box
  });
  Then([&] {
    EXPECT_NE(headless::Row(23).find("Attenzione"), std::string::npos) << headless::RowUtf8(23);
    TypeKeys(KEnter);
  });
  MessageBox("Attenzione", false);
  EXPECT_EQ(LastCommand, CmdEnter);
  EXPECT_TRUE(ScreenStack.IsEmpty());
  EXPECT_TRUE(OpenForms.IsEmpty());
}

TEST_F(MessageBoxTest, CtrlQIsAnsweredByTheCtrlPressWithoutADump) {
  headless::AddCtrlKey(17);
  MessageBox("x", false);
  EXPECT_EQ(LastCommand, CmdHome);
  // The 17 is still to come; the box did not read it.
  EXPECT_EQ(ReadKeyboard(), 17);
}

// With no form below, closing the box takes the path that closes every form, and the pattern must
// still return.
TEST_F(MessageBoxTest, OnAScreenWithNoFormOpenTheScreenComesBackToo) {
  PaintPattern();
  MoveCursor(40, 12);
  ScreenState before;
  TypeKeys("a");
  MessageBox("x", false);
  ExpectSameScreen(before);
  EXPECT_TRUE(OpenForms.IsEmpty());
}

}  // namespace
