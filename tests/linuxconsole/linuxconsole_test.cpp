// CONFNODO on the Linux console of a small virtual machine: the screen as the
// console's memory holds it (glyphs of the console font, attributes, cursor), keys
// as the PS/2 keyboard sends them, pressed and released as a person types.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <thread>

#include "linuxconsole/consolesession.h"

namespace {

using namespace consolesession;

constexpr int QuickTapMs = 10;  // as quick as a person taps a key

// "07*7 17*4" -> the attribute bytes as ConsoleScreen::Attributes gives them.
std::string AttributeRuns(const std::string& runs) {
  std::istringstream in(runs);
  std::string out;
  for (std::string run; in >> run;) {
    std::size_t star = run.find('*');
    for (int n = std::stoi(run.substr(star + 1)); n > 0; --n) out += run.substr(0, star);
  }
  return out;
}

class LinuxConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem = GuestMachine::KitProblem();
    if (!problem.empty()) GTEST_SKIP() << problem;
    std::string error;
    ASSERT_TRUE(guest_.Boot(error)) << error;
    std::printf("guest booted in %lld ms (%s)\n", static_cast<long long>(guest_.BootTime().count()),
                GuestMachine::HasKvm() ? "KVM" : "emulated");
  }

  // After CONFNODO the console is as the shell had it: terminal modes, keyboard
  // mode, the Ctrl keys' map entries and a visible cursor.
  void ExpectConsoleGivenBack() {
    EXPECT_EQ(session_.Note("stty.after"), session_.Note("stty.before"));
    std::string after = session_.Note("probe.after");
    EXPECT_EQ(after, session_.Note("probe.before"));
    EXPECT_NE(after.find("cursor shown"), std::string::npos) << after;
  }

  std::string ImageSum() { return guest_.Run("md5sum /work/VRKNODE1.IMG").value_or("(none)"); }

  GuestMachine guest_;
  ConsoleSession session_{guest_};
  const ConsoleScreen& screen_ = session_.Screen();
};

TEST_F(LinuxConsole, FirstScreenThenGridAndBackOutLeaveTheImage) {
  std::string image = ImageSum();
  ASSERT_TRUE(session_.Start("grid"));
  ASSERT_EQ(screen_.rows, 25);
  ASSERT_EQ(screen_.columns, 80);
  const std::string blank(80, ' ');
  struct Row {
    int row;
    std::string text, attributes;
  };
  const std::vector<Row> expected = {
      {1, "╔══════════════════╡Programma di configurazione nodo KOBRAX╞═══════════════════╗", "17*20 4b*39 17*21"},
      {2, "╚═══════════════════════════╡Versione 1.0.0 - 2026╞════════════════════════════╝", "17*29 4b*21 17*30"},
      {4, "       ╔══╡Call╞═══╤═╡Alias╞╦═══════╤═══╤═══╤═══╤═══╤═══╦══╡CPU Speed╞══╗       ",
       "07*7 17*4 2f*4 17*7 2f*5 17*33 2f*9 17*4 07*7"},
      {5, "       ║ IK0KBX▬▬▬ │ KOBRAX ║ Pwd:  │ 3 │ 1 │ 4 │ 1 │ 5 ║     9.830.400 ║       ",
       "07*7 17*1 1e*11 17*1 1e*8 17*1 16*7 17*1 1e*3 17*1 1e*3 17*1 1e*3 17*1 1e*3 17*1 1e*3 17*1 1e*15 17*1 07*7"},
      {6, "       ╚═══════════╧════════╩═══════╧═══╧═══╧═══╧═══╧═══╩═══════════════╝       ", "07*7 17*66 07*7"},
      {24, "┌───┤F7=Prosegue├──┬───────────────────┬───────────────────┬───────────────────┐", "27*5 4e*2 3e*9 27*64"},
      {25, "└──────────────────┴───────────────────┴───────────────────┴───────────────────┘", "27*80"},
  };
  std::vector<Row> rows;
  for (int r = 1; r <= 25; ++r) rows.push_back({r, blank, "07*80"});
  for (const Row& e : expected) rows[static_cast<std::size_t>(e.row - 1)] = e;
  for (const Row& r : rows) {
    EXPECT_EQ(screen_.Text(r.row), r.text) << "row " << r.row;
    EXPECT_EQ(screen_.Attributes(r.row), AttributeRuns(r.attributes)) << "row " << r.row;
  }

  // F7 is sent by the console as ESC [ 1 8 ~, F1 as ESC [ [ A.
  ASSERT_TRUE(session_.PressTo({"f7"}, FirstPortField)) << screen_.Text(8);
  EXPECT_TRUE(screen_.Has("║ TxDelay  (s/100)"));
  EXPECT_TRUE(screen_.Has("F1=Rinuncia"));
  ASSERT_TRUE(session_.PressToEnd({"f1"}));
  EXPECT_EQ(ImageSum(), image);
  ExpectConsoleGivenBack();
}

