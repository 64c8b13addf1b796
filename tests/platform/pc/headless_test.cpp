/*
 * Checks the backend that takes the place of screen, keyboard and speaker in tests. Scripted
 * events wait in a queue until a keyboard read needs one, while typed-ahead keys go straight into
 * the keyboard buffer. Screen rows, tones and presents are read back for comparison. An empty
 * script ends the program, unless a handler adds more keys. All of this is global state, so the
 * fixture resets it before and after each test.
 */
#include "platform/pc/headless.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/backend.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screenbuffer.h"
#include "platform/pc/speaker.h"

namespace {

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { headless::Reset(); }
  void TearDown() override { headless::Reset(); }
};

TEST_F(HeadlessTest, IsTheBackendUntilAnotherIsSet) {
  EXPECT_EQ(&Backend(), &headless::HeadlessBackend());
  struct Other : PlatformBackend {
    void Present() override { ++presents; }
    void PumpInput(bool) override {}
    void Tone(unsigned) override {}
    void Delay(unsigned) override {}
    int presents = 0;
  } other;
  // Backend() now gives back this very local object, so the null below has to restore the headless
  // one before the function returns; TearDown runs only after the local is gone.
  SetBackend(&other);
  EXPECT_EQ(&Backend(), &other);
  Backend().Present();
  EXPECT_EQ(other.presents, 1);
  EXPECT_EQ(headless::PresentCount(), 0);
  SetBackend(nullptr);
  EXPECT_EQ(&Backend(), &headless::HeadlessBackend());
}

TEST_F(HeadlessTest, ScriptBuildersQueueOneEventPerKeystroke) {
  headless::AddKey('a');
  headless::AddKeys({'b', 'c'});
  headless::AddText("de");
  headless::AddExtended(59);
  headless::AddCtrlPress();
  headless::AddCtrlKey(1);
  // 1 + 2 + 2 for the plain keys, then one each for the extended key, the Ctrl press and the Ctrl
  // key. The extended key is one event although it reads as two codes, 0 and 59.
  EXPECT_EQ(headless::PendingEvents(), 8u);
  std::vector<int> read;
  for (int i = 0; i < 6; ++i) read.push_back(ReadKeyboard());
  EXPECT_EQ(read, (std::vector<int>{'a', 'b', 'c', 'd', 'e', 0}));
  EXPECT_TRUE(KeyAvailable());  // the scan code came with the same keystroke
  EXPECT_EQ(ReadKeyboard(), 59);
  EXPECT_EQ(ReadKeyboard(), 1);  // the Ctrl press alone put nothing in
  EXPECT_EQ(headless::PendingEvents(), 0u);
}

TEST_F(HeadlessTest, TypeAheadIsWaitingBeforeTheFirstLook) {
  headless::AddKey('s');
  // These two skip the script, so they are read before 's' and do not count as pending.
  headless::TypeAhead({'t', 'u'});
  EXPECT_TRUE(KeyAvailable());
  EXPECT_EQ(ReadKeyboard(), 't');
  EXPECT_EQ(ReadKeyboard(), 'u');
  EXPECT_EQ(headless::PendingEvents(), 1u);
  EXPECT_EQ(ReadKeyboard(), 's');
}

TEST_F(HeadlessTest, ResetScriptEmptiesScriptAndBuffer) {
  headless::AddKeys({1, 2});
  headless::TypeAhead({3});
  headless::ResetScript();
  EXPECT_EQ(headless::PendingEvents(), 0u);
  EXPECT_FALSE(KeyAvailable());
}

TEST_F(HeadlessTest, AnExhaustedHandlerCanFeedMoreKeys) {
  int calls = 0;
  // The handler runs only when a read finds the script empty: 'l' is served without it, the next
  // read calls it once and gets its 'm'.
  headless::SetExhaustedHandler([&] {
    ++calls;
    headless::AddKey('m');
  });
  headless::AddKey('l');
  EXPECT_EQ(ReadKeyboard(), 'l');
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ReadKeyboard(), 'm');
  EXPECT_EQ(calls, 1);
}

using HeadlessDeathTest = HeadlessTest;

TEST_F(HeadlessDeathTest, AnExhaustedScriptEndsTheProgramInsteadOfHanging) {
  // The statement runs in a child process, so the exit does not end the test run. The first read
  // uses up 'a'; the second finds nothing.
  EXPECT_EXIT(
      {
        headless::AddKey('a');
        ReadKeyboard();
        ReadKeyboard();
      },
      ::testing::ExitedWithCode(headless::ScriptExhaustedStatus), "script is exhausted");
}

