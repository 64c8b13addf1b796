// The ending signals: CONFNODO in tmux ends on SIGTERM, SIGHUP and SIGINT wherever it
// waits, with the terminal modes as before it started, its Ctrl-key block released,
// the image untouched and, nothing typed, no values kept; a hang-up of the terminal
// ends it too. A signal around the store leaves the image either as it was or wholly
// stored. And the hold-off that makes that so, in a child process of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "faultkit.h"
#include "platform/console/exitsteps.h"
#include "platform/console/text.h"

namespace {

using namespace faultkit;

const std::string BlockName = "ctrl-key-block";  // what the Ctrl-key block's memory is called

// The links of a process's open descriptors.
std::vector<std::string> OpenFiles(pid_t pid) {
  std::vector<std::string> links;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code linkError;
    fs::path target = fs::read_symlink(e.path(), linkError);
    if (!linkError) links.push_back(target.string());
  }
  return links;
}

bool HoldsBlock(pid_t pid) {
  for (const std::string& link : OpenFiles(pid))
    if (link.find(BlockName) != std::string::npos) return true;
  return false;
}

std::string Command(pid_t pid) {
  std::string comm = ReadText("/proc/" + std::to_string(pid) + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

timespec ModificationTime(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

// An mtime long past, so that any write shows even within the same second.
void SetOldTime(const fs::path& path) {
  timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct SignalRun {
  Scratch s;
  Pane pane{s.Dir()};
  fs::path node = s / "node";

  SignalRun() { fs::create_directory(node); }
  fs::path Image() const { return node / "VRKNODE1.IMG"; }

  Bytes MakeImage(const std::string& options = "") {
    EXPECT_EQ(Shell(Bin("kobrax-mkimage") + " '" + Image().string() + "' " + options + " >/dev/null"), 0);
    SetOldTime(Image());
    return ReadFile(Image());
  }
  // The shell stays, so that it can take the modes after the program and its status,
  // and then the pane, so that the screen and the cursor the program left can be seen.
  bool Start() {
    return pane.Start("stty -g > ../stty.before\necho $$ > ../shell.pid\n" + Bin("confnodo") +
                          "\necho $? > ../status.new\nstty -g > ../stty.after\nmv ../status.new ../status\n"
                          "exec sleep 600\n",
                      node);
  }
  pid_t Program() const {
    pid_t shell = static_cast<pid_t>(std::atoi(ReadText(s / "shell.pid").c_str()));
    pid_t child = 0;
    WaitUntil([&] { return (child = ChildOf(shell)) != 0 && Command(child) == "confnodo"; },
              std::chrono::seconds(5));
    return child;
  }
  std::optional<int> Status() const {
    std::string text = ReadText(s / "status");
    if (text.empty()) return std::nullopt;
    return std::atoi(text.c_str());
  }
  bool Ended() const {
    return WaitUntil([&] { return Status().has_value(); }, std::chrono::seconds(10));
  }
  void ExpectTerminalRestored() const {
    std::string before = ReadText(s / "stty.before"), after = ReadText(s / "stty.after");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(after, before) << "the terminal modes were not restored";
  }
};

// Where the program waits when the signal comes.
enum class Place { IdentityField, PortField, FinalQuestion, MessageBox, HelpPage, DumpNotice };

struct SignalCase {
  int signal;
  Place place;
};

std::string CaseName(const SignalCase& c) {
  const char* places[] = {"IdentityField", "PortField", "FinalQuestion", "MessageBox", "HelpPage", "DumpNotice"};
  const char* name = sigabbrev_np(c.signal);
  std::string shown = name != nullptr ? name : c.signal == SIGRTMIN ? "RTMIN" : c.signal == SIGRTMAX ? "RTMAX" : "RT" + std::to_string(c.signal);
  return shown + "At" + places[static_cast<int>(c.place)];
}
std::string Name(const ::testing::TestParamInfo<SignalCase>& info) { return CaseName(info.param); }
void PrintTo(const SignalCase& c, std::ostream* out) { *out << CaseName(c); }

class ConfnodoSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ConfnodoSignal, EndsRestoringTheTerminalAndLeavesTheImage) {
  SignalRun run;
  const Bytes image = run.MakeImage(GetParam().place == Place::MessageBox ? "--kiss-port 1" : "");
  const timespec mtime = ModificationTime(run.Image());
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  switch (GetParam().place) {
    case Place::IdentityField:
      break;
    case Place::PortField:
      ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
      break;
    case Place::FinalQuestion:
      ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
      ASSERT_TRUE(run.pane.PressFor("F7", "F2=Aggiorna")) << run.pane.Screen();
      break;
    case Place::MessageBox:  // KISS on port 1 is refused in a box
      ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
      ASSERT_TRUE(run.pane.PressFor("F7", "Le porte in KISS")) << run.pane.Screen();
      break;
    case Place::HelpPage:  // the page reads the keyboard itself
      ASSERT_TRUE(run.pane.PressFor("'|'", "Aiuto non disponibile")) << run.pane.Screen();
      break;
    case Place::DumpNotice:  // the notice waits for a key without reading it
      ASSERT_TRUE(run.pane.PressFor("M-w", "Premi un tasto")) << run.pane.Screen();
      break;
  }
  pid_t pid = run.Program();
  ASSERT_NE(pid, 0) << "no program found under the pane's shell";
  // The block is memory that lives as long as a process holds it: this one, and no
  // child of it that would outlive it.
  EXPECT_TRUE(HoldsBlock(pid)) << "the Ctrl-key block is not where it is looked for";
  EXPECT_EQ(ChildOf(pid), 0) << "CONFNODO started a process that may keep the block";

  ASSERT_EQ(kill(pid, GetParam().signal), 0);
  ASSERT_TRUE(run.Ended()) << "CONFNODO did not end on the signal\n" << run.pane.Screen();
  EXPECT_EQ(run.Status(), 128 + GetParam().signal);
  EXPECT_FALSE(ProcessAlive(pid));
  run.ExpectTerminalRestored();
  EXPECT_FALSE(run.pane.AlternateScreen()) << "left on the alternate screen";
  EXPECT_EQ(Output(run.pane.Tmux("display-message -p -t kobrax '#{cursor_flag}' 2>/dev/null")), "1\n")
      << "the cursor left hidden";
  EXPECT_EQ(ReadFile(run.Image()), image);
  timespec now = ModificationTime(run.Image());
  EXPECT_EQ(now.tv_sec, mtime.tv_sec) << "the image was written";
  EXPECT_TRUE(KeptFiles(run.node).empty()) << "values kept with nothing typed";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ConfnodoSignal,
    ::testing::Values(SignalCase{SIGTERM, Place::IdentityField}, SignalCase{SIGHUP, Place::IdentityField},
                      SignalCase{SIGINT, Place::IdentityField}, SignalCase{SIGTERM, Place::PortField},
                      SignalCase{SIGINT, Place::FinalQuestion}, SignalCase{SIGHUP, Place::FinalQuestion},
                      SignalCase{SIGTERM, Place::MessageBox}, SignalCase{SIGQUIT, Place::PortField},
                      SignalCase{SIGTERM, Place::HelpPage}, SignalCase{SIGINT, Place::HelpPage},
                      SignalCase{SIGTERM, Place::DumpNotice}, SignalCase{SIGHUP, Place::DumpNotice}),
    Name);

// Every other signal whose default action ends a program, sent by another process:
// the same end as SIGTERM's (the core-dumping ones included, since no fault of the
// program raised them).
INSTANTIATE_TEST_SUITE_P(
    OtherEndingSignals, ConfnodoSignal,
    ::testing::Values(SignalCase{SIGUSR1, Place::IdentityField}, SignalCase{SIGUSR2, Place::IdentityField},
                      SignalCase{SIGALRM, Place::IdentityField}, SignalCase{SIGVTALRM, Place::IdentityField},
                      SignalCase{SIGPROF, Place::IdentityField}, SignalCase{SIGXCPU, Place::IdentityField},
                      SignalCase{SIGXFSZ, Place::IdentityField}, SignalCase{SIGPIPE, Place::IdentityField},
                      SignalCase{SIGIO, Place::IdentityField}, SignalCase{SIGPWR, Place::IdentityField},
                      SignalCase{SIGSTKFLT, Place::IdentityField}, SignalCase{SIGSYS, Place::IdentityField},
                      SignalCase{SIGTRAP, Place::IdentityField}, SignalCase{SIGABRT, Place::IdentityField},
                      SignalCase{SIGSEGV, Place::IdentityField}, SignalCase{SIGBUS, Place::IdentityField},
                      SignalCase{SIGFPE, Place::IdentityField}, SignalCase{SIGILL, Place::IdentityField},
                      SignalCase{SIGRTMIN, Place::IdentityField}, SignalCase{SIGRTMAX, Place::IdentityField},
                      SignalCase{SIGUSR1, Place::MessageBox}, SignalCase{SIGALRM, Place::HelpPage},
                      SignalCase{SIGXCPU, Place::FinalQuestion}, SignalCase{SIGUSR2, Place::DumpNotice},
                      SignalCase{SIGXFSZ, Place::PortField}),
    Name);

// The terminal goes away under the program (its tmux session is killed): it ends
// instead of waiting on a terminal that is gone, and writes nothing.
TEST(ConfnodoHangUp, EndsWhenTheTerminalGoesAway) {
  SignalRun run;
  const Bytes image = run.MakeImage();
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
  pid_t pid = run.Program();
  ASSERT_NE(pid, 0);
  run.pane.KillSession();
  EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(pid); }, std::chrono::seconds(10)))
      << "CONFNODO still runs without its terminal";
  if (ProcessAlive(pid)) kill(pid, SIGKILL);
  EXPECT_EQ(ReadFile(run.Image()), image);
  EXPECT_TRUE(KeptFiles(run.node).empty()) << "values kept with nothing typed";
}

