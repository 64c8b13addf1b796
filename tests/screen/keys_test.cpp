#include "screen/keys.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "forms/form.h"
#include "platform/pc/bios.h"
#include "platform/console/exitsteps.h"
#include "platform/pc/headless.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screenbuffer.h"
#include "platform/pc/vectors.h"
#include "screen/display.h"
#include "screen/screenstack.h"

namespace {

constexpr const char* JoinChildVariable = "KEYS_TEST_JOIN_CHILD";

// The second program of the join test: this test binary started again by the first.
// It joins the block, reports a Ctrl press through it and ends; the exit status
// tells the first program what it saw (JoinedAsExpected, not 0: a silent end of
// the start-up is status 0 too).
constexpr int JoinedAsExpected = 42;
int RunAsJoiningProgram() {
  std::string hookBefore = std::getenv(HookVectorVariable) ? std::getenv(HookVectorVariable) : "";
  std::string blockBefore = std::getenv(BlockVectorVariable) ? std::getenv(BlockVectorVariable) : "";
  InstallCtrlHook();
  if (HookInstalled) return 10;
  if (CtrlBlock == nullptr) return 11;
  if (CtrlBlock->flag != 0) return 12;
  ReportMakeCode(29);  // the Ctrl key goes down while this program runs
  if (CtrlBlock->flag != 1) return 13;
  RunExitSteps();
  const char* hookAfter = std::getenv(HookVectorVariable);
  const char* blockAfter = std::getenv(BlockVectorVariable);
  if (hookAfter == nullptr || hookBefore != hookAfter) return 14;
  if (blockAfter == nullptr || blockBefore != blockAfter) return 15;
  if (BiosCursorStart() != 0 || BiosCursorEnd() != 13) return 16;
  return JoinedAsExpected;
}

[[maybe_unused]] const int JoinChildRun = [] {
  if (std::getenv(JoinChildVariable) != nullptr) std::_Exit(RunAsJoiningProgram());
  return 0;
}();

std::vector<int> PassedOn;
void PreviousHandler(std::uint8_t makeCode) { PassedOn.push_back(makeCode); }

// A wait the test did not expect fails the test instead of ending the whole program.
void FailOnUnexpectedWait() {
  headless::SetExhaustedHandler([] {
    ADD_FAILURE() << "waited for a key the test did not type";
    headless::AddKey(0xEE);
  });
}

void ClearVectors() {
  ClearHookVector();
  ClearBlockVector();
}

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunExitSteps();  // whatever an earlier test left registered
    ClearVectors();
    headless::Reset();
    CtrlBlock = nullptr;
    HookInstalled = false;
    PassedOn.clear();
    FailOnUnexpectedWait();
  }
  void TearDown() override {
    RunExitSteps();
    ClearVectors();
    headless::Reset();
    CtrlBlock = nullptr;
    HookInstalled = false;
  }
  // Expects the script to be used up: a further wait would run the handler.
  void ExpectWaitsForAKey() {
    bool waited = false;
    headless::SetExhaustedHandler([&] {
      waited = true;
      headless::AddKey('w');
    });
    EXPECT_EQ(ReadKeyCode(), 'w');
    EXPECT_TRUE(waited);
    FailOnUnexpectedWait();
  }
};

class KeysWithBlockTest : public KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    InstallCtrlHook();
    ASSERT_TRUE(HookInstalled);
    ASSERT_NE(CtrlBlock, nullptr);
  }
};

TEST_F(KeysWithBlockTest, CtrlAloneGivesTwoFiftyFiveAndTheNextCallWaits) {
  headless::AddCtrlPress();
  EXPECT_EQ(ReadKeyCode(), 255);
  EXPECT_EQ(CtrlBlock->flag, 0);
  ExpectWaitsForAKey();
}

TEST_F(KeysWithBlockTest, CtrlAGivesTheCtrlPressFirstThenTheLetter) {
  headless::AddCtrlKey(1);
  EXPECT_EQ(ReadKeyCode(), 255);
  EXPECT_EQ(ReadKeyCode(), 1);
  EXPECT_EQ(headless::PendingEvents(), 0u);
  ExpectWaitsForAKey();
}

TEST_F(KeysWithBlockTest, AWaitingKeyComesAfterAPendingCtrlPress) {
  headless::TypeAhead({'k'});
  ReportMakeCode(29);
  EXPECT_EQ(ReadKeyCode(), 255);
  EXPECT_TRUE(KeyAvailable());  // the buffer was left alone
  EXPECT_EQ(ReadKeyCode(), 'k');
}

TEST_F(KeysWithBlockTest, EveryRepeatOfAHeldCtrlKeyIsANewPress) {
  headless::AddCtrlPress();
  headless::AddCtrlPress();
  headless::AddCtrlPress();
  headless::AddKey('x');
  std::vector<int> codes;
  for (int i = 0; i < 4; ++i) codes.push_back(ReadKeyCode());
  EXPECT_EQ(codes, (std::vector<int>{255, 255, 255, 'x'}));
}