TEST_F(HeadlessDeathTest, AHandlerThatAddsNothingStillEndsTheProgram) {
  EXPECT_EXIT(
      {
        headless::SetExhaustedHandler([] {});
        ReadKeyboard();
      },
      ::testing::ExitedWithCode(headless::ScriptExhaustedStatus), "script is exhausted");
}

TEST_F(HeadlessTest, RowsReadBackAsTextUtf8AndAttributes) {
  MoveCursor(1, 3);
  SetCurrentAttribute(0x1E);
  WriteText("\xC9\xCD\xBB" "pu\x95");
  std::string row = headless::Row(3);
  ASSERT_EQ(row.size(), 80u);
  EXPECT_EQ(row.substr(0, 6), "\xC9\xCD\xBB" "pu\x95");
  EXPECT_EQ(headless::RowUtf8(3), "╔═╗può" + std::string(74, ' '));
  std::vector<std::uint8_t> attributes = headless::RowAttributes(3);
  // The vector counts from 0, so index 5 is column 6, the last one written, and index 6 still has
  // the power-on attribute. CharAt and AttrAt count from 1, column first.
  EXPECT_EQ(attributes[5], 0x1E);
  EXPECT_EQ(attributes[6], 0x07);
  EXPECT_EQ(headless::CharAt(3, 3), 0xBB);
  EXPECT_EQ(headless::AttrAt(3, 3), 0x1E);
}

TEST_F(HeadlessTest, ScreenJoinsAllRows) {
  MoveCursor(80, 25);
  WriteChar('z');  // the last cell wraps and scrolls everything up a row
  MoveCursor(1, 1);
  WriteChar('a');
  std::string screen = headless::Screen();
  std::string expected = "a" + std::string(79, ' ');
  // The scroll took 'z' from row 25 to row 24, so rows 2 to 23 are blank. Line breaks stand
  // between rows, with none after the last.
  for (int r = 2; r <= 23; ++r) expected += "\n" + std::string(80, ' ');
  expected += "\n" + std::string(79, ' ') + "z";
  expected += "\n" + std::string(80, ' ');
  EXPECT_EQ(screen, expected);
}

TEST_F(HeadlessTest, OffScreenCoordinatesReadAsNothing) {
  EXPECT_EQ(headless::Row(0), "");
  EXPECT_EQ(headless::Row(26), "");
  EXPECT_TRUE(headless::RowAttributes(26).empty());
  EXPECT_EQ(headless::CharAt(81, 1), 0);
  EXPECT_EQ(headless::AttrAt(1, 0), 0);
}

TEST_F(HeadlessTest, SpeakerRecordsTonesWithTheirLengths) {
  DelayMilliseconds(5);  // silence before the first tone
  SpeakerOn(660);
  DelayMilliseconds(60);
  DelayMilliseconds(40);
  SpeakerOn(440);
  DelayMilliseconds(100);
  SpeakerOff();
  const auto& tones = headless::Tones();
  ASSERT_EQ(tones.size(), 4u);
  struct Expected {
    unsigned hz, ms;
  } expected[] = {{0, 5}, {660, 100}, {440, 100}, {0, 0}};
  // A delay adds to the entry of the current tone: 60 + 40 gives 100 for 660 Hz. Switching off
  // opens an entry of 0 Hz, which stays at 0 ms as no delay follows.
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].frequencyHz, expected[i].hz) << i;
    EXPECT_EQ(tones[i].ms, expected[i].ms) << i;
  }
  headless::ClearTones();
  EXPECT_TRUE(headless::Tones().empty());
}

TEST_F(HeadlessTest, ResetReturnsEverythingToPowerOn) {
  headless::AddKey('a');
  headless::TypeAhead({'b'});
  SpeakerOn(100);
  Backend().Present();
  SetTextWindow(2, 2, 5, 5);
  SetCurrentAttribute(0x1F);
  WriteChar('x');
  SetKeyboardVector([](std::uint8_t) {});
  headless::SetExhaustedHandler([] { headless::AddKey('q'); });
  headless::Reset();
  EXPECT_EQ(headless::PendingEvents(), 0u);
  EXPECT_FALSE(KeyAvailable());
  EXPECT_TRUE(headless::Tones().empty());
  EXPECT_EQ(headless::PresentCount(), 0);
  EXPECT_EQ(headless::CharAt(2, 2), ' ');
  EXPECT_EQ(CurrentAttribute(), 7);
  EXPECT_EQ(CurrentTextWindow().right, 80);
  EXPECT_EQ(KeyboardVector(), &BiosKeyboardHandler);
  // Shows that the exhausted handler is gone too: had it survived, it would have added 'q' and the
  // read would have returned.
  EXPECT_EXIT(ReadKeyboard(), ::testing::ExitedWithCode(headless::ScriptExhaustedStatus), "");
}

}  // namespace
