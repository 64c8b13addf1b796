#include "platform/terminal/consolectrl.h"

void ConsoleCtrlFollower::Follow(std::vector<KeyEvent>& events, bool held, bool pressed, std::int64_t now) {
  // A key that went down anew ends the press reported before it.
  if (pressed) Reset();
  for (KeyEvent& e : events) {
    if (e.kind != KeyEvent::Code && e.kind != KeyEvent::Extended) continue;
    if (e.ctrl) {
      if (down_) {
        e.ctrl = false;
      } else {
        down_ = true;
      }
    }
    repeating_ = false;  // the keyboard repeats the last key pressed: this one
  }
  if (!held && !pressed) {
    Reset();
    return;
  }
  if (!down_) {
    down_ = true;
    repeating_ = true;
    nextRepeat_ = now + TypematicDelayMs;
    events.push_back({KeyEvent::CtrlPress, 0});
  } else if (repeating_ && held && now >= nextRepeat_) {
    nextRepeat_ = now + TypematicRepeatMs;
    events.push_back({KeyEvent::CtrlPress, 0});
  }
  if (!held) Reset();  // a tap already over
}
