// The Ctrl key on the Linux console, followed through the shift state looked at while
// a key is awaited and the presses the keyboards' events tell of: presses, the
// typematic repeats, and keys typed with Ctrl held.
#include "platform/terminal/consolectrl.h"

#include <gtest/gtest.h>

#include <vector>

#include "paramname.h"

namespace {

const KeyEvent Press{KeyEvent::CtrlPress, 0, false};
KeyEvent Key(std::uint8_t code) { return {KeyEvent::Code, code, false}; }
KeyEvent CtrlKey(std::uint8_t code) { return {KeyEvent::Code, code, true}; }

// One look at the console: the time, the keys decoded since the last look, whether
// Ctrl is down now, what is to be delivered, and whether the keyboard's events told
// of a Ctrl key going down since the last look.
struct Look {
  std::int64_t at;
  std::vector<KeyEvent> decoded;
  bool held;
  std::vector<KeyEvent> delivered;
  bool pressed = false;
};

struct Case {
  const char* name;
  std::vector<Look> looks;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FollowCtrl : public ::testing::TestWithParam<Case> {};

TEST_P(FollowCtrl, ReportsEachPressOnce) {
  ConsoleCtrlFollower follower;
  for (const Look& look : GetParam().looks) {
    std::vector<KeyEvent> events = look.decoded;
    follower.Follow(events, look.held, look.pressed, look.at);
    EXPECT_EQ(events, look.delivered) << "at " << look.at << " ms";
  }
}

constexpr int Delay = ConsoleCtrlFollower::TypematicDelayMs;
constexpr int Repeat = ConsoleCtrlFollower::TypematicRepeatMs;

const Case Cases[] = {
    {"pressed and released alone, then pressed again",
     {{0, {}, true, {Press}}, {25, {}, true, {}}, {50, {}, false, {}}, {75, {}, true, {Press}}}},
    {"held alone repeats at the typematic rate",
     {{0, {}, true, {Press}},
      {Delay - 1, {}, true, {}},
      {Delay, {}, true, {Press}},
      {Delay + Repeat - 1, {}, true, {}},
      {Delay + Repeat, {}, true, {Press}},
      {Delay + 2 * Repeat, {}, true, {Press}},
      {Delay + 2 * Repeat + 10, {}, false, {}}}},
    {"Ctrl+A after the press was seen: the letter raises nothing more and stops the repeats",
     {{0, {}, true, {Press}}, {30, {CtrlKey(1)}, true, {Key(1)}}, {Delay + Repeat, {}, true, {}},
      {Delay + 2 * Repeat, {}, false, {}}}},
    {"Ctrl+A faster than a look: the letter reports the press itself",
     {{0, {CtrlKey(1)}, true, {CtrlKey(1)}}, {25, {}, true, {}}, {Delay + 25, {}, true, {}}}},
    {"Ctrl+A and Ctrl already up again",
     {{0, {CtrlKey(17)}, false, {CtrlKey(17)}}, {25, {CtrlKey(17)}, false, {CtrlKey(17)}}}},
    {"two letters with Ctrl held: one press",
     {{0, {}, true, {Press}}, {30, {CtrlKey(1), CtrlKey(2)}, true, {Key(1), Key(2)}}}},
    {"a plain key while Ctrl is held stops its repeats",
     {{0, {}, true, {Press}}, {30, {Key('a')}, true, {Key('a')}}, {Delay, {}, true, {}}}},
    // With the keyboard's events.
    {"a tap over before the look is reported once",
     {{0, {}, false, {Press}, true}, {25, {}, false, {}}, {40, {}, false, {Press}, true}}},
    {"a tap told of while the last press is still taken as held is a new press",
     {{0, {}, true, {Press}, true}, {10, {}, true, {Press}, true}, {20, {}, false, {}}}},
    {"the press told of and held: repeats as when looked at",
     {{0, {}, true, {Press}, true}, {Delay, {}, true, {Press}}, {Delay + 5, {}, false, {}}}},
    {"Ctrl+A told of with its letter: one press, the letter's own",
     {{0, {CtrlKey(1)}, true, {CtrlKey(1)}, true}, {25, {}, true, {}}}},
    {"Ctrl+A with Ctrl up again by the look: the letter's press only",
     {{0, {CtrlKey(17)}, false, {CtrlKey(17)}, true}, {25, {}, false, {}}}},
    {"the press told of, then its letter: the letter raises nothing more",
     {{0, {}, true, {Press}, true}, {5, {CtrlKey(1)}, false, {Key(1)}}}},
    {"keys without Ctrl pass unchanged",
     {{0, {Key('a'), {KeyEvent::Extended, 59, false}}, false, {Key('a'), {KeyEvent::Extended, 59, false}}}}},
};
INSTANTIATE_TEST_SUITE_P(Cases, FollowCtrl, ::testing::ValuesIn(Cases),
                         testnames::PrintedName());

}  // namespace
