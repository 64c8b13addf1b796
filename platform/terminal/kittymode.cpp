// Switching the kitty keyboard protocol on and off on the terminal.
#include "platform/terminal/kitty.h"
#include "platform/terminal/parts.h"

namespace terminal {

namespace {

bool KittyOn = false;

bool AttributesCame(const std::vector<KeyEvent>& events) {
  for (const KeyEvent& e : events) {
    if (e.kind == KeyEvent::DeviceAttributes) return true;
  }
  return false;
}

// Asks for the flags; the answer is the flags reply that came before the device
// attributes, or -1 when the terminal gave none.
int AskFlags() {
  FlushScreen();
  if (!WriteAll(kitty::Query.data(), kitty::Query.size())) return -1;
  std::vector<KeyEvent> events;
  ReadReplies(kitty::QueryTimeoutMs, events, AttributesCame);
  KeepTypedKeys(events);
  for (const KeyEvent& e : events) {
    if (e.kind == KeyEvent::DeviceAttributes) return -1;
    if (e.kind == KeyEvent::KittyFlags) return e.code;
  }
  return -1;
}

}  // namespace

bool SwitchKittyKeysOn() {
  if (AskFlags() < 0) return false;
  if (!WriteAll(kitty::PushWantedFlags.data(), kitty::PushWantedFlags.size())) return false;
  KittyOn = true;
  // Only with the flags really in force does the Ctrl key report itself.
  int flags = AskFlags();
  Decoder().SetKittyMode(flags >= 0 && (flags & kitty::NeededFlags) == kitty::NeededFlags);
  return true;
}

void SwitchKittyKeysOff() {
  if (!KittyOn) return;
  KittyOn = false;
  FlushScreen();
  WriteAll(kitty::PopFlags.data(), kitty::PopFlags.size());
  Decoder().SetKittyMode(false);
}

bool KittyKeysOn() { return KittyOn; }

}  // namespace terminal
