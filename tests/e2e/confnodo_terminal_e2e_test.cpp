// CONFNODO and the terminal it finds: refused where the terminal cannot place the
// cursor; at its end nothing of its forms stays under the shell's prompt, also where
// the terminal has no alternate screen; its silent start-up end leaves the screen as
// it was; and a window too small shows a notice that drops keys and lets the sysop
// leave. Each run in a tmux pane of its own, pretending the terminal with TERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "faultkit.h"
#include "paramname.h"

namespace {

using namespace faultkit;

const std::string NoticeStart = "Terminale troppo piccolo: servono almeno 80 x 25 caratteri";
const std::string EndLine = "Terminale troppo piccolo (ora 80 x 24, servono 80 x 25): uscita senza salvare.";

// The rows of a captured screen, the blank ones at the bottom left out.
std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  while (!rows.empty() && rows.back().find_first_not_of(' ') == std::string::npos) rows.pop_back();
  return rows;
}

std::string Cursor(const Pane& pane) {
  return Output(pane.Tmux("display-message -p -t kobrax '#{cursor_x} #{cursor_y}' 2>/dev/null"));
}

std::string Trimmed(const std::string& row) {
  std::size_t from = row.find_first_not_of(' ');
  if (from == std::string::npos) return "";
  return row.substr(from, row.find_last_not_of(' ') - from + 1);
}

// After the program, so that the pane and what the program left on it stay.
const std::string KeepPane = "exec sleep 600";

// What the shell ran before the program, for the program's terminal type.
std::string Before(const std::string& term, const std::string& more = "") {
  return "printf 'shell line 1\\nshell line 2\\n'\nexport TERM=" + term + "\n" + more;
}

// --- Terminals that cannot do the job --------------------------------------------

TEST(ConfnodoTerminal, RefusedOnADumbTerminalWithTheImageUntouched) {
  ConfnodoRun run;
  const Bytes image = run.MakeImage();
  ASSERT_TRUE(run.Start(Before("dumb"), "", KeepPane));
  ASSERT_TRUE(run.Ended()) << run.pane.Screen();
  EXPECT_EQ(run.Status(), 1);
  EXPECT_EQ(ReadText(run.s / "stderr"), "CONFNODO: il tipo di terminale \"dumb\" non sa posizionare il cursore\n");
  run.ExpectTerminalRestored();
  EXPECT_EQ(Rows(run.pane.Screen()), (std::vector<std::string>{"shell line 1", "shell line 2"}));
  EXPECT_EQ(ReadFile(run.Image()), image);
}

// --- What stays on the screen after the end --------------------------------------

enum class End { NotUpdated, Stored, Sigterm };
struct EndCase {
  const char* term;
  End end;
  bool alternateScreen;  // the terminal description has one
};
std::string EndName(const EndCase& c) {
  const char* ends[] = {"NotUpdated", "Stored", "Sigterm"};
  return std::string(c.term) + "_" + ends[static_cast<int>(c.end)];
}
std::string CaseName(const ::testing::TestParamInfo<EndCase>& info) { return EndName(info.param); }
void PrintTo(const EndCase& c, std::ostream* out) { *out << EndName(c); }

class ConfnodoEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ConfnodoEnd, LeavesNothingOfItsFormsUnderThePrompt) {
  const EndCase c = GetParam();
  ConfnodoRun run;
  run.MakeImage();
  ASSERT_TRUE(run.Start(Before(c.term), "", KeepPane));
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  EXPECT_EQ(run.pane.AlternateScreen(), c.alternateScreen);
  switch (c.end) {
    case End::NotUpdated: ASSERT_TRUE(run.AnswerTheQuestion("F8")); break;
    case End::Stored: ASSERT_TRUE(run.AnswerTheQuestion("F2")); break;
    case End::Sigterm: {
      ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
      pid_t program = ConfnodoIn(run.node);
      ASSERT_NE(program, 0);
      ASSERT_EQ(kill(program, SIGTERM), 0);
      ASSERT_TRUE(run.Ended()) << run.pane.Screen();
      break;
    }
  }
  EXPECT_EQ(run.Status(), c.end == End::Sigterm ? 128 + SIGTERM : 0);
  run.ExpectTerminalRestored();
  EXPECT_FALSE(run.pane.AlternateScreen());
  if (c.alternateScreen) {
    // The shell's own screen comes back as it was.
    EXPECT_EQ(Rows(run.pane.Screen()), (std::vector<std::string>{"shell line 1", "shell line 2"}));
    EXPECT_EQ(Cursor(run.pane), "0 2\n");
  } else {
    // Cleared, and the prompt comes at the top.
    EXPECT_EQ(Rows(run.pane.Screen()), std::vector<std::string>{}) << run.pane.Screen();
    EXPECT_EQ(Cursor(run.pane), "0 0\n");
    // In the terminal's normal colours: no colour is left set on the cleared screen.
    std::string picture = Output(run.pane.Tmux("capture-pane -p -e -t kobrax 2>/dev/null"));
    EXPECT_EQ(picture.find("\x1b["), std::string::npos) << picture;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, ConfnodoEnd,
                         ::testing::Values(EndCase{"linux", End::NotUpdated, false}, EndCase{"linux", End::Stored, false},
                                           EndCase{"linux", End::Sigterm, false},
                                           EndCase{"vt100", End::NotUpdated, false},
                                           EndCase{"screen", End::NotUpdated, true},
                                           EndCase{"screen", End::Sigterm, true}),
                         CaseName);

// The Ctrl-key block's checks end the program before anything is drawn: the shell's
// screen is left as it was, the cursor where it stood.
TEST(ConfnodoTerminal, SilentStartUpEndLeavesTheScreenAsItWas) {
  for (const char* term : {"linux", "vt100", "screen"}) {
    SCOPED_TRACE(term);
    ConfnodoRun run;
    const Bytes image = run.MakeImage();
    ASSERT_TRUE(run.Start(Before(term, "export KOBRAX_VECTOR_AE=1\n"), "", KeepPane));  // a hook without a block
    ASSERT_TRUE(run.Ended()) << run.pane.Screen();
    EXPECT_EQ(run.Status(), 0);
    run.ExpectTerminalRestored();
    EXPECT_EQ(Rows(run.pane.Screen()), (std::vector<std::string>{"shell line 1", "shell line 2"}));
    EXPECT_EQ(Cursor(run.pane), "0 2\n");
    EXPECT_EQ(ReadText(run.s / "stderr"), "");
    EXPECT_EQ(ReadFile(run.Image()), image);
  }
}

// --- A window too small -----------------------------------------------------------

// Keys a sysop tries on the notice, none of them one that leaves; each is sent once the
// one before has been read.
void TypeAtTheNotice(const Pane& pane) {
  for (const char* key : {"q", "F1", "-l a", "Enter", "C-a", "F2", "F7", "Tab"}) {
    pane.Keys(key);
    ASSERT_TRUE(pane.InputTaken()) << key;
  }
}

TEST(ConfnodoSmallWindow, NoticeOnAnEightyByTwentyFourWindowSaysWhatIsNeededAndDropsKeys) {
  ConfnodoRun run;
  const Bytes image = run.MakeImage();
  run.pane.StartSize(80, 24);
  ASSERT_TRUE(run.Start("", "", KeepPane));
  ASSERT_TRUE(run.pane.WaitFor(NoticeStart)) << run.pane.Screen();
  std::vector<std::string> shown;
  std::vector<std::string> rows = Rows(run.pane.Screen());
  for (const std::string& row : rows) {
    std::string text = Trimmed(row);
    if (text.empty()) continue;
    shown.push_back(text);
    std::size_t left = row.find_first_not_of(' ');
    EXPECT_EQ(left, (80 - text.size()) / 2) << "not centred: " << row;
  }
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Terminale troppo piccolo: servono almeno 80 x 25 caratteri, ora 80 x 24.",
                       "Ingrandire la finestra per continuare, oppure premere Esc, F8 o Ctrl+C per",
                       "uscire senza salvare.",
                   }));
  TypeAtTheNotice(run.pane);

  run.pane.Resize(80, 25);
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  EXPECT_FALSE(run.pane.Shows("troppo piccolo"));
  EXPECT_FALSE(run.pane.Shows("Porta 1")) << "a key typed at the notice reached the form";
  // Nothing typed at the notice reached the call sign: the store writes it unchanged.
  ASSERT_TRUE(run.AnswerTheQuestion("F2"));
  EXPECT_EQ(run.Status(), 0);
  EXPECT_EQ(CallSign(ReadFile(run.Image())), CallSign(image));
}