// Lone taps of the Ctrl key take the form back to its first field every time:
// each tap is made once, never repeated. As root the keyboard's events tell of the
// press, however quick; a plain user's CONFNODO sees it in the shift state it looks
// at while it waits, and is given taps that a look cannot miss on a loaded machine.
struct TapCase {
  const char* name;
  const char* how;  // the session script's way of starting CONFNODO
  int holdMs;
};
void PrintTo(const TapCase& c, std::ostream* out) { *out << c.name; }

class LoneCtrlTaps : public LinuxConsole, public ::testing::WithParamInterface<TapCase> {};

TEST_P(LoneCtrlTaps, TakeTheFormToItsFirstField) {
  const TapCase& c = GetParam();
  ASSERT_TRUE(session_.Start("ctrl", c.how));
  for (int tap = 1; tap <= 8; ++tap) {
    // Away from the first field: to the alias, every other time on to a key digit.
    ASSERT_TRUE(session_.PressTo({"tab"}, Alias)) << "tap " << tap;
    if (tap % 2 == 0) {
      ASSERT_TRUE(session_.PressTo({"tab"}, FirstKeyDigit)) << "tap " << tap;
    }
    ASSERT_TRUE(guest_.Press({"ctrl"}, c.holdMs));
    EXPECT_TRUE(session_.CursorOn(CallSign)) << "tap " << tap << " of " << c.holdMs << " ms was not seen";
    if (!CursorAt(screen_, CallSign)) {
      ASSERT_TRUE(session_.PressTo({"ctrl"}, CallSign));  // a slow one, to go on
    }
  }
  ASSERT_TRUE(session_.Leave());
  ExpectConsoleGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Users, LoneCtrlTaps,
                         ::testing::Values(TapCase{"RootQuickest", "", QuickTapMs},
                                           TapCase{"PlainUser", "user", 30}),
                         [](const ::testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

// Ctrl+Q and Alt+W write numbered screen files beside the image; each notice's beep
// plays its two tones through the console's speaker calls.
TEST_F(LinuxConsole, DumpKeysWriteScreenFilesAndTheBeepSounds) {
  ASSERT_TRUE(session_.Start("dump", "trace"));
  ASSERT_TRUE(session_.PressToShow({"ctrl", "q"}, "Questa videata si trova sul file SCHERMO.001 (Premi un tasto)"));
  std::string first = guest_.ReadFile("/work/Schermo.001").value_or("");
  EXPECT_EQ(first.rfind("Schermo.001\r\n", 0), 0u) << first.substr(0, 40);
  EXPECT_NE(first.find("Programma di configurazione nodo KOBRAX"), std::string::npos);
  ASSERT_TRUE(session_.PressTo({"ret"}, Alias));
  ASSERT_TRUE(session_.PressTo({"f7"}, FirstPortField));
  ASSERT_TRUE(session_.PressToShow({"alt", "w"}, "Questa videata si trova sul file SCHERMO.002 (Premi un tasto)"));
  std::string second = guest_.ReadFile("/work/Schermo.002").value_or("");
  EXPECT_NE(second.find("TxDelay  (s/100)"), std::string::npos) << second.substr(0, 200);
  // The key that closes the notice is a key of its own: an x types nothing into a number field.
  ASSERT_TRUE(session_.Press({"x"}, [](const ConsoleScreen& s) { return !s.Has("Questa videata"); }));
  ASSERT_TRUE(session_.CursorOn(FirstPortField));

  // 660 Hz, then 440 Hz, then silence, for each of the two notices: the timer's
  // divisors of 1193180 Hz, and every call accepted.
  std::string sounds;
  std::istringstream trace(session_.Note("trace"));
  for (std::string line; std::getline(trace, line);) {
    if (line.find("KIOCSOUND") != std::string::npos) sounds += line + "\n";
  }
  const std::string beep = "KIOCSOUND, 1807 KIOCSOUND, 2711 KIOCSOUND, 0 ";
  std::string calls;
  std::istringstream called(sounds);
  for (std::string line; std::getline(called, line);) {
    std::size_t at = line.find("KIOCSOUND, ");
    calls += line.substr(at, line.find_first_of(" )", at + 11) - at) + " ";
    EXPECT_NE(line.find("= 0"), std::string::npos) << line;
  }
  int beeps = 0;
  for (std::size_t at = calls.find(beep); at != std::string::npos; at = calls.find(beep, at + 1)) ++beeps;
  EXPECT_EQ(beeps, 2) << sounds;

  ASSERT_TRUE(session_.PressToShow({"f7"}, "F2=Aggiorna"));
  ASSERT_TRUE(session_.PressToEnd({"f2"}));
  ExpectConsoleGivenBack();
}

TEST_F(LinuxConsole, RefusingAtTheQuestionGivesTheConsoleBack) {
  std::string image = ImageSum();
  ASSERT_TRUE(session_.Start("refuse"));
  ASSERT_TRUE(session_.PressTo({"f7"}, FirstPortField));
  ASSERT_TRUE(session_.PressToShow({"f7"}, "F8=Non aggiorna"));
  ASSERT_TRUE(session_.PressToEnd({"f8"}));
  EXPECT_EQ(ImageSum(), image);
  ExpectConsoleGivenBack();
}

}  // namespace