TEST_F(KeysWithBlockTest, KeysComeThroughOneCodeACall) {
  struct Case {
    void (*script)();
    std::vector<int> codes;
  } cases[] = {
      {[] { headless::AddExtended(59); }, {0, 59}},  // F1
      {[] { headless::AddKeys({13, 27}); }, {13, 27}},
      {[] { headless::AddKey(255); }, {255}},  // the same as a Ctrl press
      {[] { headless::AddText("\x82" "a"); }, {0x82, 'a'}},
  };
  for (auto& c : cases) {
    c.script();
    std::vector<int> codes;
    for (std::size_t i = 0; i < c.codes.size(); ++i) codes.push_back(ReadKeyCode());
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(CtrlBlock->flag, 0);
  }
}

TEST_F(KeysWithBlockTest, FlushKeysDropsTypedKeysAndAPendingCtrlPress) {
  headless::TypeAhead({'a', 'b', 0, 72});
  ReportMakeCode(29);
  FlushKeys();
  EXPECT_EQ(CtrlBlock->flag, 0);
  EXPECT_FALSE(KeyAvailable());
  headless::AddKey('n');
  EXPECT_EQ(ReadKeyCode(), 'n');
}

TEST_F(KeysTest, WithoutABlockNoCtrlPressIsEverReported) {
  headless::AddCtrlPress();
  headless::AddCtrlKey(1);
  headless::AddKey('z');
  EXPECT_EQ(ReadKeyCode(), 1);
  EXPECT_EQ(ReadKeyCode(), 'z');
  headless::TypeAhead({'a'});
  ReportMakeCode(29);
  FlushKeys();
  EXPECT_FALSE(KeyAvailable());
}

TEST_F(KeysTest, TheOwnerHooksTheKeyboardAndUndoesItAtTheEnd) {
  SetKeyboardVector(PreviousHandler);
  InstallCtrlHook();
  EXPECT_TRUE(HookInstalled);
  ASSERT_NE(CtrlBlock, nullptr);
  EXPECT_EQ(CtrlBlock->flag, 0);
  EXPECT_EQ(CtrlBlock->signatureLength, 8);
  EXPECT_TRUE(HookVectorSet());
  EXPECT_TRUE(BlockVectorSet());
  EXPECT_EQ(KeyboardVector(), &CtrlKeyHook);
  EXPECT_EQ(HookVectorHandler(), &PreviousHandler);

  // The block in vector 0xAF is this one.
  std::uint8_t* mapped = MapBlockVector(sizeof(CtrlKeyBlock));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(std::memcmp(mapped, CtrlBlock, sizeof(CtrlKeyBlock)), 0);
  FreeSharedBlock(mapped);

  // Only the Ctrl make code sets the flag; every make code is passed on.
  ReportMakeCode(30);
  EXPECT_EQ(CtrlBlock->flag, 0);
  ReportMakeCode(29);
  EXPECT_EQ(CtrlBlock->flag, 1);
  EXPECT_EQ(PassedOn, (std::vector<int>{30, 29}));

  HideCursor();
  RunExitSteps();
  EXPECT_FALSE(HookInstalled);
  EXPECT_EQ(CtrlBlock, nullptr);
  EXPECT_FALSE(HookVectorSet());
  EXPECT_FALSE(BlockVectorSet());
  EXPECT_EQ(KeyboardVector(), &PreviousHandler);
  EXPECT_EQ(BiosCursorStart(), 0);
  EXPECT_EQ(BiosCursorEnd(), 13);
  headless::AddKey('q');
  EXPECT_EQ(ReadKeyCode(), 'q');  // still works, without the released block
}

TEST_F(KeysTest, AProgramStartedFromTheOwnerJoinsItsBlock) {
  InstallCtrlHook();
  ASSERT_TRUE(HookInstalled);
  std::string hookVector = std::getenv(HookVectorVariable);
  std::string blockVector = std::getenv(BlockVectorVariable);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv(JoinChildVariable, "1", 1);
    // This test program by the name it was started with (under valgrind /proc/self/exe
    // is the tool, not the program).
    execl(program_invocation_name, "keys_test_child", static_cast<char*>(nullptr));
    std::_Exit(99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), JoinedAsExpected) << "see RunAsJoiningProgram for the meaning";

  // The child's Ctrl press is in our block; our vectors are as we left them.
  ASSERT_EQ(CtrlBlock->flag, 1);
  EXPECT_EQ(ReadKeyCode(), 255);
  EXPECT_EQ(hookVector, std::getenv(HookVectorVariable));
  EXPECT_EQ(blockVector, std::getenv(BlockVectorVariable));
}