TEST(ConfnodoSmallWindow, GrowingTheWindowBringsTheScreenBackExactlyAsItWas) {
  for (const char* term : {"screen", "linux"}) {
    SCOPED_TRACE(term);
    ConfnodoRun run;
    run.MakeImage();
    ASSERT_TRUE(run.Start(Before(term), "", KeepPane));
    ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
    run.pane.Keys("-l ZQ");
    ASSERT_TRUE(run.pane.WaitFor("ZQ")) << run.pane.Screen();
    ASSERT_TRUE(run.pane.InputTaken());
    std::string before;
    // The picture once it has settled: two captures alike.
    ASSERT_TRUE(WaitUntil([&] {
      std::string a = run.pane.Picture();
      before = run.pane.Picture();
      return a == before;
    }, std::chrono::seconds(10)));

    for (auto [columns, rows] : {std::pair{80, 24}, std::pair{40, 12}, std::pair{79, 30}}) {
      run.pane.Resize(columns, rows);
      ASSERT_TRUE(run.pane.WaitFor("Terminale troppo piccolo")) << columns << "x" << rows << "\n" << run.pane.Screen();
      TypeAtTheNotice(run.pane);
    }
    run.pane.Resize(80, 25);
    EXPECT_TRUE(WaitUntil([&] { return run.pane.Picture() == before; }, std::chrono::seconds(10)))
        << "before:\n" << before << "after:\n" << run.pane.Picture();
    ASSERT_TRUE(run.AnswerTheQuestion("F8"));
    EXPECT_EQ(run.Status(), 0);
    run.ExpectTerminalRestored();
  }
}

struct LeaveCase {
  const char* key;
  const char* term;
};
void PrintTo(const LeaveCase& c, std::ostream* out) { *out << c.key << " on " << c.term; }

class ConfnodoLeavesAtTheNotice : public ::testing::TestWithParam<LeaveCase> {};

// With the call sign half typed, the window shrinks; the key ends the program there:
// status 1, the terminal restored, the reason on the normal screen, the image as it was.
TEST_P(ConfnodoLeavesAtTheNotice, WithoutWritingTheImage) {
  ConfnodoRun run;
  const Bytes image = run.MakeImage();
  struct stat before {};
  ASSERT_EQ(stat(run.Image().c_str(), &before), 0);
  ASSERT_TRUE(run.Start(Before(GetParam().term), "", KeepPane));
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  run.pane.Keys("-l ZQ");
  ASSERT_TRUE(run.pane.WaitFor("ZQ")) << run.pane.Screen();
  run.pane.Resize(80, 24);
  ASSERT_TRUE(run.pane.WaitFor(NoticeStart)) << run.pane.Screen();
  run.pane.Keys(GetParam().key);
  ASSERT_TRUE(run.Ended()) << run.pane.Screen();
  EXPECT_EQ(run.Status(), 1);
  run.ExpectTerminalRestored();
  EXPECT_FALSE(run.pane.AlternateScreen());
  std::vector<std::string> rows = Rows(run.pane.Screen());
  ASSERT_FALSE(rows.empty()) << run.pane.Screen();
  EXPECT_EQ(rows.back(), EndLine) << run.pane.Screen();
  EXPECT_EQ(ReadFile(run.Image()), image);
  struct stat after {};
  ASSERT_EQ(stat(run.Image().c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConfnodoLeavesAtTheNotice,
                         ::testing::Values(LeaveCase{"Escape", "screen"}, LeaveCase{"F8", "screen"},
                                           LeaveCase{"C-c", "screen"}, LeaveCase{"Escape", "linux"},
                                           LeaveCase{"C-c", "vt100"}),
                         testnames::PrintedName());

}  // namespace
