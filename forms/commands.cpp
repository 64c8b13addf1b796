/*
 * Reduces the keyboard's codes to commands, so that callers need not know how a key was reported.
 * A first code of 0 announces a second one, looked up in a table; other codes go through a switch.
 * What has no command gives CmdNone. LastCommand is shared with the callers, who store the result
 * in it.
 */
#include "forms/commands.h"

#include "screen/display.h"
#include "screen/hotkeys.h"

namespace {

// These bounds and the 25 table entries belong together: 83 - 59 + 1 = 25.
constexpr std::uint8_t FirstTableCode = 59;  // F1
constexpr std::uint8_t LastTableCode = 83;   // Del
constexpr std::uint8_t ShiftTabCode = 15;
constexpr std::uint8_t HomeInTable = 15;     // never delivered as such

}  // namespace

// Extended codes 59 (F1) to 83 (Del).
const std::uint8_t KeyCommandTable[25] = {
    CmdF1, CmdF2, CmdF3, CmdF4, CmdF5, CmdF6, CmdF7, CmdF8, CmdF9, CmdF10,  // 59-68 F1..F10
    11,                                                                     // 69
    12,                                                                     // 70
    HomeInTable,                                                            // 71 Home
    CmdUp,                                                                  // 72
    CmdPageUp,                                                              // 73
    CmdNone,                                                                // 74
    CmdLeft,                                                                // 75
    CmdNone,                                                                // 76
    CmdRight,                                                               // 77
    CmdNone,                                                                // 78
    CmdEnd,                                                                 // 79
    CmdDown,                                                                // 80
    CmdPageDown,                                                            // 81
    CmdInsert,                                                              // 82
    CmdDelete,                                                              // 83
};

CommandCode LastCommand = CmdNone;

CommandCode CommandForKey(std::uint8_t k, std::uint8_t (*readNext)()) {
  // Only cleared here: the caller stores the returned command, as ReadCommand does.
  LastCommand = CmdNone;
  std::uint8_t command = CmdNone;
  if (k == 0) {
    // Read even when no command follows, or the second code would be taken for the next key. Code
    // 72 gives index 13, CmdUp.
    std::uint8_t e = readNext();
    if (e == ShiftTabCode)
      command = CmdBackTab;
    else if (e >= FirstTableCode && e <= LastTableCode)
      command = KeyCommandTable[e - FirstTableCode];
  } else {
    switch (k) {
      case 8: command = CmdBackspace; break;
      case 9: command = CmdTab; break;
      case 13: command = CmdEnter; break;
      case 27: command = CmdEscape; break;
      case 250: command = CmdHome; break;
      case 251: command = CmdF1; break;
      case 252: command = CmdF5; break;
      case 255: command = CmdHome; break;  // a press of the Ctrl key alone
      // Ordinary characters end here as CmdNone; the field editor then types the code itself.
      default: break;
    }
  }
  // 15 is no CommandCode, so it must not get out.
  if (command == HomeInTable) command = CmdHome;
  // The table's 11 and 12 have no name in the enum but pass through, and they differ from CmdNone.
  return static_cast<CommandCode>(command);
}

CommandCode ReadCommand() {
  HideCursor();  // nothing to type into while a command is awaited
  std::uint8_t k = GetKey();
  CommandCode command = CommandForKey(k, GetKey);
  LastCommand = command;
  return command;
}
