// An ending signal in the middle of the dialogs costs the sysop nothing typed: what
// differs from the image as loaded, the field being edited included, is kept in the
// file that F8 keeps after a failed store, and --apply of it gives a copy of the image
// the values typed. Its name is said on the normal screen after a TERM, and only on a
// standard error that is no terminal after a hang-up; the status is the signal's.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "faultkit.h"

namespace {

using namespace faultkit;

// Whether the cursor stands at (x, y) on the pane (from 0).
bool CursorIs(const Pane& pane, int x, int y) {
  return Output(pane.Tmux("display-message -p -t kobrax '#{cursor_x} #{cursor_y}'")) ==
         std::to_string(x) + " " + std::to_string(y) + "\n";
}

bool CursorAt(const Pane& pane, int x, int y) {
  return WaitUntil([&] { return CursorIs(pane, x, y); }, std::chrono::seconds(10));
}

// A key sent until the cursor stands on the field it leads to (a key that reaches a
// field while it discards typed-ahead keys is lost).
bool PressTo(const Pane& pane, const std::string& key, int x, int y) {
  return pane.Press(key, [&] { return CursorIs(pane, x, y); });
}

// Row `y` of the screen (from 0).
std::string Row(const Pane& pane, int y) {
  const std::string screen = pane.Screen();
  std::size_t at = 0;
  for (int i = 0; i < y && at != std::string::npos; ++i) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return {};
  return screen.substr(at, screen.find('\n', at) - at);
}

// Text typed into the field the cursor is on, then seen on its row.
::testing::AssertionResult Type(const Pane& pane, const std::string& text, const std::string& shown, int y) {
  pane.Keys("-l " + text);
  if (!WaitUntil([&] { return Row(pane, y).find(shown) != std::string::npos; }, std::chrono::seconds(10)))
    return ::testing::AssertionFailure() << "not typed: " << shown << "\n" << pane.Screen();
  return ::testing::AssertionSuccess();
}

// The fields' places: the call sign and the alias on the identity form, port 1's
// clock, baud and TxDelay in the grid, and the first transparent call.
constexpr int CallX = 9, AliasX = 21, IdentityY = 4;
constexpr int PortX = 41, ClockY = 8, BaudY = 9, TxDelayY = 10;
constexpr int TransparentX = 36, TransparentY = 21;

// Where the sysop is when the signal comes, and what was typed by then.
enum class Where { IdentityForm, PortGrid, TransparentCalls, FinalQuestion, TypedBackAsLoaded, NothingTyped };

struct KeepCase {
  const char* name;
  Where where;
  int signal;
  bool homeOnly;  // the image's directory takes no new file: the values go to $HOME
};
void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

// The typing of each place; `expected` the --get lines of call, alias, port1.baud,
// port1.txdelay and transparent1 that --apply of the kept file then gives (empty:
// nothing is kept).
::testing::AssertionResult TypeFor(Where where, const Pane& pane, std::string& expected) {
  if (!CursorAt(pane, CallX, IdentityY)) return ::testing::AssertionFailure() << "no call field\n" << pane.Screen();
  if (where == Where::NothingTyped) return ::testing::AssertionSuccess();
  if (where == Where::TypedBackAsLoaded) {
    // Typed over with what it holds, and a field left: nothing differs.
    if (auto typed = Type(pane, "ik0kbx", "IK0KBX", IdentityY); !typed) return typed;
    return PressTo(pane, "Tab", AliasX, IdentityY) ? ::testing::AssertionSuccess()
                                                   : ::testing::AssertionFailure() << pane.Screen();
  }
  // A call sign typed and left, an alias typed and not left.
  if (auto typed = Type(pane, "iw9zzz", "IW9ZZZ", IdentityY); !typed) return typed;
  if (!PressTo(pane, "Tab", AliasX, IdentityY)) return ::testing::AssertionFailure() << pane.Screen();
  if (auto typed = Type(pane, "nodo42", "NODO42", IdentityY); !typed) return typed;
  if (where == Where::IdentityForm) {
    expected = "IW9ZZZ\nNODO42\n1200\n25\n\n";
    return ::testing::AssertionSuccess();
  }
  if (where == Where::FinalQuestion) {
    if (!PressTo(pane, "F7", PortX, ClockY)) return ::testing::AssertionFailure() << pane.Screen();
    if (!pane.PressFor("F7", "F2=Aggiorna")) return ::testing::AssertionFailure() << pane.Screen();
    expected = "IW9ZZZ\nNODO42\n1200\n25\n\n";
    return ::testing::AssertionSuccess();
  }
  if (where == Where::TransparentCalls) {  // port 3 in KISS: the form after the grid
    if (!PressTo(pane, "F7", PortX, ClockY)) return ::testing::AssertionFailure() << pane.Screen();
    if (!PressTo(pane, "F7", TransparentX, TransparentY)) return ::testing::AssertionFailure() << pane.Screen();
    if (auto typed = Type(pane, "iz1", "IZ1", TransparentY); !typed) return typed;
    expected = "IW9ZZZ\nNODO42\n1200\n25\nIZ1\n";
    return ::testing::AssertionSuccess();
  }
  // On to the grid: a baud rate typed and left, a TxDelay typed and not left.
  if (!PressTo(pane, "F7", PortX, ClockY)) return ::testing::AssertionFailure() << pane.Screen();
  if (!PressTo(pane, "Tab", PortX, BaudY)) return ::testing::AssertionFailure() << pane.Screen();
  if (auto typed = Type(pane, "4800", "4800", BaudY); !typed) return typed;
  if (!PressTo(pane, "Tab", PortX + 4, TxDelayY)) return ::testing::AssertionFailure() << pane.Screen();
  if (auto typed = Type(pane, "123", "123", TxDelayY); !typed) return typed;
  expected = "IW9ZZZ\nNODO42\n4800\n123\n\n";
  return ::testing::AssertionSuccess();
}

// The values that --apply of the kept file gives a copy of the image as it was
// (empty when --apply refused it).
std::string AppliedTo(const fs::path& copy, const fs::path& kept) {
  const std::string onCopy = Bin("confnodo") + " --image '" + copy.string() + "'";
  if (Shell(onCopy + " --apply '" + kept.string() + "' >/dev/null") != 0) return {};
  return Output(onCopy + " --get call alias port1.baud port1.txdelay transparent1");
}

class KeptOnAnEndingSignal : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeptOnAnEndingSignal, TheKeptFileAppliesWhatWasTyped) {
  const KeepCase& c = GetParam();
  ConfnodoRun run;
  Bytes image = run.MakeImage();
  if (c.where == Where::TransparentCalls) {
    ASSERT_EQ(Shell(Bin("kobrax-mkimage") + " '" + run.Image().string() + "' --kiss-port 3 >/dev/null"), 0);
    image = ReadFile(run.Image());
  }
  const fs::path copy = run.s / "copy.img";
  WriteFile(copy, image);
  if (c.homeOnly) {
    // Root writes into any directory: it runs as another user, for whom this one is read-only.
    if (IsRoot() && !run.RunAsUnprivilegedUser()) GTEST_SKIP() << "no way to run as another user here";
    fs::permissions(run.Image(), fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
    fs::permissions(run.node, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  }
  ASSERT_TRUE(run.Start("", "", "exec sleep 600"));
  std::string expected;
  ASSERT_TRUE(TypeFor(c.where, run.pane, expected));
  ASSERT_TRUE(run.EndedBySignal(c.signal));
  EXPECT_EQ(ReadFile(run.Image()), image) << "the image was written";

  const fs::path where = c.homeOnly ? run.Home() : run.node;
  const std::vector<fs::path> kept = KeptFiles(where);
  if (expected.empty()) {
    EXPECT_TRUE(kept.empty()) << "kept with nothing typed: " << kept[0];
    EXPECT_TRUE(KeptFiles(run.Home()).empty());
    EXPECT_EQ(ReadText(run.s / "stderr"), "");
    return;
  }
  ASSERT_EQ(kept.size(), 1u) << run.pane.Screen();
  if (c.homeOnly) {
    EXPECT_TRUE(KeptFiles(run.node).empty());
  }
  struct stat st {};
  ASSERT_EQ(stat(kept[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // The name is said after the end: on the screen where the terminal is still there,
  // else on the standard error (here a pipe to a file), whole, never on the screen.
  const std::string name = c.homeOnly ? kept[0].string() : kept[0].filename().string();
  const std::string said = "CONFNODO: VRKNODE1.IMG non aggiornato; i valori scritti, per --apply, sono in:\n" + name + "\n";
  auto onScreen = [&] {
    std::string screen = run.pane.Screen();
    std::erase(screen, '\n');  // a long name may be wrapped
    return screen.find(name) != std::string::npos;
  };
  if (c.signal == SIGHUP) {
    EXPECT_EQ(ReadText(run.s / "stderr"), said);
    EXPECT_FALSE(WaitUntil(onScreen, std::chrono::seconds(1))) << run.pane.Screen();
  } else {
    EXPECT_TRUE(WaitUntil(onScreen, std::chrono::seconds(10))) << run.pane.Screen();
    EXPECT_EQ(ReadText(run.s / "stderr"), "");
  }

  EXPECT_EQ(AppliedTo(copy, kept[0]), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, KeptOnAnEndingSignal,
    ::testing::Values(KeepCase{"IdentityFormHangUp", Where::IdentityForm, SIGHUP, false},
                      KeepCase{"IdentityFormTerm", Where::IdentityForm, SIGTERM, false},
                      KeepCase{"PortGridHangUp", Where::PortGrid, SIGHUP, false},
                      KeepCase{"PortGridTerm", Where::PortGrid, SIGTERM, false},
                      KeepCase{"PortGridInt", Where::PortGrid, SIGINT, false},
                      KeepCase{"PortGridTermToHome", Where::PortGrid, SIGTERM, true},
                      KeepCase{"TransparentCallsTerm", Where::TransparentCalls, SIGTERM, false},
                      KeepCase{"FinalQuestionHangUp", Where::FinalQuestion, SIGHUP, false},
                      KeepCase{"FinalQuestionQuit", Where::FinalQuestion, SIGQUIT, false},
                      KeepCase{"IdentityFormHangUpToHome", Where::IdentityForm, SIGHUP, true},
                      KeepCase{"TypedBackAsLoadedTerm", Where::TypedBackAsLoaded, SIGTERM, false},
                      KeepCase{"NothingTypedHangUp", Where::NothingTyped, SIGHUP, false},
                      KeepCase{"NothingTypedTerm", Where::NothingTyped, SIGTERM, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The terminal itself goes away (its tmux session killed, as a dropped link does):
// the program ends as on a hang-up, and what was typed in the grid is kept all the same.
TEST(KeptOnAHangUp, TheTerminalGoneKeepsWhatWasTyped) {
  ConfnodoRun run;
  const Bytes image = run.MakeImage();
  const fs::path copy = run.s / "copy.img";
  WriteFile(copy, image);
  ASSERT_TRUE(run.Start());
  std::string expected;
  ASSERT_TRUE(TypeFor(Where::PortGrid, run.pane, expected));
  const pid_t pid = ConfnodoIn(run.node);
  ASSERT_NE(pid, 0);
  run.pane.KillSession();
  EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(pid); }, std::chrono::seconds(10)));
  if (ProcessAlive(pid)) kill(pid, SIGKILL);
  EXPECT_EQ(ReadFile(run.Image()), image);
  const std::vector<fs::path> kept = KeptFiles(run.node);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(AppliedTo(copy, kept[0]), expected);
}

}  // namespace