TEST_F(KeysTest, AJoiningProgramHooksOnlyItsOwnKeyboardAndLeavesTheVectors) {
  // Stand in for the owner: a block with the signature, and both vectors set.
  InstallCtrlHook();
  ASSERT_TRUE(HookInstalled);
  CtrlKeyBlock* ownersBlock = CtrlBlock;
  std::string hookVector = std::getenv(HookVectorVariable);
  std::string blockVector = std::getenv(BlockVectorVariable);
  // From here on this process plays the second program.
  CtrlBlock = nullptr;
  HookInstalled = false;
  SetKeyboardVector(PreviousHandler);

  InstallCtrlHook();
  EXPECT_FALSE(HookInstalled);
  ASSERT_NE(CtrlBlock, nullptr);
  EXPECT_NE(CtrlBlock, ownersBlock);  // its own mapping of the shared block
  EXPECT_EQ(KeyboardVector(), &CtrlKeyHook);
  headless::AddCtrlKey(3);
  EXPECT_EQ(ReadKeyCode(), 255);
  EXPECT_EQ(ReadKeyCode(), 3);
  EXPECT_EQ(PassedOn, (std::vector<int>{29}));
  ownersBlock->flag = 1;  // the owner saw a Ctrl press
  EXPECT_EQ(ReadKeyCode(), 255);

  // Only the joiner's own exit step runs here (the owner's is registered first and runs later).
  RemoveCtrlHook();
  EXPECT_EQ(hookVector, std::getenv(HookVectorVariable));
  EXPECT_EQ(blockVector, std::getenv(BlockVectorVariable));
  EXPECT_EQ(BiosCursorStart(), 0);
  // Back to the owner for the clean-up of the fixture.
  CtrlBlock = ownersBlock;
  HookInstalled = true;
}

void StepMarker() { std::fputs("exit steps ran", stderr); }

struct InconsistentCase {
  const char* name;
  void (*prepare)();
};

// Cases print by name (the default would print the struct's raw bytes).
void PrintTo(const InconsistentCase& c, std::ostream* os) { *os << c.name; }

class InconsistentVectorsTest : public KeysTest, public ::testing::WithParamInterface<InconsistentCase> {};

TEST_P(InconsistentVectorsTest, EndTheProgramSilentlyWithStatusZero) {
  GetParam().prepare();
  EXPECT_EXIT(
      {
        AddExitStep(StepMarker);
        InitScreenServices();
        std::fputs("went on", stderr);
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "^exit steps ran$");
}

std::uint8_t* ForeignBlock(std::uint8_t length, const char* signature) {
  std::uint8_t* block = AllocateSharedBlock(sizeof(CtrlKeyBlock));
  block[1] = length;
  std::memcpy(block + 2, signature, 8);
  SetBlockVector(block);
  return block;
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, InconsistentVectorsTest,
    ::testing::Values(
        InconsistentCase{"HookWithoutBlock", [] { setenv(HookVectorVariable, "1", 1); }},
        InconsistentCase{"BlockWithoutHook", [] { setenv(BlockVectorVariable, "0", 1); }},
        InconsistentCase{"BlockOfAnotherSignature",
                         [] {
                           setenv(HookVectorVariable, "1", 1);
                           ForeignBlock(8, "SOMEONE!");
                         }},
        InconsistentCase{"SignatureOfAnotherLength",
                         [] {
                           // The right characters under a wrong length are another text.
                           InstallCtrlHook();
                           CtrlBlock->signatureLength = 7;
                           CtrlBlock = nullptr;
                           HookInstalled = false;
                         }},
        InconsistentCase{"BlockThatCannotBeReached",
                         [] {
                           setenv(HookVectorVariable, "1", 1);
                           setenv(BlockVectorVariable, "987", 1);
                         }},
        InconsistentCase{"OwnBlockWithoutHook",
                         [] {
                           InstallCtrlHook();  // a block of the family, but vector 0xAE empty
                           ClearHookVector();
                           CtrlBlock = nullptr;
                           HookInstalled = false;
                         }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeysTest, InitScreenServicesStartsEverythingInItsOrder) {
  HelpTopic = "HLPPORTE";
  SwitchTextMode(7);
  BiosSetCursorType(0, 13);
  InitScreenServices();
  EXPECT_TRUE(HelpTopic.IsEmpty());
  EXPECT_TRUE(OpenForms.IsEmpty());
  EXPECT_TRUE(ScreenStack.IsEmpty());
  EXPECT_TRUE(Monochrome);
  EXPECT_EQ(VideoCells, CellMemory());
  EXPECT_FALSE(BiosCursorVisible());
  EXPECT_TRUE(HookInstalled);
  ASSERT_NE(CtrlBlock, nullptr);

  RunExitSteps();  // the hook out, then the block cursor
  EXPECT_FALSE(HookVectorSet());
  EXPECT_TRUE(BiosCursorVisible());
  EXPECT_EQ(BiosCursorStart(), 0);
  EXPECT_EQ(BiosCursorEnd(), 13);
  SwitchTextMode(3);
  DetectDisplay();
}

using KeysDeathTest = KeysTest;

TEST_F(KeysDeathTest, AnEndingSignalAfterStartUpEndsTheProgramAtTheNextRead) {
  EXPECT_EXIT(
      {
        InitScreenServices();
        std::raise(SIGTERM);
        ReadKeyCode();
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

}  // namespace
