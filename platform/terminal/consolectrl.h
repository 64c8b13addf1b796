#pragma once
// The Ctrl key on the Linux console, seen in the keyboard's shift state while a key
// is awaited: a press is reported when it goes down and again at the keyboard's
// repeat rate while it is held alone, as the PC's keyboard repeated its make code.
#include <cstdint>
#include <vector>

#include "platform/terminal/keydecoder.h"

class ConsoleCtrlFollower {
 public:
  static constexpr int PollMs = 25;            // how often the shift state is looked at
  static constexpr int TypematicDelayMs = 500;  // a held key repeats after this delay,
  static constexpr int TypematicRepeatMs = 100;  // then at this interval

  // `events` were just decoded; `held` is the Ctrl key's state now. Adds the Ctrl
  // presses to report; a key typed with Ctrl reports the press only when the shift
  // state has not reported it already, so a press is never reported twice.
  void Follow(std::vector<KeyEvent>& events, bool held, std::int64_t now);
  void Reset() { *this = {}; }

 private:
  bool down_ = false;       // its press has been reported
  bool repeating_ = false;  // no other key since: the keyboard repeats the Ctrl key
  std::int64_t nextRepeat_ = 0;
};
