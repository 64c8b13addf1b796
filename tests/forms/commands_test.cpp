// Keys to commands: ReadCommand over every key of the tables.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "forms/commands.h"
#include "forms/keyscript.h"

namespace {

// An extended key begins with code 0. It is built by a helper, since a plain literal turned into a
// string would end at that 0.
struct KeyCase {
  const char* name;
  std::string keys;  // one key (an extended key is its two codes)
  CommandCode expected;
};

// Cases print by name (the default would print the struct's raw bytes, padding too).
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Codes 74, 76 and 78 lie within the table but have no command; 58 and 84 are the neighbours just
// outside it. Shift-Tab has a command although its code 15 is outside too. Of the plain
// characters, 250, 251, 252 and 255 also stand for commands.
const std::vector<KeyCase>& KeyCases() {
  static const std::vector<KeyCase> cases = {
      {"F1", KF(1), CmdF1},          {"F2", KF(2), CmdF2},           {"F3", KF(3), CmdF3},
      {"F4", KF(4), CmdF4},          {"F5", KF(5), CmdF5},           {"F6", KF(6), CmdF6},
      {"F7", KF(7), CmdF7},          {"F8", KF(8), CmdF8},           {"F9", KF(9), CmdF9},
      {"F10", KF(10), CmdF10},       {"Ext69", Extended(69), CommandCode{11}},
      {"Ext70", Extended(70), CommandCode{12}},
      {"Home", KHome, CmdHome},      {"Up", KUp, CmdUp},             {"PgUp", KPgUp, CmdPageUp},
      {"Ext74", Extended(74), CmdNone},
      {"Left", KLeft, CmdLeft},      {"Ext76", Extended(76), CmdNone},
      {"Right", KRight, CmdRight},   {"Ext78", Extended(78), CmdNone},
      {"End", KEnd, CmdEnd},         {"Down", KDown, CmdDown},       {"PgDn", KPgDn, CmdPageDown},
      {"Ins", KIns, CmdInsert},      {"Del", KDel, CmdDelete},
      {"ShiftTab", KShiftTab, CmdBackTab},
      // Extended codes outside the table have no command.
      {"Ext58", Extended(58), CmdNone}, {"Ext84", Extended(84), CmdNone},
      {"AltX", Extended(45), CmdNone},  {"Ext255", Extended(255), CmdNone},
      {"Backspace", "\b", CmdBackspace}, {"Tab", "\t", CmdTab},      {"Enter", "\r", CmdEnter},
      {"Esc", "\x1b", CmdEscape},    {"Char250", "\xFA", CmdHome},   {"Char251", "\xFB", CmdF1},
      {"Char252", "\xFC", CmdF5},    {"Char255", "\xFF", CmdHome},
      {"LetterA", "A", CmdNone},     {"Digit", "7", CmdNone},        {"CtrlA", "\x01", CmdNone},
      {"Char15", "\x0F", CmdNone},   {"Char253", "\xFD", CmdNone},   {"Char254", "\xFE", CmdNone},
      {"LineFeed", "\n", CmdNone},
  };
  return cases;
}

class ReadCommandTest : public ScriptedUiTest, public ::testing::WithParamInterface<KeyCase> {};

// The command is both returned and kept in LastCommand. An extended key must be taken with both
// codes, or the second would be read as a key of its own.
TEST_P(ReadCommandTest, GivesTheCommandOfTheKey) {
  const KeyCase& c = GetParam();
  TypeKeys(c.keys);
  LastCommand = CmdF9;  // something the key must replace
  EXPECT_EQ(ReadCommand(), c.expected);
  EXPECT_EQ(LastCommand, c.expected);
  EXPECT_FALSE(KeyAvailable()) << "the key was not taken whole";
}

INSTANTIATE_TEST_SUITE_P(EveryKey, ReadCommandTest, ::testing::ValuesIn(KeyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using CommandTest = ScriptedUiTest;

// Entry i belongs to extended code 59 + i, so the 25 entries reach up to 83. Home, code 71, is
// entry 12 and holds 15; a 0 means no command.
TEST_F(CommandTest, TableHoldsTheCommandOfEveryExtendedCode) {
  const std::uint8_t expected[25] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15,
                                     20, 17, 0, 23, 0, 22, 0, 16, 21, 18, 13, 14};
  for (int i = 0; i < 25; ++i) EXPECT_EQ(KeyCommandTable[i], expected[i]) << "extended code " << 59 + i;
}

TEST_F(CommandTest, CtrlPressAloneIsHome) {
  headless::AddCtrlPress();
  EXPECT_EQ(ReadCommand(), CmdHome);
  EXPECT_EQ(LastCommand, CmdHome);
}

// The cursor is switched on first and the flag starts as true, so the test passes only if
// ReadCommand hides the cursor and the callback really runs during the wait. The callback types
// the key that lets ReadCommand return.
TEST_F(CommandTest, NoCursorWhileACommandIsAwaited) {
  SetInsertCursor();
  bool visibleWhileWaiting = true;
  Then([&] {
    visibleWhileWaiting = BiosCursorVisible();
    TypeKeys(KTab);
  });
  EXPECT_EQ(ReadCommand(), CmdTab);
  EXPECT_FALSE(visibleWhileWaiting);
}

// GiveNext takes the place of the key reader. It has no parameters, so the code to give and the
// count of calls are kept outside it.
std::uint8_t NextCode = 0;
int NextCalls = 0;
std::uint8_t GiveNext() {
  ++NextCalls;
  return NextCode;
}

struct MappingCase {
  std::uint8_t first;
  std::uint8_t second;  // given by readNext after a 0
  CommandCode expected;
  int secondReads;
};

// CommandForKey returns the command but does not store it; LastCommand ends as CmdNone. The pair
// 9, 71 shows the second code left unread: 71 would be Home, yet the result is Tab.
TEST_F(CommandTest, CommandForKeyReadsTheSecondCodeOnlyAfterTheExtendedPrefix) {
  const MappingCase cases[] = {
      {0, 71, CmdHome, 1},   {0, 15, CmdBackTab, 1}, {0, 83, CmdDelete, 1}, {0, 74, CmdNone, 1},
      {0, 59, CmdF1, 1},     {9, 71, CmdTab, 0},     {255, 0, CmdHome, 0},  {'x', 0, CmdNone, 0},
  };
  for (const MappingCase& c : cases) {
    NextCode = c.second;
    NextCalls = 0;
    LastCommand = CmdF8;
    EXPECT_EQ(CommandForKey(c.first, GiveNext), c.expected) << int(c.first) << "," << int(c.second);
    EXPECT_EQ(NextCalls, c.secondReads) << int(c.first);
    EXPECT_EQ(LastCommand, CmdNone) << "the mapping starts every key as no command";
  }
}

// The x is used up by closing the page; taken as a command key it would have given CmdNone.
TEST_F(CommandTest, HotKeysNeverBecomeCommands) {
  // "|" shows the help page, which the next key closes; the key after that is the command.
  TypeKeys("|x\t");
  EXPECT_EQ(ReadCommand(), CmdTab);
}

}  // namespace
