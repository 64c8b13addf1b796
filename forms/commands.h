#pragma once
// Command codes: what a key means, whatever way the keyboard reported it.
#include <cstdint>

enum CommandCode : std::uint8_t {
  CmdNone = 0,
  CmdF1 = 1, CmdF2 = 2, CmdF3 = 3, CmdF4 = 4, CmdF5 = 5,
  CmdF6 = 6, CmdF7 = 7, CmdF8 = 8, CmdF9 = 9, CmdF10 = 10,
  CmdInsert = 13,
  CmdDelete = 14,
  CmdEnd = 16,
  CmdPageUp = 17,
  CmdPageDown = 18,
  CmdEscape = 19,
  CmdUp = 20,
  CmdDown = 21,
  CmdRight = 22,
  CmdLeft = 23,
  CmdTab = 24,
  CmdBackTab = 25,
  CmdEnter = 26,
  CmdBackspace = 27,
  CmdHome = 28,
};

// The command of each extended key code from 59 to 83 (index code - 59).
extern const std::uint8_t KeyCommandTable[25];

// The command of the last key handled (CmdNone after a refusal).
extern CommandCode LastCommand;

// Steps 3 to 6 of ReadCommand for one key already read: k is the first code; when
// it is the extended prefix 0, readNext gives the second code.
CommandCode CommandForKey(std::uint8_t k, std::uint8_t (*readNext)());
CommandCode ReadCommand();
