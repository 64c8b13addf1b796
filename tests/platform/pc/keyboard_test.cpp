/*
 * Checks the keyboard buffer and how keys reach it. A wait takes one step of the headless script,
 * which puts codes into the buffer or reports a make code to the handler in the keyboard vector.
 * Looking for a key brings nothing in; only a read or a wait does. An extended key takes two
 * places in the buffer, 0 and then its scan code.
 */
#include "platform/pc/keyboard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "platform/console/exitsteps.h"
#include "platform/pc/headless.h"

namespace {

// Globals, because the handler is a plain function and has nowhere else to keep what it saw. The
// two lists match by index, and SetUp empties them.
std::vector<int> MakeCodes;
std::vector<bool> BufferEmptyAtMakeCode;

void RecordingHandler(std::uint8_t makeCode) {
  MakeCodes.push_back(makeCode);
  // Looked up during the call itself, which is what shows whether the make code came before the
  // key's code.
  BufferEmptyAtMakeCode.push_back(!KeyAvailable());
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    MakeCodes.clear();
    BufferEmptyAtMakeCode.clear();
  }
  void TearDown() override { headless::Reset(); }
};

TEST_F(KeyboardTest, CodesComeOutInTheOrderTheyWentIn) {
  PushKeyCode('a');
  PushExtendedKey(59);
  PushKeyCode(13);
  std::vector<int> read;
  while (KeyAvailable()) read.push_back(ReadKeyboard());
  EXPECT_EQ(read, (std::vector<int>{'a', 0, 59, 13}));
}

TEST_F(KeyboardTest, ReadWaitsForTheNextScriptedKeyAndPresentsFirst) {
  headless::AddKeys({'x', 'y'});
  EXPECT_FALSE(KeyAvailable());  // a look types nothing
  int presents = headless::PresentCount();
  EXPECT_EQ(ReadKeyboard(), 'x');
  EXPECT_EQ(headless::PresentCount(), presents + 1);
  EXPECT_EQ(headless::PendingEvents(), 1u);
  EXPECT_FALSE(KeyAvailable());
}

TEST_F(KeyboardTest, ReadOfATypedAheadKeyStillPresentsTheScreen) {
  headless::TypeAhead({'t'});
  // No wait is needed for this key, yet the read presents once, so output drawn before it still
  // gets shown.
  EXPECT_EQ(ReadKeyboard(), 't');
  EXPECT_EQ(headless::PresentCount(), 1);
}

TEST_F(KeyboardTest, WaitForInputDeliversOneEventPerWait) {
  headless::AddKeys({1, 2, 3});
  WaitForInput();
  EXPECT_EQ(headless::PendingEvents(), 2u);
  EXPECT_TRUE(KeyAvailable());
  EXPECT_EQ(ReadKeyboard(), 1);
  EXPECT_FALSE(KeyAvailable());
}

TEST_F(KeyboardTest, ClearKeyboardBufferDropsWhatWaits) {
  PushKeyCode('a');
  PushExtendedKey(72);
  // Both codes of the extended key must go; a 72 left alone would read as the letter 'H'.
  ClearKeyboardBuffer();
  EXPECT_FALSE(KeyAvailable());
}

TEST_F(KeyboardTest, MakeCodesGoToTheHandlerInVectorNine) {
  EXPECT_EQ(KeyboardVector(), &BiosKeyboardHandler);
  SetKeyboardVector(RecordingHandler);
  ReportMakeCode(29);
  ReportMakeCode(30);
  EXPECT_EQ(MakeCodes, (std::vector<int>{29, 30}));
  EXPECT_FALSE(KeyAvailable());  // a make code alone puts nothing into the buffer
}

TEST_F(KeyboardTest, AnEmptyVectorMeansTheOrdinaryHandler) {
  SetKeyboardVector(nullptr);
  EXPECT_EQ(KeyboardVector(), &BiosKeyboardHandler);
  ReportMakeCode(29);  // must not crash
  EXPECT_FALSE(KeyAvailable());
}

TEST_F(KeyboardTest, ResetKeyboardRestoresTheOrdinaryHandler) {
  SetKeyboardVector(RecordingHandler);
  PushKeyCode('k');
  ResetKeyboard();
  EXPECT_EQ(KeyboardVector(), &BiosKeyboardHandler);
  EXPECT_FALSE(KeyAvailable());
}

TEST_F(KeyboardTest, ScriptedCtrlKeysReportTheMakeCodeBeforeTheCode) {
  SetKeyboardVector(RecordingHandler);
  headless::AddCtrlPress();
  headless::AddCtrlKey(1);
  // The first wait brings the lone Ctrl press, the second the make code of the Ctrl key, whose
  // letter is still to come.
  WaitForInput();
  EXPECT_EQ(MakeCodes, (std::vector<int>{29}));
  EXPECT_FALSE(KeyAvailable());
  WaitForInput();
  EXPECT_EQ(MakeCodes, (std::vector<int>{29, 29}));
  EXPECT_EQ(BufferEmptyAtMakeCode, (std::vector<bool>{true, true}));
  // The letter comes at the next wait, as it came a moment after the Ctrl key on
  // the PC: a look or a flush before that does not see it.
  EXPECT_FALSE(KeyAvailable());
  // After this flush letter 1 does not turn up: the next wait leaves the buffer empty and the one
  // after it gives 2.
  ClearKeyboardBuffer();
  headless::AddCtrlKey(2);
  WaitForInput();
  EXPECT_FALSE(KeyAvailable());
  WaitForInput();
  ASSERT_TRUE(KeyAvailable());
  EXPECT_EQ(ReadKeyboard(), 2);
}

using KeyboardDeathTest = KeyboardTest;

TEST_F(KeyboardDeathTest, APendingEndingSignalEndsTheProgramAtTheWait) {
  struct Case {
    int signal;
  } cases[] = {{SIGTERM}, {SIGHUP}, {SIGINT}, {SIGQUIT}};
  for (auto c : cases) {
    EXPECT_EXIT(
        {
          InstallEndingSignalHandlers();
          headless::AddKey('a');
          std::raise(c.signal);
          ReadKeyboard();
        },
        ::testing::ExitedWithCode(128 + c.signal), "")
        << c.signal;
  }
}

}  // namespace
