#pragma once
// The Ctrl key on the Linux console, seen in the keyboard's shift state while a key
// is awaited and, where the keyboard's events may be read, in the press itself: a
// press is reported when it goes down and again at the keyboard's repeat rate while
// it is held alone, as the PC's keyboard repeated its make code.
#include <cstdint>
#include <vector>

#include "platform/terminal/keydecoder.h"

class ConsoleCtrlFollower {
 public:
  // How often the shift state is looked at while a key is awaited: where nothing
  // else tells of a press, more often than the quickest tap lasts (about 10 ms);
  // where the keyboard's events do, only while a press is under way, for its repeats.
  static constexpr int PollMs = 8;
  static constexpr int HeldPollMs = 25;
  static constexpr int TypematicDelayMs = 500;  // a held key repeats after this delay,
  static constexpr int TypematicRepeatMs = 100;  // then at this interval

  // `events` were just decoded; `held` is the Ctrl key's state now, `pressed` that
  // the keyboard told of a Ctrl key going down since the last look (a tap may be
  // over before any look sees it held). Adds the Ctrl presses to report; a key typed
  // with Ctrl reports the press only when it has not been reported already, so a
  // press is never reported twice.
  void Follow(std::vector<KeyEvent>& events, bool held, bool pressed, std::int64_t now);
  void Reset() { *this = {}; }
  // A press has been reported and no look has seen the key up since.
  bool Down() const { return down_; }

 private:
  bool down_ = false;       // its press has been reported
  bool repeating_ = false;  // no other key since: the keyboard repeats the Ctrl key
  std::int64_t nextRepeat_ = 0;
};
