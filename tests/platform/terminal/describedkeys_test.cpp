// The keys a real terminal description names, read from the installed entries and
// decoded beside the tables: what each entry's bytes give, one row a case.
#include "platform/terminal/describedkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paramname.h"

namespace {

KeyEvent Ext(std::uint8_t scan, bool ctrl = false) { return {KeyEvent::Extended, scan, ctrl}; }

struct EntryCase {
  const char* name;
  const char* term;  // nullptr: no description, the tables alone
  std::string bytes;
  std::vector<KeyEvent> expected;
  bool kittyMode = false;
};
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

class DescribedKeys : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DescribedKeys, DecodeAsTheEntrySays) {
  const EntryCase& c = GetParam();
  KeyDecoder decoder{[] { return std::int64_t{1000}; }};
  if (c.term != nullptr) {
    std::vector<NamedKey> keys;
    if (!terminal::DescribedKeysOf(c.term, keys))
      GTEST_SKIP() << "no terminal description " << c.term << " (ncurses-base, ncurses-term)";
    ASSERT_FALSE(keys.empty());
    decoder.SetNamedKeys(keys);
  }
  decoder.SetKittyMode(c.kittyMode);
  std::vector<KeyEvent> out;
  decoder.Feed(c.bytes, out);
  EXPECT_EQ(out, c.expected);
  EXPECT_EQ(decoder.MillisecondsToDeadline(), -1);
}

const EntryCase EntryCases[] = {
    // st in keypad-transmit mode sends what its entry names; without it, ESC [ P for
    // Del, which the tables keep as F1 (the kitty protocol's F1).
    {"st Del", "st-256color", "\x1b[3~", {Ext(83)}},
    {"st Ins", "st-256color", "\x1b[2~", {Ext(82)}},
    {"st Home", "st-256color", "\x1b[1~", {Ext(71)}},
    {"st End", "st-256color", "\x1b[4~", {Ext(79)}},
    {"st F1", "st-256color", "\x1bOP", {Ext(59)}},
    {"st F12", "st-256color", "\x1b[24~", {Ext(134)}},
    {"st ESC [ P stays F1", "st-256color", "\x1b[P", {Ext(59)}},
    {"xterm Home", "xterm", "\x1bOH", {Ext(71)}},
    {"xterm End", "xterm", "\x1bOF", {Ext(79)}},
    {"xterm Shift+Tab", "xterm", "\x1b[Z", {Ext(15)}},
    {"xterm PgDn", "xterm", "\x1b[6~", {Ext(81)}},
    {"xterm Down", "xterm", "\x1bOB", {Ext(80)}},
    {"xterm F11", "xterm", "\x1b[23~", {Ext(133)}},
    {"xterm Ctrl+F1 from the tables", "xterm", "\x1b[1;5P", {Ext(94, true)}},
    {"xterm Alt+W", "xterm", "\x1bw", {Ext(17)}},
    // The console's entry names Esc, Tab as Shift+Tab, where the tables read Alt+Tab.
    {"linux Shift+Tab", "linux", "\x1b\t", {Ext(15)}},
    {"tables alone: Esc, Tab is Alt+Tab", nullptr, "\x1b\t", {Ext(165)}},
    {"linux F1", "linux", "\x1b[[A", {Ext(59)}},
    {"linux F5", "linux", "\x1b[[E", {Ext(63)}},
    {"linux Left", "linux", "\x1b[D", {Ext(75)}},
    {"screen Home", "screen", "\x1b[1~", {Ext(71)}},
    {"screen End", "screen", "\x1b[4~", {Ext(79)}},
    {"screen Up", "screen", "\x1bOA", {Ext(72)}},
    // Where entry and tables read the same bytes as different keys, the entry wins.
    {"vt100 F5 over the keypad's 4", "vt100", "\x1bOt", {Ext(63)}},
    {"vt100 keypad 0 from the tables", "vt100", "\x1bOp", {{KeyEvent::Code, '0'}}},
    {"cons25 F4 over F1", "cons25", "\x1b[P", {Ext(62)}},
    {"cons25 F1", "cons25", "\x1b[M", {Ext(59)}},
    {"cons25 Ins", "cons25", "\x1b[L", {Ext(82)}},
    // Under the kitty protocol its own key events count, whatever the entry says.
    {"cons25 under the kitty protocol: ESC [ P is F1", "cons25", "\x1b[P", {Ext(59)}, true},
    // Esc and a printable character stays Alt with it; a control character stays itself.
    {"vt52 Esc A stays Alt+A", "vt52", "\x1b" "A", {Ext(30)}},
    {"ansi80x25 DEL stays Backspace", "ansi80x25", "\x7f", {{KeyEvent::Code, 8}}},
    {"ansi80x25 F12", "ansi80x25", "\x1b[X", {Ext(134)}},
};
INSTANTIATE_TEST_SUITE_P(Entries, DescribedKeys, ::testing::ValuesIn(EntryCases),
                         testnames::PrintedName());

// Looking an entry up leaves the description in force as it was.
TEST(DescribedKeysOf, UnknownEntryIsRefused) {
  std::vector<NamedKey> keys;
  EXPECT_FALSE(terminal::DescribedKeysOf("no-such-terminal-at-all", keys));
  EXPECT_TRUE(keys.empty());
}

}  // namespace