// The window shrinks below 80x25 and grows back while a form waits, and a signal
// comes while it is small: the program goes on after the resize and still ends
// cleanly on the signal.
TEST(ConfnodoResize, ShrinkingAndGrowingTheWindowKeepsTheFormAndTheImage) {
  SignalRun run;
  const Bytes image = run.MakeImage();
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
  Shell(run.pane.Tmux("resize-window -t kobrax -x 40 -y 10"));
  EXPECT_TRUE(run.pane.WaitFor("troppo piccolo")) << run.pane.Screen();
  for (const char* size : {"-x 10 -y 3", "-x 80 -y 25", "-x 1 -y 1", "-x 80 -y 25"})
    Shell(run.pane.Tmux(std::string("resize-window -t kobrax ") + size));
  EXPECT_TRUE(run.pane.WaitFor("Porta 1")) << "the grid is not shown again\n" << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "F2=Aggiorna")) << run.pane.Screen();
  Shell(run.pane.Tmux("resize-window -t kobrax -x 30 -y 8"));
  EXPECT_TRUE(run.pane.WaitFor("troppo")) << run.pane.Screen();
  pid_t pid = run.Program();
  ASSERT_NE(pid, 0);
  EXPECT_TRUE(ProcessAlive(pid));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(run.Ended()) << run.pane.Screen();
  EXPECT_EQ(run.Status(), 128 + SIGTERM);
  run.ExpectTerminalRestored();
  EXPECT_EQ(ReadFile(run.Image()), image);
}

