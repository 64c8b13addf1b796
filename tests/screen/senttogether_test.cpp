// Keys sent together (a paste, keys bunched by a slow link) reach the program one at
// each wait, so that the flush at the start of a field drops none of them; but a
// window that appears over the screen is never answered by keys sent before it, and
// keys sent while the program beeps are dropped by the box's flush, as on the PC.
#include <gtest/gtest.h>

#include "forms/editor.h"
#include "forms/field.h"
#include "forms/keyscript.h"
#include "platform/pc/backend.h"
#include "screen/hotkeys.h"
#include "screen/messagebox.h"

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

// The key that brings the box comes with another one: that one is not the answer.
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
  if (!GetParam().anyKey) {
    EXPECT_EQ(LastCommand, CmdEscape);
  }
  EXPECT_EQ(headless::PendingEvents(), 0u) << "the box did not wait for the key pressed while it was seen";
  EXPECT_FALSE(KeyAvailable());
  EXPECT_EQ(WaitsWithoutKeys(), 0);
}

INSTANTIATE_TEST_SUITE_P(Boxes, KeySentBeforeTheBox,
                         ::testing::Values(BoxCase{"WaitingForACommand", false}, BoxCase{"WaitingForAnyKey", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SentTogetherTest, KeySentWithTheHelpKeyDoesNotCloseThePage) {
  headless::AddPaste("|x");
  TypeKeys("qw");  // q closes the page, w is for the field
  EXPECT_EQ(GetKey(), 'w');
  EXPECT_EQ(headless::PendingEvents(), 0u);
}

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
