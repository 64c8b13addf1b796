// Key events of the kitty keyboard protocol into PC key codes, one row a case.
#include "platform/terminal/kitty.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/keydecoder.h"
#include "paramname.h"

namespace {

// Both builders leave the last field false. With the protocol on, the Ctrl key arrives as an event
// of its own, so a Ctrl+A expected as Key(1) must not carry the flag as well.
KeyEvent Key(std::uint8_t code) { return {KeyEvent::Code, code, false}; }
KeyEvent Ext(std::uint8_t scan) { return {KeyEvent::Extended, scan, false}; }
const KeyEvent CtrlPress{KeyEvent::CtrlPress, 0, false};

struct Case {
  const char* name;
  // Built from a C string literal, so it would end at an embedded NUL byte.
  std::string bytes;
  // Empty means the sequence must be consumed without giving any event, as for releases.
  std::vector<KeyEvent> expected;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// With the protocol on, as the terminal backend runs the decoder then.
std::vector<KeyEvent> DecodeInKittyMode(const std::string& bytes) {
  // The clock stands still at 0, so no result here depends on elapsed time. The lambda holds a
  // reference to it, hence its place before the decoder.
  std::int64_t now = 0;
  KeyDecoder decoder([&] { return now; });
  // Has to precede Feed: outside this mode Ctrl combinations come out with their flag set, as
  // KittyOutsideItsMode expects.
  decoder.SetKittyMode(true);
  std::vector<KeyEvent> out;
  decoder.Feed(bytes, out);
  return out;
}

class KittyKeys : public ::testing::TestWithParam<Case> {};

// Whole vectors are compared, so a surplus event or a changed order fails just as a wrong code
// does.
TEST_P(KittyKeys, GiveThePcKeyCodes) { EXPECT_EQ(DecodeInKittyMode(GetParam().bytes), GetParam().expected); }

// The second parameter is 1 plus the modifier bits (Shift 1, Alt 2, Ctrl 4), and after its colon
// stands the event type: 1 press, 2 repeat, 3 release. So "3;5:3~" is Del, with Ctrl since 5 - 1 =
// 4, released: no event. A repeat counts as another press.
const Case FunctionKeys[] = {
    {"F1", "\x1b[P", {Ext(59)}},          {"F2", "\x1b[Q", {Ext(60)}},
    {"F3", "\x1b[13~", {Ext(61)}},        {"F4", "\x1b[S", {Ext(62)}},
    {"F5", "\x1b[15~", {Ext(63)}},        {"F6", "\x1b[17~", {Ext(64)}},
    {"F7", "\x1b[18~", {Ext(65)}},        {"F8", "\x1b[19~", {Ext(66)}},
    {"F9", "\x1b[20~", {Ext(67)}},        {"F10", "\x1b[21~", {Ext(68)}},
    {"F11", "\x1b[23~", {Ext(133)}},      {"F12", "\x1b[24~", {Ext(134)}},
    {"F1 repeat", "\x1b[1;1:2P", {Ext(59)}},
    {"F1 release", "\x1b[1;1:3P", {}},
    {"F5 release", "\x1b[15;1:3~", {}},
    {"Shift+F2", "\x1b[1;2Q", {Ext(85)}},
    {"Ctrl+F1: the Ctrl key reported itself", "\x1b[1;5P", {Ext(94)}},
    {"Alt+F4", "\x1b[1;3S", {Ext(107)}},
    {"Home", "\x1b[H", {Ext(71)}},        {"End", "\x1b[F", {Ext(79)}},
    {"Up", "\x1b[A", {Ext(72)}},          {"Down", "\x1b[B", {Ext(80)}},
    {"Left", "\x1b[D", {Ext(75)}},        {"Right", "\x1b[C", {Ext(77)}},
    {"PgUp", "\x1b[5~", {Ext(73)}},       {"PgDn", "\x1b[6~", {Ext(81)}},
    {"Ins", "\x1b[2~", {Ext(82)}},        {"Del", "\x1b[3~", {Ext(83)}},
    {"Up repeat", "\x1b[1;1:2A", {Ext(72)}},
    {"Up release", "\x1b[1;1:3A", {}},
    {"Ctrl+Up", "\x1b[1;5A", {Ext(141)}},
    {"Del release with Ctrl", "\x1b[3;5:3~", {}},
};
INSTANTIATE_TEST_SUITE_P(FunctionKeys, KittyKeys, ::testing::ValuesIn(FunctionKeys),
                         testnames::PrintedName());

// The form is key:shifted key;modifiers:type;text, and later parts may be absent. "97:65;2;65"
// brings the A twice, "97;2" not at all, yet all give 'A'. Lock keys add bits too: 65 is 1 + 64
// for Caps Lock, 129 is 1 + 128 for Num Lock, which turns keypad key 57400 from End into '1'. Alt
// combinations give an extended code instead of a character.
const Case Keys[] = {
    {"Enter", "\x1b[13u", {Key(13)}},
    {"Tab", "\x1b[9u", {Key(9)}},
    {"Shift+Tab", "\x1b[9;2u", {Ext(15)}},
    {"Backspace", "\x1b[127u", {Key(8)}},
    {"Esc", "\x1b[27u", {Key(27)}},
    {"Alt+Esc", "\x1b[27;3u", {Ext(1)}},
    {"Ctrl+Enter", "\x1b[13;5u", {Key(10)}},
    {"Alt+Enter", "\x1b[13;3u", {Ext(28)}},
    {"Alt+Backspace", "\x1b[127;3u", {Ext(14)}},
    {"Space", "\x1b[32u", {Key(' ')}},
    {"letter", "\x1b[97u", {Key('a')}},
    {"letter repeat", "\x1b[97;1:2u", {Key('a')}},
    {"letter release", "\x1b[97;1:3u", {}},
    {"Shift+letter with its text", "\x1b[97:65;2;65u", {Key('A')}},
    {"Shift+letter with the shifted key only", "\x1b[97:65;2u", {Key('A')}},
    {"Shift+letter bare", "\x1b[97;2u", {Key('A')}},
    {"Caps Lock letter", "\x1b[97;65u", {Key('A')}},
    {"Shift+1 gives its shifted key", "\x1b[49:33;2;33u", {Key('!')}},
    {"bar (Shift+backslash)", "\x1b[92:124;2;124u", {Key('|')}},
    {"digit", "\x1b[53u", {Key('5')}},
    {"e grave key", "\x1b[232u", {Key(138)}},
    {"e grave with its text", "\x1b[232;1;232u", {Key(138)}},
    {"text the code page lacks", "\x1b[8364;1;8364u", {}},
    {"Alt+W", "\x1b[119;3u", {Ext(17)}},
    {"Alt+5", "\x1b[53;3u", {Ext(124)}},
    {"Alt+Q", "\x1b[113;3u", {Ext(16)}},
    {"Alt+M", "\x1b[109;3u", {Ext(50)}},
    {"Alt+0", "\x1b[48;3u", {Ext(129)}},
    {"Ctrl+A", "\x1b[97;5u", {Key(1)}},
    {"Ctrl+Q", "\x1b[113;5u", {Key(17)}},
    {"Ctrl+Shift+Z", "\x1b[122;6u", {Key(26)}},
    {"Ctrl+backslash", "\x1b[92;5u", {Key(28)}},
    {"Ctrl+2", "\x1b[50;5u", {Ext(3)}},
    {"Ctrl with a key the PC had no code for", "\x1b[49;5u", {}},
    {"keypad digit with Num Lock", "\x1b[57400;129u", {Key('1')}},
    {"keypad digit with its text", "\x1b[57407;1;56u", {Key('8')}},
    {"keypad 1 as End", "\x1b[57400u", {Ext(79)}},
    {"keypad 8 as Up", "\x1b[57407u", {Ext(72)}},
    {"keypad 5 without Num Lock", "\x1b[57404u", {}},
    {"keypad decimal as Del", "\x1b[57409u", {Ext(83)}},
    {"keypad Enter", "\x1b[57414u", {Key(13)}},
    {"keypad divide", "\x1b[57410u", {Key('/')}},
    {"keypad Home", "\x1b[57423u", {Ext(71)}},
    {"keypad Delete", "\x1b[57426u", {Ext(83)}},
};
INSTANTIATE_TEST_SUITE_P(Keys, KittyKeys, ::testing::ValuesIn(Keys),
                         testnames::PrintedName());

// Either Ctrl key gives one event per press and per repeat, whether or not the modifier field is
// present; repeats are not merged. Other modifiers and keys without a PC code give nothing.
const Case ModifierKeys[] = {
    {"left Ctrl press", "\x1b[57442;5u", {CtrlPress}},
    {"right Ctrl press", "\x1b[57448;5u", {CtrlPress}},
    {"left Ctrl without modifiers", "\x1b[57442u", {CtrlPress}},
    {"left Ctrl repeat", "\x1b[57442;5:2u", {CtrlPress}},
    {"right Ctrl repeat", "\x1b[57448;5:2u", {CtrlPress}},
    {"left Ctrl release", "\x1b[57442;1:3u", {}},
    {"right Ctrl release", "\x1b[57448;1:3u", {}},
    {"Ctrl+A as typed: the Ctrl key, then the letter", "\x1b[57442;5u\x1b[97;5u\x1b[97;5:3u\x1b[57442;1:3u",
     {CtrlPress, Key(1)}},
    {"Ctrl held: press and repeats", "\x1b[57442;5u\x1b[57442;5:2u\x1b[57442;5:2u",
     {CtrlPress, CtrlPress, CtrlPress}},
    {"Shift press", "\x1b[57441;2u", {}},
    {"Alt press", "\x1b[57443;3u", {}},
    {"right Shift press", "\x1b[57447;2u", {}},
    {"Caps Lock key", "\x1b[57358u", {}},
    {"F13", "\x1b[57376u", {}},
    {"media key", "\x1b[57428u", {}},
};
INSTANTIATE_TEST_SUITE_P(ModifierKeys, KittyKeys, ::testing::ValuesIn(ModifierKeys),
                         testnames::PrintedName());

TEST(KittyOutsideItsMode, CtrlCombinationsStillRaiseTheCtrlFlag) {
  // Before the protocol is confirmed a Ctrl combination in its form is a Ctrl key of its own.
  std::int64_t now = 0;
  // SetKittyMode is deliberately not called, which is the only difference in setup from
  // DecodeInKittyMode.
  KeyDecoder decoder([&] { return now; });
  std::vector<KeyEvent> out;
  // Two sequences in one Feed: Ctrl+A gives code 1, Ctrl+F1 extended 94, each flagged.
  decoder.Feed("\x1b[97;5u\x1b[1;5P", out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{{KeyEvent::Code, 1, true}, {KeyEvent::Extended, 94, true}}));
}

TEST(KittyReplies, FlagsReplyCarriesTheFlags) {
  // The question mark tells this reply from a key event numbered 31.
  EXPECT_EQ(DecodeInKittyMode("\x1b[?31u"), (std::vector<KeyEvent>{{KeyEvent::KittyFlags, 31}}));
  // Zero flags must still produce an event, unlike input that is dropped.
  EXPECT_EQ(DecodeInKittyMode("\x1b[?0u"), (std::vector<KeyEvent>{{KeyEvent::KittyFlags, 0}}));
}

TEST(KittyRequests, PushTheFlagsThatReportTheCtrlKey) {
  // Ties the request's text to the number, so changing one constant alone fails here.
  EXPECT_EQ(kitty::PushWantedFlags, "\x1b[>" + std::to_string(kitty::WantedFlags) + "u");
  // Wanted may hold more bits than needed, but must include each needed one: 11 & 9 gives 9,
  // whereas 3 & 9 would give 1.
  EXPECT_EQ(kitty::WantedFlags & kitty::NeededFlags, kitty::NeededFlags);
}

}  // namespace