// Stopped from outside and continued: whoever had the terminal meanwhile (the shell)
// put its own modes back and wrote over the form. On the continue CONFNODO takes its
// modes again and draws the whole screen as it was, and goes on taking keys.
struct StopCase {
  const char* name;
  int stop;         // SIGSTOP, which cannot be caught, or SIGTSTP
  bool jobControl;  // an interactive shell that resumes the job itself (fg)
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class ConfnodoStopped : public ::testing::TestWithParam<StopCase> {};

char ProcessState(pid_t pid) {
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

TEST_P(ConfnodoStopped, ContinuesWithItsModesAndTheWholeScreen) {
  const StopCase& c = GetParam();
  SignalRun run;
  const Bytes image = run.MakeImage();
  // The shell goes on with the rest of a line when a job of it stops: the status is
  // asked for on a line of its own.
  const std::string afterwards = "echo $? > ../status.new; stty -g > ../stty.after; mv ../status.new ../status";
  if (c.jobControl) {
    ASSERT_TRUE(run.pane.Start("PS1='$ ' exec bash --norc --noprofile -i", run.node));
    ASSERT_TRUE(run.pane.WaitFor("$")) << run.pane.Screen();
    // Typed as it stands (the program's path in quotes of its own, for the shell typed to).
    run.pane.Keys("-l \"stty -g > ../stty.before; echo \\$\\$ > ../shell.pid; " + Bin("confnodo") + "\"");
    run.pane.Keys("Enter");
  } else {
    ASSERT_TRUE(run.Start());
  }
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.Press("-l zq", [&] { return run.pane.Shows("ZQ"); })) << run.pane.Screen();
  std::string tty = Output(run.pane.Tmux("display-message -p -t kobrax '#{pane_tty}'"));
  tty.erase(tty.find_last_not_of('\n') + 1);
  auto modes = [&] { return Output("stty -F " + tty + " -g 2>/dev/null"); };
  auto cursor = [&] {
    return Output(run.pane.Tmux("display-message -p -t kobrax '#{cursor_x},#{cursor_y},#{cursor_flag}'"));
  };
  const std::string screen = run.pane.Screen(), where = cursor(), programModes = modes();
  ASSERT_NE(programModes, ReadText(run.s / "stty.before"));
  pid_t pid = run.Program();
  ASSERT_NE(pid, 0);

  ASSERT_EQ(kill(pid, c.stop), 0);
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == 'T'; }, std::chrono::seconds(5)));
  if (c.jobControl) {
    EXPECT_TRUE(run.pane.WaitFor("Stopped")) << run.pane.Screen();
  } else {  // what such a shell does, done by hand
    Shell("stty -F " + tty + " " + ReadText(run.s / "stty.before"));
    Shell("printf '\\r\\n[1]+  Stopped\\r\\n$ ' > " + tty);
    EXPECT_TRUE(run.pane.WaitFor("Stopped")) << run.pane.Screen();
  }
  EXPECT_TRUE(WaitUntil([&] { return modes() != programModes; }, std::chrono::seconds(5)))
      << "the shell's modes never came back while the program was stopped";

  if (c.jobControl) {
    run.pane.Keys("fg Enter");
  } else {
    ASSERT_EQ(kill(pid, SIGCONT), 0);
  }
  EXPECT_TRUE(WaitUntil([&] { return modes() == programModes; }, std::chrono::seconds(10)))
      << "the program's modes are not back: " << modes();
  EXPECT_TRUE(WaitUntil([&] { return run.pane.Screen() == screen; }, std::chrono::seconds(10)))
      << "the screen is not drawn again as it was\n" << run.pane.Screen();
  EXPECT_EQ(cursor(), where);

  ASSERT_TRUE(run.pane.PressFor("w", "ZQW")) << run.pane.Screen();
  EXPECT_TRUE(ProcessAlive(pid));
  ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "F2=Aggiorna")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.Press("F8", [&] { return !ProcessAlive(pid); })) << run.pane.Screen();
  if (c.jobControl) {
    run.pane.Keys("-l '" + afterwards + "'");
    run.pane.Keys("Enter");
  }
  ASSERT_TRUE(run.Ended()) << run.pane.Screen();
  EXPECT_EQ(run.Status(), 0);
  run.ExpectTerminalRestored();
  EXPECT_EQ(ReadFile(run.Image()), image);
}

