// Keys sent together (a paste, keys bunched by a slow link) reach the program one at
// each wait, so that the flush at the start of a field drops none of them, as if
// each had been typed once the one before it was handled. Only the box that waits
// for a command (the Esc box) is never answered by keys sent before it; keys sent
// while the program beeps lie in the buffer, where that box's flush drops them, as
// on the PC.
#include <gtest/gtest.h>

#include <filesystem>

#include "forms/editor.h"
#include "forms/field.h"
#include "forms/keyscript.h"
#include "screen/scratchdir.h"
#include "platform/pc/backend.h"
#include "screen/hotkeys.h"
#include "screen/keys.h"
#include "screen/messagebox.h"
#include "screen/screenstack.h"

namespace {

using SentTogetherTest = ScriptedUiTest;

TEST_F(SentTogetherTest, APasteGoesOnIntoTheNextField) {
  headless::AddPaste("ab\tcd\r");
  Text call = "IK1ABC", alias = "TORINO";
  EditText(call, 9, FieldKind::UpperText);
  EXPECT_EQ(LastCommand, CmdTab);
  EditText(alias, 6, FieldKind::UpperText);  // starts with a flush
  EXPECT_EQ(LastCommand, CmdEnter);
  EXPECT_EQ(call.Str(), "AB1ABC   ");
  EXPECT_EQ(alias.Str(), "CD    ");
  EXPECT_EQ(headless::PendingEvents(), 0u);
}

// The key that brings the box comes with another one: that one is not the answer
// of the Esc box; the box that waits for any key takes it as a key typed ahead, and
// the key pressed after it is left for whoever reads next.
struct BoxCase {
  const char* name;
  bool anyKey;
};
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class KeySentBeforeTheBox : public ScriptedUiTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(KeySentBeforeTheBox, DoesNotAnswerIt) {
  headless::AddPaste("\rq");
  ASSERT_EQ(ReadKeyCode(), '\r');  // what leads to the box
  TypeKeys(KEsc);                  // pressed while the box is seen
  MessageBox("x", GetParam().anyKey);
  if (GetParam().anyKey) {
    EXPECT_EQ(LastCommand, CmdNone);
    EXPECT_EQ(headless::PendingEvents(), 1u) << "the q sent with the Enter closes the box";
    EXPECT_EQ(ReadKeyCode(), 27);
  } else {
    EXPECT_EQ(LastCommand, CmdEscape);
    EXPECT_EQ(headless::PendingEvents(), 0u) << "the box did not wait for the key pressed while it was seen";
  }
  EXPECT_FALSE(KeyAvailable());
  EXPECT_EQ(WaitsWithoutKeys(), 0);
}

INSTANTIATE_TEST_SUITE_P(Boxes, KeySentBeforeTheBox,
                         ::testing::Values(BoxCase{"WaitingForACommand", false}, BoxCase{"WaitingForAnyKey", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys sent together while the box for any key is seen: the first closes it, the
// others were typed after it and go on to whoever reads next (a paste, keys bunched by
// a slow link), as the keys typed after the box closed did on the PC.
TEST_F(SentTogetherTest, KeysSentWithTheOneThatClosesTheAnyKeyBoxStay) {
  headless::AddPaste("x1234");
  MessageBox("x", true);
  EXPECT_TRUE(ScreenStack.IsEmpty()) << "the box is still open";
  std::string next;
  for (int i = 0; i < 4; ++i) next.push_back(static_cast<char>(GetKey()));
  EXPECT_EQ(next, "1234");
  EXPECT_EQ(headless::PendingEvents(), 0u);
  EXPECT_FALSE(KeyAvailable());
  EXPECT_EQ(WaitsWithoutKeys(), 0);
}

// The help page takes any key, one typed before it too: the x sent with the help
// key closes it, and the w typed after it is the next key.
TEST_F(SentTogetherTest, KeySentWithTheHelpKeyClosesThePage) {
  headless::AddPaste("|x");
  TypeKeys("w");
  EXPECT_EQ(GetKey(), 'w');
  EXPECT_EQ(headless::PendingEvents(), 0u);
  EXPECT_TRUE(ScreenStack.IsEmpty());
}

// Ctrl+Q and a key sent with it: the Ctrl press first, then the dump, whose notice
// the key closes and stays for the reader.
TEST_F(SentTogetherTest, KeySentWithCtrlQClosesTheNoticeAndStays) {
  ScratchDirectory scratch;
  headless::AddEvent({headless::ScriptEvent::CtrlKey, 17});
  headless::AddEvent({headless::ScriptEvent::Key, 'x', true});
  EXPECT_EQ(GetKey(), 255);
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_TRUE(std::filesystem::exists("Schermo.001"));
  EXPECT_EQ(headless::PendingEvents(), 0u);
  EXPECT_EQ(WaitsWithoutKeys(), 0);
}

// The Ctrl press of a combination goes over at one wait, its letter at the next. The
// press may end a form whose check then opens a box: the letter is the same keystroke,
// not a key typed ahead, so neither the beep nor the box's drop takes it; the keys sent
// behind it are dropped as before.
struct HalfCase {
  const char* name;
  std::uint8_t letter;
  bool anyKey;
  bool dumped;  // Ctrl+Q: the box takes it as the dump key and waits on
};
void PrintTo(const HalfCase& c, std::ostream* out) { *out << c.name; }

class LetterOfACtrlKey : public ScriptedUiTest, public ::testing::WithParamInterface<HalfCase> {};

TEST_P(LetterOfACtrlKey, ReachesTheBoxItsPressOpened) {
  const HalfCase& c = GetParam();
  ScratchDirectory scratch;
  headless::AddEvent({headless::ScriptEvent::CtrlKey, c.letter});
  headless::AddEvent({headless::ScriptEvent::Key, 'z', true});  // sent behind it
  ASSERT_EQ(ReadKeyCode(), 255);  // the press ends the form; its check fails
  // The dump's notice is closed by the key after it, which the box then takes: the
  // z typed ahead at the box for any key, an Esc pressed at the box for a command.
  if (c.dumped && !c.anyKey) TypeKeys(KEsc);
  MessageBox("x", c.anyKey);
  EXPECT_EQ(std::filesystem::exists("Schermo.001"), c.dumped);
  if (!c.anyKey) {
    EXPECT_EQ(LastCommand, c.dumped ? CmdEscape : CmdNone);
  }
  EXPECT_EQ(headless::PendingEvents(), 0u);
  EXPECT_FALSE(KeyAvailable()) << "the key sent behind the letter was left";
  EXPECT_TRUE(ScreenStack.IsEmpty()) << "the box is still open";
  EXPECT_EQ(WaitsWithoutKeys(), 0);
}

INSTANTIATE_TEST_SUITE_P(Boxes, LetterOfACtrlKey,
                         ::testing::Values(HalfCase{"CtrlQAtTheCommandBox", 17, false, true},
                                           HalfCase{"CtrlAAtTheCommandBox", 1, false, false},
                                           HalfCase{"CtrlQAtTheAnyKeyBox", 17, true, true},
                                           HalfCase{"CtrlAAtTheAnyKeyBox", 1, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A key that arrives while the speaker sounds.
class SentDuringTheBeep final : public PlatformBackend {
 public:
  void Present() override { headless::HeadlessBackend().Present(); }
  void PumpInput(bool block) override { headless::HeadlessBackend().PumpInput(block); }
  void Tone(unsigned frequencyHz) override { headless::HeadlessBackend().Tone(frequencyHz); }
  void Delay(unsigned ms) override {
    headless::HeadlessBackend().Delay(ms);
    if (!sent_) QueueKeyCode('k');
    sent_ = true;
  }

 private:
  bool sent_ = false;
};

class KeySentDuringTheBeep : public ScriptedUiTest, public ::testing::WithParamInterface<BoxCase> {
 protected:
  void SetUp() override {
    ScriptedUiTest::SetUp();
    SetBackend(&backend_);
  }
  void TearDown() override {
    SetBackend(nullptr);
    ScriptedUiTest::TearDown();
  }
  SentDuringTheBeep backend_;
};

// Dropped by the flush before a command is read; taken at once by the box that waits
// for any key, as a key typed ahead, with nothing read after it.
TEST_P(KeySentDuringTheBeep, IsTypedAheadOfTheWait) {
  if (!GetParam().anyKey) TypeKeys(KEnter);
  MessageBox("x", GetParam().anyKey);
  if (!GetParam().anyKey) {
    EXPECT_EQ(LastCommand, CmdEnter);
  }
  EXPECT_EQ(headless::PendingEvents(), 0u);
  EXPECT_FALSE(KeyAvailable());
  EXPECT_EQ(WaitsWithoutKeys(), 0);
}

INSTANTIATE_TEST_SUITE_P(Boxes, KeySentDuringTheBeep,
                         ::testing::Values(BoxCase{"WaitingForACommand", false}, BoxCase{"WaitingForAnyKey", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
