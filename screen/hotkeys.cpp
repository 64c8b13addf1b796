#include "screen/hotkeys.h"

#include "screen/display.h"
#include "screen/dump.h"
#include "screen/help.h"
#include "screen/keys.h"

namespace {

constexpr std::uint8_t HelpKey = 124;  // "|", also Alt+5 after its 0
constexpr std::uint8_t DumpKey = 17;   // Ctrl+Q, also Alt+W after its 0

}  // namespace

bool IsHotKey(std::uint8_t code) { return code == HelpKey || code == DumpKey; }

std::uint8_t GetKey() {
  for (;;) {
    std::uint8_t c = ReadKeyCode();
    const bool secondHalf = LastCodeWasScanCode();  // before the page or a box reads keys
    if (c == HelpKey) {
      ShowHelp();
      SetOverwriteCursor();
    } else if (c == DumpKey) {
      DumpScreen();
    } else {
      return c;
    }
    // Alt+5 or Alt+W: the caller has the 0 and waits for the second half. That is the
    // hot key's own code, which no form takes for anything; the key that closed the
    // notice is a key of its own, not the second half of Alt+W (typed as a character).
    if (secondHalf) return c;
  }
}