INSTANTIATE_TEST_SUITE_P(StopAndContinue, ConfnodoStopped,
                         ::testing::Values(StopCase{"KillCont", SIGSTOP, false}, StopCase{"ShellFg", SIGSTOP, true},
                                           StopCase{"TstpShellFg", SIGTSTP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal sent right after the F2 that confirms, over many runs at different
// moments: the image is either the untouched one or the wholly stored one.
TEST(ConfnodoSignalAroundStore, ImageIsUntouchedOrWhollyStored) {
  // The wholly stored image: a confirmed run with no signal. A flag byte of 5 loads
  // as "SI" and is stored as 1, so that a store shows without typing anything.
  auto makeImage = [](SignalRun& run) {
    Bytes image = run.MakeImage();
    image[64992 + 15] = 5;  // IgnoreDcd of port 1
    WriteFile(run.Image(), image);
    SetOldTime(run.Image());
    return image;
  };
  Bytes original, stored;
  {
    SignalRun run;
    original = makeImage(run);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
    ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
    ASSERT_TRUE(run.pane.PressFor("F7", "F2=Aggiorna")) << run.pane.Screen();
    ASSERT_TRUE(run.pane.Press("F2", [&] { return run.Status().has_value(); }));
    EXPECT_EQ(run.Status(), 0);
    stored = ReadFile(run.Image());
    ASSERT_NE(stored, original) << "the flag was not stored as 1";
  }
  // The signal is sent from a second thread while F2 is on its way, at moments that
  // spread from before the key arrives to after the store.
  int untouched = 0, whole = 0;
  std::vector<int> delaysUs;
  for (int d = 0; d <= 8000; d += 400) delaysUs.push_back(d);
  for (int delay : delaysUs) {
    SCOPED_TRACE("signal " + std::to_string(delay) + " us after F2 was sent");
    SignalRun run;
    makeImage(run);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
    ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
    ASSERT_TRUE(run.pane.PressFor("F7", "F2=Aggiorna")) << run.pane.Screen();
    pid_t pid = run.Program();
    ASSERT_NE(pid, 0);
    std::thread signaller([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      kill(pid, SIGTERM);
    });
    run.pane.Keys("F2");
    signaller.join();
    ASSERT_TRUE(run.Ended()) << run.pane.Screen();
    Bytes after = ReadFile(run.Image());
    if (after == original) {
      ++untouched;
      EXPECT_EQ(run.Status(), 128 + SIGTERM);
    } else {
      ++whole;
      EXPECT_EQ(after, stored) << "the image is half stored";
      EXPECT_TRUE(run.Status() == 0 || run.Status() == 128 + SIGTERM) << *run.Status();
    }
    run.ExpectTerminalRestored();
  }
  // Which of the two a run gives depends on the moment; both are sound.
  EXPECT_EQ(untouched + whole, static_cast<int>(delaysUs.size()));
  std::printf("signal around the store: %d untouched, %d wholly stored\n", untouched, whole);
}

// --- The hold-off itself, in a child process ---------------------------------------

// A signal that comes while the store runs is held until the store is whole; then
// the program ends through its exit steps with 128 + the signal.
TEST(SignalHoldOffInChild, SignalDuringTheGuardWaitsForItsEnd) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGXFSZ, SIGPIPE, SIGRTMIN}) {
    SCOPED_TRACE(sig);
    ChildResult r = InChild([sig] {
      InstallEndingSignalHandlers();
      AddExitStep(StepSaysEnd);
      {
        SignalHoldOff guard;
        Say("[first half]");
        kill(getpid(), sig);
        if (PendingEndingSignal() != 0) Say("[seen while held]");
        Say("[second half]");
      }
      Say("[after the guard]");
    });
    EXPECT_EQ(r.said, "[first half][second half][exit step]");
    EXPECT_EQ(r.status, 128 + sig);
  }
}

