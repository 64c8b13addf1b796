#include "platform/pc/keyboard.h"

#include <deque>

#include "platform/pc/backend.h"
#include "platform/console/exitsteps.h"

namespace {

std::deque<std::uint8_t>& Buffer() {
  static std::deque<std::uint8_t> buffer;
  return buffer;
}

// Codes of keys typed with Ctrl held. A terminal sends the Ctrl press and the
// letter in one go; on the PC the letter came a moment after the Ctrl key went
// down, when the program was already waiting again. So they reach the buffer at
// the next wait for input, not at a mere look (a flush does not drop them).
std::deque<std::uint8_t>& Later() {
  static std::deque<std::uint8_t> later;
  return later;
}

KeyboardHandler Vector9 = BiosKeyboardHandler;

}  // namespace

bool KeyAvailable() {
  Backend().PumpInput(false);
  return !Buffer().empty();
}

std::uint8_t ReadKeyboard() {
  if (Buffer().empty()) {
    do WaitForInput();  // presents before each wait
    while (Buffer().empty());
  } else {
    Backend().Present();  // a typed-ahead key still finds the screen shown
  }
  std::uint8_t code = Buffer().front();
  Buffer().pop_front();
  return code;
}

void WaitForInput() {
  EndOnPendingSignal();
  Backend().Present();
  if (!Later().empty()) {
    for (auto code : Later()) Buffer().push_back(code);
    Later().clear();
    return;
  }
  Backend().PumpInput(true);
  EndOnPendingSignal();
}

void PushKeyCode(std::uint8_t code) { Buffer().push_back(code); }

void PushKeyCodeLater(std::uint8_t code) { Later().push_back(code); }

void PushExtendedKey(std::uint8_t scanCode) {
  Buffer().push_back(0);
  Buffer().push_back(scanCode);
}

void ReportMakeCode(std::uint8_t makeCode) { Vector9(makeCode); }

void ClearKeyboardBuffer() {
  Buffer().clear();
  Later().clear();
}

KeyboardHandler KeyboardVector() { return Vector9; }

// An empty vector would crash the first key event: it means the ordinary handler.
void SetKeyboardVector(KeyboardHandler handler) {
  Vector9 = handler != nullptr ? handler : BiosKeyboardHandler;
}

// The codes themselves reach the buffer through PushKeyCode; the make code only
// matters to a hook chained in front of this handler.
void BiosKeyboardHandler(std::uint8_t) {}

void ResetKeyboard() {
  ClearKeyboardBuffer();
  Vector9 = BiosKeyboardHandler;
}