// A fault of the program itself cannot wait for the next look: the exit steps run in
// the handler, and the signal then ends the program as it would have (no core file
// here: the limit is 0). A step that meets a fault in turn cannot make it hang.
void NoCoreFile() {
  struct rlimit none {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

TEST(SignalHoldOffInChild, AFaultOfTheProgramRunsTheExitStepsAndEndsByItsSignal) {
  struct Fault {
    const char* what;
    void (*raise)();
    int signal;
  };
  for (const Fault& f : {Fault{"bad access", [] { *static_cast<volatile int*>(nullptr) = 1; }, SIGSEGV},
                         Fault{"abort", [] { std::abort(); }, SIGABRT},
                         Fault{"raised by itself", [] { raise(SIGBUS); }, SIGBUS}}) {
    SCOPED_TRACE(f.what);
    ChildResult r = InChild([&f] {
      NoCoreFile();
      InstallEndingSignalHandlers();
      AddExitStep(StepSaysEnd);
      SignalHoldOff guard;  // never holds a fault back
      f.raise();
      Say("[went on]");
    });
    EXPECT_EQ(r.said, "[exit step]");
    EXPECT_EQ(r.status, 128 + f.signal);
  }
  ChildResult r = InChild([] {
    NoCoreFile();
    InstallEndingSignalHandlers();
    AddExitStep([] { *static_cast<volatile int*>(nullptr) = 1; });
    AddExitStep(StepSaysEnd);
    std::abort();
  });
  EXPECT_EQ(r.said, "[exit step]");
  EXPECT_EQ(r.status, 128 + SIGSEGV);
}

// The same signal sent by another process is only noted, as any ending signal is.
TEST(SignalHoldOffInChild, AFaultSignalFromAnotherProcessIsNoted) {
  ChildResult r = InChild([] {
    InstallEndingSignalHandlers();
    AddExitStep(StepSaysEnd);
    pid_t self = getpid();
    if (fork() == 0) {
      kill(self, SIGSEGV);
      _exit(0);
    }
    while (PendingEndingSignal() == 0) usleep(1000);
    Say("[noted]");
    EndOnPendingSignal();
  });
  EXPECT_EQ(r.said, "[noted][exit step]");
  EXPECT_EQ(r.status, 128 + SIGSEGV);
}

// Nested guards: only the end of the outermost lets the signal in.
// Under a report guard a signal that a hold-off held lets what follows the hold-off
// run (the report of a store that landed), and ends the program when the guard ends;
// one noted outside every hold-off is left to the next look, as without the guard.
TEST(SignalHoldOffInChild, AReportGuardLetsTheReportOutFirst) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    ChildResult r = InChild([sig] {
      InstallEndingSignalHandlers();
      AddExitStep(StepSaysEnd);
      {
        EndAfterReport report;
        {
          SignalHoldOff store;
          kill(getpid(), sig);
        }
        Say("[report]");
      }
      Say("[after the guard]");
    });
    EXPECT_EQ(r.said, "[report][exit step]");
    EXPECT_EQ(r.status, 128 + sig);
  }
  ChildResult r = InChild([] {
    InstallEndingSignalHandlers();
    AddExitStep(StepSaysEnd);
    {
      EndAfterReport report;
      kill(getpid(), SIGTERM);
      Say("[report]");
    }
    Say("[after the guard]");
    EndOnPendingSignal();
    Say("[after the look]");
  });
  EXPECT_EQ(r.said, "[report][after the guard][exit step]");
  EXPECT_EQ(r.status, 128 + SIGTERM);
}

TEST(SignalHoldOffInChild, NestedGuardsHoldUntilTheOutermostEnds) {
  ChildResult r = InChild([] {
    InstallEndingSignalHandlers();
    AddExitStep(StepSaysEnd);
    {
      SignalHoldOff outer;
      {
        SignalHoldOff inner;
        kill(getpid(), SIGTERM);
      }
      Say("[between]");
    }
    Say("[after]");
  });
  EXPECT_EQ(r.said, "[between][exit step]");
  EXPECT_EQ(r.status, 128 + SIGTERM);
}

// With no guard the signal is only noted: the program goes on to its next wait,
// where it ends through its exit steps, each step once.
TEST(SignalHoldOffInChild, SignalWithoutGuardIsNotedAndEndsAtTheNextLook) {
  ChildResult r = InChild([] {
    InstallEndingSignalHandlers();
    AddExitStep(StepSaysEnd);
    kill(getpid(), SIGHUP);
    if (PendingEndingSignal() == SIGHUP) Say("[noted]");
    EndOnPendingSignal();
    Say("[went on]");
  });
  EXPECT_EQ(r.said, "[noted][exit step]");
  EXPECT_EQ(r.status, 128 + SIGHUP);
}

// The steps can tell an end that a signal asked for (and which) from any other, a
// fault's included; a line for the error log goes to a standard error that is no
// terminal, never to one (a terminal that hung up), and a write of it that fails
// leaves the status the signal's.
void StepSaysWhichEnd() {
  Say(EndingSignal() == 0 ? "[no signal's end]" : EndingSignal() == SIGTERM ? "[TERM's end]" : "[another end]");
  AddPartingErrorLine(ConsoleLine().Text("kept"));
}

TEST(SignalHoldOffInChild, StepsKnowTheEndingSignalAndTheErrorLogGetsItsLine) {
  Scratch s;
  const fs::path log = s / "stderr";
  ChildResult r = InChild([&] {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    InstallEndingSignalHandlers();
    AddExitStep(StepSaysWhichEnd);
    kill(getpid(), SIGTERM);
    EndOnPendingSignal();
  });
  EXPECT_EQ(r.said, "[TERM's end]");
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_EQ(ReadText(log), "kept\n");

  r = InChild([] {
    close(STDERR_FILENO);  // takes nothing
    InstallEndingSignalHandlers();
    AddExitStep(StepSaysWhichEnd);
    EndBySignal(SIGHUP);
  });
  EXPECT_EQ(r.said, "[another end]");
  EXPECT_EQ(r.status, 128 + SIGHUP);

  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string side = ptsname(terminal);
  r = InChild([&] {
    int fd = open(side.c_str(), O_WRONLY | O_NOCTTY);
    dup2(fd, STDERR_FILENO);
    InstallEndingSignalHandlers();
    AddExitStep(StepSaysWhichEnd);
    EndBySignal(SIGTERM);
  });
  EXPECT_EQ(r.said, "[TERM's end]");
  EXPECT_EQ(r.status, 128 + SIGTERM);
  fcntl(terminal, F_SETFL, O_NONBLOCK);
  char got[64];
  EXPECT_LE(read(terminal, got, sizeof got), 0) << "a line written to the terminal";
  close(terminal);

  r = InChild([&] {
    NoCoreFile();
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    InstallEndingSignalHandlers();
    AddExitStep(StepSaysWhichEnd);
    std::abort();
  });
  EXPECT_EQ(r.said, "[no signal's end]");
  EXPECT_EQ(r.status, 128 + SIGABRT);
}

// A guard with no signal costs nothing: the program goes on and no step runs early.
TEST(SignalHoldOffInChild, GuardWithoutSignalChangesNothing) {
  ChildResult r = InChild([] {
    InstallEndingSignalHandlers();
    AddExitStep(StepSaysEnd);
    { SignalHoldOff guard; }
    if (PendingEndingSignal() == 0) Say("[nothing pending]");
  });
  EXPECT_EQ(r.said, "[nothing pending][body returned]");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
