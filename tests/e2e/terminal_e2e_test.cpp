// The terminal backend on a real terminal: keyecho inside tmux at 80x25, each test
// with its own tmux server. Keys are sent one at a time and the screen is polled
// until their line shows, with a time limit, never slept on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "faultkit.h"
#include "e2e/localekit.h"
#include "paramname.h"

namespace fs = std::filesystem;

namespace {

const std::string KeyEcho = std::string(KOBRAX_BIN_DIR) + "/keyecho";

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command; its standard output, the status in `status`.
std::string RunShell(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  int result = pclose(pipe);
  if (status != nullptr) *status = result;
  return output;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The codes on keyecho's line "key n: ...".
bool CodesOnLine(const std::string& screen, int n, std::string& codes) {
  std::string label = "key " + std::to_string(n) + ": ";
  for (const std::string& line : Lines(screen)) {
    std::size_t at = line.find(label);
    if (at == std::string::npos) continue;
    std::size_t from = at + label.size();
    std::size_t end = line.find("  ", from);
    codes = line.substr(from, end == std::string::npos ? std::string::npos : end - from);
    return true;
  }
  return false;
}

// keyecho in a tmux session of its own. The shell around it notes the terminal's
// modes before and after and keyecho's exit status, then keeps the pane open.
class KeyEchoSession {
 public:
  explicit KeyEchoSession(const std::string& environment = "", int columns = 80, int rows = 25) {
    static int sessions = 0;
    dir_ = fs::temp_directory_path() / ("kobrax-terminal-" + std::to_string(getpid()) + "-" + std::to_string(++sessions));
    fs::create_directories(dir_);
    std::string d = dir_.string();
    std::string script = "stty -g > " + Quote(d + "/before") + "; " + environment + " " + Quote(KeyEcho) +
                         "; echo $? > " + Quote(d + "/status.tmp") + "; stty -g > " + Quote(d + "/after") +
                         "; mv " + Quote(d + "/status.tmp") + " " + Quote(d + "/status") + "; exec sleep 600";
    Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
         Quote("exec sh -c " + Quote(script)));
  }
  ~KeyEchoSession() {
    Tmux("kill-server");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);  // the server's socket with it
  }

  std::string Tmux(const std::string& arguments, int* status = nullptr) const {
    // The pane's command runs under /bin/sh (tmux takes SHELL), whatever the caller's shell.
    return RunShell("LC_ALL=C.UTF-8 SHELL=/bin/sh tmux -u -f /dev/null -S " + Quote((dir_ / "tmux.sock").string()) + " " + arguments,
                    status);
  }
  std::string Screen() const { return Tmux("capture-pane -p -t 0"); }
  std::string ScreenWithAttributes() const { return Tmux("capture-pane -p -e -t 0"); }
  bool ScreenHas(const std::string& text) const { return Screen().find(text) != std::string::npos; }
  void Send(const std::string& key) const { Tmux("send-keys -t 0 " + key); }
  bool AlternateScreen() const { return Tmux("display -p -t 0 '#{alternate_on}'") == "1\n"; }
  // Every byte sent to the pane has been read by the program.
  bool InputTaken() const {
    std::string tty = Tmux("display -p -t 0 '#{pane_tty}'");
    if (!tty.empty()) tty.pop_back();
    return faultkit::InputReadFrom(tty);
  }

  bool Started() const {
    return WaitUntil([&] { return ScreenHas("Type x twice to leave."); });
  }
  bool Ended() const {
    return WaitUntil([&] { return fs::exists(dir_ / "status"); });
  }
  bool Running() const { return !fs::exists(dir_ / "status"); }
  std::string Status() const { return ReadText(dir_ / "status"); }
  std::string ModesBefore() const { return ReadText(dir_ / "before"); }
  std::string ModesAfter() const { return ReadText(dir_ / "after"); }

  // Sends a key and returns the codes keyecho shows on the next `lines` lines, joined
  // by " / " ("" when they did not all come).
  std::string CodesOf(const std::string& key, int lines = 1) {
    int first = keys_ + 1;
    keys_ += lines;
    Send(key);
    std::string result;
    WaitUntil([&] {
      std::string screen = Screen();
      result.clear();
      for (int n = first; n <= keys_; ++n) {
        std::string codes;
        if (!CodesOnLine(screen, n, codes)) {
          result.clear();
          return false;
        }
        result += (n == first ? "" : " / ") + codes;
      }
      return true;
    });
    return result;
  }

  // keyecho is the child of the pane's sh (exec'd by tmux's shell), checked by its name.
  pid_t ProgramPid() const {
    std::string shell = Tmux("display -p -t 0 '#{pane_pid}'");
    if (shell.empty()) return -1;
    pid_t child = faultkit::ChildOf(static_cast<pid_t>(std::stol(shell)));
    return child > 0 && ReadText("/proc/" + std::to_string(child) + "/comm") == "keyecho\n" ? child : -1;
  }

 private:
  fs::path dir_;
  int keys_ = 0;
};

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunShell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(KeyEcho)) << KeyEcho;
  }
};

struct KeyCase {
  const char* key;     // as tmux send-keys names it
  const char* codes;   // as keyecho shows them, " / " between its lines
};

TEST_F(TerminalEndToEnd, KeysArriveAsPcKeyCodes) {
  KeyEchoSession session;
  ASSERT_TRUE(session.Started()) << session.Screen();
  // A key typed with Ctrl: the press is taken first, the code at the next read.
  const KeyCase keys[] = {
      {"F1", "0 59"},         {"BTab", "0 15"},       {"Home", "0 71"},      {"M-w", "0 17"},
      {"C-a", "255 / 1"},     {"C-q", "255 / 17"},    {"F10", "0 68"},       {"End", "0 79"},
      {"PPage", "0 73"},      {"NPage", "0 81"},      {"IC", "0 82"},        {"DC", "0 83"},
      {"Up", "0 72"},         {"Down", "0 80"},       {"Left", "0 75"},      {"Right", "0 77"},
      {"M-5", "0 124"},       {"'|'", "124"},         {"Enter", "13"},       {"BSpace", "8"},
      {"C-s", "255 / 19"},    {"C-c", "255 / 3"},     {"C-z", "255 / 26"},   {"C-\\\\", "255 / 28"},
      {"Escape", "27"},       {"-l \u00e8", "138"},
  };
  for (const KeyCase& k : keys) {
    std::string expected = k.codes;
    int lines = 1;
    for (std::size_t at = expected.find(" / "); at != std::string::npos; at = expected.find(" / ", at + 1)) ++lines;
    EXPECT_EQ(session.CodesOf(k.key, lines), expected) << k.key;
  }
  // The program is still running: the signal characters were keys, not signals.
  EXPECT_TRUE(session.Running());
  EXPECT_TRUE(session.AlternateScreen());
}

TEST_F(TerminalEndToEnd, BoxCharactersShowAsTheirGlyphs) {
  KeyEchoSession session;
  ASSERT_TRUE(session.Started()) << session.Screen();
  std::vector<std::string> rows = Lines(session.Screen());
  ASSERT_GE(rows.size(), 25u);
  std::string top = "\u2554";
  std::string middle = "\u255F";
  std::string bottom = "\u255A";
  for (int i = 0; i < 78; ++i) {
    top += "\u2550";
    middle += "\u2500";
    bottom += "\u2550";
  }
  EXPECT_EQ(rows[0], top + "\u2557");
  EXPECT_EQ(rows[3], middle + "\u2562");
  EXPECT_EQ(rows[24], bottom + "\u255D");
  EXPECT_EQ(rows[10].substr(0, 3), "\u2551");
}

TEST_F(TerminalEndToEnd, SigtermRestoresTheTerminal) {
  KeyEchoSession session;
  ASSERT_TRUE(session.Started()) << session.Screen();
  ASSERT_TRUE(session.AlternateScreen());
  pid_t program = session.ProgramPid();
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  ASSERT_TRUE(session.Ended()) << session.Screen();
  EXPECT_EQ(session.Status(), "143\n");
  EXPECT_FALSE(session.ModesBefore().empty());
  EXPECT_EQ(session.ModesAfter(), session.ModesBefore());
  EXPECT_FALSE(session.AlternateScreen());
}

TEST_F(TerminalEndToEnd, OrderlyEndRestoresTheTerminal) {
  KeyEchoSession session;
  ASSERT_TRUE(session.Started()) << session.Screen();
  session.Send("x");
  session.Send("x");
  ASSERT_TRUE(session.Ended()) << session.Screen();
  EXPECT_EQ(session.Status(), "0\n");
  EXPECT_EQ(session.ModesAfter(), session.ModesBefore());
  EXPECT_FALSE(session.AlternateScreen());
}

TEST_F(TerminalEndToEnd, SmallTerminalShowsANoticeAndDropsTheKeysUntilItIsLargeEnough) {
  KeyEchoSession session("", 60, 20);
  ASSERT_TRUE(WaitUntil([&] { return session.ScreenHas("Terminale troppo piccolo"); })) << session.Screen();
  // Keys typed while the program cannot be seen never reach it, not even later.
  for (const char* key : {"F2", "a", "C-a", "Enter"}) {
    session.Send(key);
    ASSERT_TRUE(session.InputTaken()) << key;
  }
  session.Tmux("resize-window -t 0 -x 80 -y 25");
  ASSERT_TRUE(session.Started()) << session.Screen();
  EXPECT_EQ(session.CodesOf("c"), "99");
  EXPECT_FALSE(session.ScreenHas("key 2:")) << session.Screen();
  EXPECT_FALSE(session.ScreenHas("troppo piccolo"));
  EXPECT_TRUE(session.Running());
}

// Where the program ends with the fatal screen error, its line is on the terminal's
// normal screen afterwards, with or without an alternate screen.
TEST_F(TerminalEndToEnd, FatalScreenErrorLineStaysAfterTheEnd) {
  for (const char* term : {"screen", "linux", "vt100"}) {
    SCOPED_TRACE(term);
    KeyEchoSession session(std::string("TERM=") + term);
    ASSERT_TRUE(session.Started()) << session.Screen();
    session.Send("f");
    ASSERT_TRUE(session.Ended()) << session.Screen();
    EXPECT_EQ(session.Status(), "0\n");
    EXPECT_EQ(session.ModesAfter(), session.ModesBefore());
    EXPECT_FALSE(session.AlternateScreen());
    std::vector<std::string> rows = Lines(session.Screen());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "Errore database bloccante n.102") << session.Screen();
  }
}

TEST_F(TerminalEndToEnd, WithoutATerminalTheProgramSaysWhyAndEnds) {
  int status = -1;
  std::string output = RunShell("sh -c " + Quote(Quote(KeyEcho) + " < /dev/null 2>&1"), &status);
  EXPECT_EQ(output, "keyecho: standard input e standard output devono essere un terminale\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// A terminal description of the test's own that cannot place the cursor.
const char* const NoCursorEntry =
    "kobrax-nocup|a display that writes on and on,\n"
    "\tam, cols#80, lines#25,\n"
    "\tbel=^G, clear=\\E[H\\E[J, cr=\\r, cud1=\\n, ind=\\n, home=\\E[H, el=\\E[K,\n";

// Refused like an unknown type: one line that names the type and says why, status 1,
// the modes as they were and nothing else sent to the screen.
TEST_F(TerminalEndToEnd, TerminalsThatCannotDoTheJobAreRefused) {
  fs::path terminfo = fs::temp_directory_path() / ("kobrax-terminfo-" + std::to_string(getpid()));
  fs::create_directories(terminfo);
  std::ofstream(terminfo / "nocup.src") << NoCursorEntry;
  int compiled = -1;
  RunShell("tic -o " + Quote(terminfo.string()) + " " + Quote((terminfo / "nocup.src").string()), &compiled);
  ASSERT_EQ(compiled, 0) << "tic could not compile the entry";
  struct Case {
    std::string environment;
    std::string line;
  } cases[] = {
      {"TERM=no-such-terminal", "keyecho: il tipo di terminale \"no-such-terminal\" non \xC3\xA8 conosciuto"},
      {"TERM=dumb", "keyecho: il tipo di terminale \"dumb\" non sa posizionare il cursore"},
      {"TERMINFO=" + Quote(terminfo.string()) + " TERM=kobrax-nocup",
       "keyecho: il tipo di terminale \"kobrax-nocup\" non sa posizionare il cursore"},
      {"env -u TERM", "keyecho: nessun tipo di terminale: la variabile TERM \xC3\xA8 vuota o manca"},
      {"TERM=", "keyecho: nessun tipo di terminale: la variabile TERM \xC3\xA8 vuota o manca"},
      // A type from outside is shown as names are: its bytes cannot retitle the window.
      {"TERM=\"$(printf 'x\\033]2;PWNED\\007')\"", "keyecho: il tipo di terminale \"x\\x1B]2;PWNED\\x07\" non \xC3\xA8 conosciuto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    KeyEchoSession session(c.environment);
    ASSERT_TRUE(session.Ended()) << session.Screen();
    EXPECT_EQ(session.Status(), "1\n");
    std::vector<std::string> shown;
    for (const std::string& row : Lines(session.Screen()))
      if (!row.empty()) shown.push_back(row);
    EXPECT_EQ(shown, std::vector<std::string>{c.line}) << session.Screen();
    EXPECT_EQ(session.ModesAfter(), session.ModesBefore());
    EXPECT_FALSE(session.AlternateScreen());
    EXPECT_EQ(session.Tmux("display -p -t 0 '#{pane_title}'").find("PWNED"), std::string::npos);
  }
  std::error_code ignored;
  fs::remove_all(terminfo, ignored);
}

// The frame is white on blue: in the terminal's own colours (44), the 256-colour
// palette's fixed part (blue 19, white 231) or as RGB, by the description and the
// environment; reverse video without colours.
struct PaletteCase {
  const char* environment;
  const char* heading;
  const char* frame;      // in the frame's attributes as tmux gives them back
  const char* notFrame;
};

TEST_F(TerminalEndToEnd, ThePaletteFollowsTheDescriptionAndTheEnvironment) {
  const PaletteCase cases[] = {
      {"TERM=screen", "colour, colours 8, palette terminal", "44m", "48;5;"},
      {"TERM=screen-256color", "colour, colours 256, palette 256", "[38;5;231m\x1b[48;5;19m", "44m"},
      {"TERM=tmux-256color COLORTERM=truecolor", "colour, colours 16777216, palette rgb",
       "[38;2;255;255;255m\x1b[48;2;0;0;170m", "48;5;"},
      {"TERM=screen-256color KOBRAX_PALETTE=terminal", "colour, colours 256, palette terminal", "44m", "48;5;"},
      // A description of direct colour has only 0-7 as the terminal's own: bright by bold,
      // never the numbers 8-15 (as RGB, all but black).
      {"TERM=tmux-direct KOBRAX_PALETTE=terminal", "colour, colours 16777216, palette terminal", "44m", "38;2;"},
      {"TERM=screen-256color COLORTERM=truecolor NO_COLOR=1", "monochrome, colours 256, palette none", "7m",
       "44m"},
  };
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.environment);
    KeyEchoSession session(c.environment);
    ASSERT_TRUE(session.Started()) << session.Screen();
    EXPECT_TRUE(session.ScreenHas(c.heading)) << session.Screen();
    std::string top = Lines(session.ScreenWithAttributes()).at(0);
    EXPECT_NE(top.find(c.frame), std::string::npos) << top;
    EXPECT_EQ(top.find(c.notFrame), std::string::npos) << top;
  }
}

TEST_F(TerminalEndToEnd, NoColorGivesTheMonochromeMode) {
  KeyEchoSession colour("TERM=screen");
  KeyEchoSession mono("NO_COLOR=1");
  ASSERT_TRUE(colour.Started()) << colour.Screen();
  ASSERT_TRUE(mono.Started()) << mono.Screen();
  EXPECT_TRUE(colour.ScreenHas("colour, colours"));
  EXPECT_TRUE(mono.ScreenHas("monochrome, colours"));
  // The frame is white on blue in colour, reverse video without colours.
  EXPECT_NE(colour.ScreenWithAttributes().find("44m"), std::string::npos);
  EXPECT_EQ(mono.ScreenWithAttributes().find("44m"), std::string::npos);
  EXPECT_NE(mono.ScreenWithAttributes().find("7m"), std::string::npos);
}

// A terminal of the test's own on a pseudo-terminal: it sees every byte keyecho
// writes and answers the questions a terminal with the kitty keyboard protocol answers.
class FakeTerminal {
 public:
  // `variables`: NAME=VALUE added to keyecho's environment.
  explicit FakeTerminal(std::vector<std::string> variables = {}) : variables_(std::move(variables)) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("NO_COLOR");
      for (std::string& v : variables_) putenv(v.data());
      execl(KeyEcho.c_str(), KeyEcho.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~FakeTerminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool Running() const { return pid_ > 0; }

  // Waits until `text` was written after position `from`; its position, or npos.
  std::size_t WaitForOutput(const std::string& text, std::size_t from = 0) {
    std::size_t at = std::string::npos;
    WaitUntil([&] {
      Read(10);
      at = output_.find(text, from);
      return at != std::string::npos;
    });
    return at;
  }
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // The exit status, or -1 when the program did not end in time.
  int WaitForExit() {
    int status = -1;
    WaitUntil([&] {
      Read(10);
      if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
      exited_ = true;
      return true;
    });
    if (!exited_) return -1;
    while (Read(0)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t Pid() const { return pid_; }
  const std::string& Output() const { return output_; }
  // The program's side of the terminal, to see what it left unread.
  std::string ProgramSide() const { return ptsname(master_); }

 private:
  bool Read(int ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, ms) <= 0) return false;
    char buffer[4096];
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  std::vector<std::string> variables_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
};

// The bytes the program left unread on its side of the terminal, taken out of line
// mode so that bytes without an end of line count as there to read; -1: not told.
int LeftUnread(int programSide) {
  termios modes{};
  if (tcgetattr(programSide, &modes) != 0) return -1;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  if (tcsetattr(programSide, TCSANOW, &modes) != 0) return -1;
  int unread = -1;
  return ioctl(programSide, FIONREAD, &unread) == 0 ? unread : -1;
}

const std::string KittyQuery = "\x1b[?u\x1b[c";
const std::string KittyPush = "\x1b[>31u";
const std::string KittyPop = "\x1b[<u";
const std::string Attributes = "\x1b[?62;22c";
const std::string LeaveAlternateScreen = "\x1b[?1049l";

class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(KeyEcho)) << KeyEcho;
    ASSERT_TRUE(terminal.Running());
  }
  // Answers as a terminal with the protocol: flags 0 at first, the pushed ones after.
  void AnswerAsKitty() {
    std::size_t asked = terminal.WaitForOutput(KittyQuery);
    ASSERT_NE(asked, std::string::npos) << "no query";
    terminal.Type("\x1b[?0u" + Attributes);
    std::size_t pushed = terminal.WaitForOutput(KittyPush, asked);
    ASSERT_NE(pushed, std::string::npos) << "the flags were not pushed";
    ASSERT_NE(terminal.WaitForOutput(KittyQuery, pushed), std::string::npos) << "no second query";
    terminal.Type("\x1b[?31u" + Attributes);
    ASSERT_NE(terminal.WaitForOutput("kitty keys on"), std::string::npos);
  }

  FakeTerminal terminal;
};

TEST_F(PseudoTerminal, KittyKeyEventsArriveAsPcKeyCodesAndTheProtocolEndsWithTheProgram) {
  AnswerAsKitty();
  struct Typed {
    const char* bytes;
    std::vector<const char*> lines;
  };
  const Typed keys[] = {
      {"\x1b[57442;5u\x1b[97;5u\x1b[97;5:3u\x1b[57442;1:3u", {"key 1: 255", "key 2: 1"}},
      {"\x1b[119;3u\x1b[119;3:3u", {"key 3: 0 17"}},
      {"\x1b[P", {"key 4: 0 59"}},
      {"\x1b[57448;5u", {"key 5: 255"}},
      {"\x1b[57448;5:2u", {"key 6: 255"}},
      {"\x1b[57448;1:3u\x1b[97:65;2;65u", {"key 7: 65"}},
      {"\x1b[27u", {"key 8: 27"}},
  };
  for (const Typed& k : keys) {
    terminal.Type(k.bytes);
    for (const char* line : k.lines) {
      std::size_t at = terminal.WaitForOutput(line);
      ASSERT_NE(at, std::string::npos) << line;
      // The line ends there: no further code follows on it.
      std::string after = terminal.Output().substr(at + std::string(line).size(), 2);
      EXPECT_FALSE(after.size() == 2 && after[0] == ' ' && after[1] >= '0' && after[1] <= '9') << line;
    }
  }
  std::size_t before = terminal.Output().size();
  terminal.Type("\x1b[120u\x1b[120;1:3u\x1b[120u");
  EXPECT_EQ(terminal.WaitForExit(), 0);
  std::size_t popped = terminal.Output().find(KittyPop, before);
  ASSERT_NE(popped, std::string::npos);
  EXPECT_LT(popped, terminal.Output().find(LeaveAlternateScreen, before)) << "popped on the main screen";
}

TEST_F(PseudoTerminal, SigtermSwitchesTheKittyProtocolOff) {
  AnswerAsKitty();
  std::size_t before = terminal.Output().size();
  ASSERT_EQ(kill(terminal.Pid(), SIGTERM), 0);
  EXPECT_EQ(terminal.WaitForExit(), 128 + SIGTERM);
  EXPECT_NE(terminal.Output().find(KittyPop, before), std::string::npos);
}

TEST_F(PseudoTerminal, TerminalWithoutTheKittyProtocolAnswersOnlyTheAttributes) {
  ASSERT_NE(terminal.WaitForOutput(KittyQuery), std::string::npos);
  terminal.Type(Attributes);
  ASSERT_NE(terminal.WaitForOutput("kitty keys off"), std::string::npos);
  terminal.Type("\x01");
  EXPECT_NE(terminal.WaitForOutput("key 2: 1"), std::string::npos);
  EXPECT_NE(terminal.Output().find("key 1: 255"), std::string::npos);
  terminal.Type("xx");
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(terminal.Output().find("\x1b[>"), std::string::npos);
  EXPECT_EQ(terminal.Output().find(KittyPop), std::string::npos);
}

TEST_F(PseudoTerminal, EachBeepRingsTheBellOnce) {
  ASSERT_NE(terminal.WaitForOutput(KittyQuery), std::string::npos);
  terminal.Type(Attributes);
  ASSERT_NE(terminal.WaitForOutput("kitty keys off"), std::string::npos);
  std::size_t before = terminal.Output().size();
  terminal.Type("b");
  ASSERT_NE(terminal.WaitForOutput("key 1: 98", before), std::string::npos);
  terminal.Type("b");
  ASSERT_NE(terminal.WaitForOutput("key 2: 98", before), std::string::npos);
  terminal.Type("xx");
  EXPECT_EQ(terminal.WaitForExit(), 0);
  std::string output = terminal.Output().substr(before);
  std::size_t bells = 0;
  for (char c : output) bells += c == '\a' ? 1 : 0;
  EXPECT_EQ(bells, 2u) << "two beeps of two tones each";
  // The line of the key is on the screen before its beep sounds.
  EXPECT_LT(output.find("key 1: 98"), output.find('\a'));
}

TEST_F(PseudoTerminal, OnlyWhatChangedIsSent) {
  ASSERT_NE(terminal.WaitForOutput(KittyQuery), std::string::npos);
  terminal.Type(Attributes);
  ASSERT_NE(terminal.WaitForOutput("kitty keys off"), std::string::npos);
  terminal.Type("a");
  std::size_t first = terminal.WaitForOutput("key 1: 97");
  ASSERT_NE(first, std::string::npos);
  terminal.Type("c");
  std::size_t second = terminal.WaitForOutput("key 2: 99", first);
  ASSERT_NE(second, std::string::npos);
  // One new line of the log, not the 2,000 cells of the screen again.
  EXPECT_LT(second - first, 200u) << second - first;
  terminal.Type("xx");
  EXPECT_EQ(terminal.WaitForExit(), 0);
}

TEST_F(PseudoTerminal, TheFirstPictureWaitsForNoAnswerAndALaterOneStillCounts) {
  ASSERT_NE(terminal.WaitForOutput(KittyQuery), std::string::npos);
  // The whole first picture, the terminal silent all the while.
  ASSERT_NE(terminal.WaitForOutput("Type x twice to leave."), std::string::npos);
  ASSERT_NE(terminal.WaitForOutput("kitty keys off"), std::string::npos);
  std::size_t before = terminal.Output().size();
  AnswerAsKitty();
  EXPECT_EQ(terminal.Output().find("Key codes", before), std::string::npos) << "the picture was drawn again";
  // Ctrl+A under the protocol: the Ctrl key's own press, then the letter without it.
  terminal.Type("\x1b[57442;5u\x1b[97;5u\x1b[97;5:3u\x1b[57442;1:3u");
  EXPECT_NE(terminal.WaitForOutput("key 2: 1"), std::string::npos);
  EXPECT_NE(terminal.Output().find("key 1: 255"), std::string::npos);
  terminal.Type("\x1b[120u\x1b[120u");
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_NE(terminal.Output().find(KittyPop, before), std::string::npos);
}

TEST_F(PseudoTerminal, AnAnswerArrivingWhileKeysAreTypedTypesNothing) {
  ASSERT_NE(terminal.WaitForOutput(KittyQuery), std::string::npos);
  ASSERT_NE(terminal.WaitForOutput("kitty keys off"), std::string::npos);
  terminal.Type("a");
  ASSERT_NE(terminal.WaitForOutput("key 1: 97"), std::string::npos);
  terminal.Type("b" + Attributes + "c");
  ASSERT_NE(terminal.WaitForOutput("key 3: 99"), std::string::npos);
  EXPECT_NE(terminal.Output().find("key 2: 98"), std::string::npos);
  terminal.Type("xx");
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(terminal.Output().find("key 6:"), std::string::npos) << "the answer was typed";
  EXPECT_EQ(terminal.Output().find("\x1b[>"), std::string::npos);
}

// The key modes: keypad transmit (the entry's smkx, rmkx) and Meta as an Esc (mode
// 1036), asked about with the first question and put on where the terminal says it
// is off or says nothing.
const std::string KeypadOn = "\x1b[?1h\x1b=";
const std::string KeypadOff = "\x1b[?1l\x1b>";
const std::string FirstQuestion = "\x1b[?1036$p" + KittyQuery;
const std::string MetaOn = "\x1b[?1036h";
const std::string MetaOff = "\x1b[?1036l";

struct KeyModeCase {
  const char* name;
  std::string answer;  // to the question about Meta
  bool metaAsked;      // the mode is put on, and off at the end
  bool bySignal;       // SIGTERM ends the program, else two x
};
void PrintTo(const KeyModeCase& c, std::ostream* out) { *out << c.name; }

class KeyModes : public PseudoTerminal, public ::testing::WithParamInterface<KeyModeCase> {};

TEST_P(KeyModes, AreSwitchedOnAtTheStartAndGivenBackAtTheEnd) {
  const KeyModeCase& c = GetParam();
  std::size_t asked = terminal.WaitForOutput(FirstQuestion);
  ASSERT_NE(asked, std::string::npos) << "Meta not asked about";
  EXPECT_NE(terminal.Output().find(KeypadOn), std::string::npos);
  // The answer, then Alt+W as the terminal now sends it: the answer is taken when
  // the decoder meets it, before the key.
  terminal.Type(c.answer + Attributes + "\x1bw");
  ASSERT_NE(terminal.WaitForOutput("key 1: 0 17"), std::string::npos);
  EXPECT_EQ(terminal.Output().find(MetaOn, asked) != std::string::npos, c.metaAsked);
  // A stop gives the shell its modes while it lasts. This process group has no shell
  // to stop it for (the kernel drops the stop), so it goes on at once, with its modes.
  std::size_t beforeStop = terminal.Output().size();
  ASSERT_EQ(kill(terminal.Pid(), SIGTSTP), 0);
  ASSERT_NE(terminal.WaitForOutput(KeypadOff, beforeStop), std::string::npos);
  if (c.metaAsked) {  // (where it was left alone, the end's check finds no MetaOff anywhere)
    std::size_t metaGiven = terminal.WaitForOutput(MetaOff, beforeStop);
    ASSERT_NE(metaGiven, std::string::npos) << "the Meta mode not given back during the stop";
    EXPECT_NE(terminal.WaitForOutput(MetaOn, metaGiven), std::string::npos);
  }
  // ncurses drops the input on its way as it goes on, then takes its screen again:
  // a key typed after that is taken.
  std::size_t given = terminal.WaitForOutput(KeypadOff, beforeStop);
  ASSERT_NE(terminal.WaitForOutput("\x1b[?1049h", given), std::string::npos);
  terminal.Type("a");
  ASSERT_NE(terminal.WaitForOutput("key 2: 97"), std::string::npos);
  // After a stop the modes are sent again: the shell may have changed them.
  std::size_t continued = terminal.Output().size();
  ASSERT_EQ(kill(terminal.Pid(), SIGSTOP), 0);
  ASSERT_EQ(kill(terminal.Pid(), SIGCONT), 0);
  ASSERT_NE(terminal.WaitForOutput(KeypadOn, continued), std::string::npos);
  if (c.metaAsked) {
    EXPECT_NE(terminal.WaitForOutput(MetaOn, continued), std::string::npos);
  }

  std::size_t before = terminal.Output().size();
  if (c.bySignal) {
    ASSERT_EQ(kill(terminal.Pid(), SIGTERM), 0);
    EXPECT_EQ(terminal.WaitForExit(), 128 + SIGTERM);
  } else {
    terminal.Type("xx");
    EXPECT_EQ(terminal.WaitForExit(), 0);
  }
  std::string end = terminal.Output().substr(before);
  EXPECT_NE(end.find(KeypadOff), std::string::npos);
  EXPECT_EQ(end.find(MetaOff) != std::string::npos, c.metaAsked);
  EXPECT_EQ(terminal.Output().find(MetaOff) != std::string::npos, c.metaAsked) << "never off where it was on";
}

const KeyModeCase KeyModeCases[] = {
    {"MetaOff", "\x1b[?1036;2$y", true, false},
    {"MetaOffEndedBySignal", "\x1b[?1036;2$y", true, true},
    {"MetaOnAlready", "\x1b[?1036;1$y", false, false},
    {"MetaFixedOn", "\x1b[?1036;3$y", false, true},
    {"ModeUnknownToTheTerminal", "\x1b[?1036;0$y", false, false},
    {"NoAnswerAboutTheMode", "", true, false},
    {"NoAnswerEndedBySignal", "", true, true},
};
INSTANTIATE_TEST_SUITE_P(Answers, KeyModes, ::testing::ValuesIn(KeyModeCases),
                         testnames::PrintedName());

// The kitty protocol reports Alt itself: the Meta mode is left as it is.
TEST_F(PseudoTerminal, UnderTheKittyProtocolMetaIsLeftAlone) {
  AnswerAsKitty();
  terminal.Type("xx");
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(terminal.Output().find(MetaOn), std::string::npos);
  EXPECT_EQ(terminal.Output().find(MetaOff), std::string::npos);
  EXPECT_NE(terminal.Output().find(KeypadOn), std::string::npos);
}

// Where the program ends before any answer came, nothing was changed and nothing is given back.
TEST_F(PseudoTerminal, EndBeforeTheAnswerLeavesMetaAlone) {
  ASSERT_NE(terminal.WaitForOutput(FirstQuestion), std::string::npos);
  ASSERT_EQ(kill(terminal.Pid(), SIGTERM), 0);
  EXPECT_EQ(terminal.WaitForExit(), 128 + SIGTERM);
  EXPECT_EQ(terminal.Output().find("\x1b[?1036h"), std::string::npos);
  EXPECT_EQ(terminal.Output().find(MetaOff), std::string::npos);
  EXPECT_NE(terminal.Output().find(KeypadOff), std::string::npos);
}

// An answer still on its way when a signal ends the program is waited for as at any
// other end (at most 1 s after the question), so that it is not left for the shell
// to take as typed keys; it used to be left when a signal came first.
TEST_F(PseudoTerminal, AnAnswerOnItsWayWhenASignalEndsTheProgramIsNotLeftForTheShell) {
  const int programSide = open(terminal.ProgramSide().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(programSide, 0);
  ASSERT_NE(terminal.WaitForOutput(FirstQuestion), std::string::npos);
  ASSERT_EQ(kill(terminal.Pid(), SIGTERM), 0);
  // The answer a moment after the signal, as over a slow link.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  terminal.Type(Attributes);
  EXPECT_EQ(terminal.WaitForExit(), 128 + SIGTERM);
  EXPECT_EQ(LeftUnread(programSide), 0) << "the answer was left in the terminal's input";
  close(programSide);
}

// Over a slow link the answer came 250 to 400 ms after the question, when a program
// ended at once had stopped waiting: it is waited for up to 1 s after the question.
TEST(LateAnswer, AfterTheEndIsNotLeftForTheShell) {
  ASSERT_TRUE(fs::exists(KeyEcho)) << KeyEcho;
  for (int late : {350, 800}) {
    FakeTerminal terminal;
    const int programSide = open(terminal.ProgramSide().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(programSide, 0);
    ASSERT_NE(terminal.WaitForOutput(FirstQuestion), std::string::npos);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(terminal.Pid(), SIGTERM), 0);
    std::this_thread::sleep_until(asked + std::chrono::milliseconds(late));
    terminal.Type("\x1b[?1036;2$y" + Attributes);
    EXPECT_EQ(terminal.WaitForExit(), 128 + SIGTERM);
    EXPECT_EQ(LeftUnread(programSide), 0) << "the answer came " << late << " ms after the question: left for the shell";
    close(programSide);
  }
}

TEST_F(PseudoTerminal, TerminalThatNeverAnswersIsNotWaitedForLong) {
  ASSERT_NE(terminal.WaitForOutput(KittyQuery), std::string::npos);
  // Keys typed while the terminal keeps silent are not lost.
  terminal.Type("\x1bOQ");
  ASSERT_NE(terminal.WaitForOutput("kitty keys off"), std::string::npos);
  EXPECT_NE(terminal.WaitForOutput("key 1: 0 60"), std::string::npos);
  terminal.Type("xx");
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(terminal.Output().find("\x1b[>"), std::string::npos);
}

// Keys typed before the terminal answered: an Esc waits for the answer or for a byte
// no answer goes on with, and a letter typed a moment after it is a letter, not Alt
// with it; a paste at that moment comes whole and in order; an Esc alone just before
// the answer is the Esc key as soon as the answer comes.
TEST_F(PseudoTerminal, KeysTypedBeforeTheAnswerAreTheKeysTyped) {
  ASSERT_NE(terminal.WaitForOutput(FirstQuestion), std::string::npos);
  terminal.Type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  terminal.Type("w1234");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  terminal.Type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  terminal.Type("\x1b[?1036;2$y" + Attributes);
  ASSERT_NE(terminal.WaitForOutput("kitty keys off"), std::string::npos);
  const char* keys[] = {"27", "119", "49", "50", "51", "52", "27"};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    const std::string line = "key " + std::to_string(i + 1) + ": " + keys[i];
    EXPECT_NE(terminal.WaitForOutput(line), std::string::npos) << line;
  }
  terminal.Type("xx");
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(terminal.Output().find("key 10:"), std::string::npos) << "the answer was typed";
}

// ÷ (Alt+W with Meta as the eighth bit, as an outer xterm sends it through tmux or
// screen, which answer no question about the mode) is Alt+W until the terminal says
// Meta comes as an Esc; then, and with KOBRAX_EIGHTBIT_META=off, the character.
struct EightBitCase {
  const char* name;
  std::string answer;     // to the question about Meta
  const char* variable;   // in keyecho's environment
  const char* divisionSign;  // the codes ÷ gives
};
void PrintTo(const EightBitCase& c, std::ostream* out) { *out << c.name; }

class EightBitMeta : public ::testing::TestWithParam<EightBitCase> {};

TEST_P(EightBitMeta, DivisionSignIsAltWUntilMetaIsKnownAsEsc) {
  ASSERT_TRUE(fs::exists(KeyEcho)) << KeyEcho;
  const EightBitCase& c = GetParam();
  FakeTerminal terminal(c.variable != nullptr ? std::vector<std::string>{c.variable} : std::vector<std::string>{});
  ASSERT_NE(terminal.WaitForOutput(FirstQuestion), std::string::npos);
  terminal.Type(c.answer + Attributes);
  ASSERT_NE(terminal.WaitForOutput("kitty keys off"), std::string::npos);
  terminal.Type("\xc3\xb7\xc3\xa8");
  EXPECT_NE(terminal.WaitForOutput(std::string("key 1: ") + c.divisionSign), std::string::npos);
  EXPECT_NE(terminal.WaitForOutput("key 2: 138"), std::string::npos) << "è is typed as it is";
  terminal.Type("xx");
  EXPECT_EQ(terminal.WaitForExit(), 0);
}

const EightBitCase EightBitCases[] = {
    {"NoAnswerAboutTheMode", "", nullptr, "0 17"},
    {"ModeUnknownToTheTerminal", "\x1b[?1036;0$y", nullptr, "0 17"},
    {"ModeFixedOff", "\x1b[?1036;4$y", nullptr, "0 17"},
    {"MetaOffAndPutOn", "\x1b[?1036;2$y", nullptr, "246"},
    {"MetaOnAlready", "\x1b[?1036;1$y", nullptr, "246"},
    {"NoAnswerButTurnedOff", "", "KOBRAX_EIGHTBIT_META=off", "246"},
};
INSTANTIATE_TEST_SUITE_P(Answers, EightBitMeta, ::testing::ValuesIn(EightBitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under a locale of ISO-8859-1 or -15 (made for the test with localedef, into a
// directory of its own) the terminal sends one byte a character: è à ù are their code
// page 437 codes, the euro sign (which the code page lacks) types nothing, and ÷ is
// Alt+W as from a terminal that sends Meta as the eighth bit.
struct LocaleCase {
  const char* name;
  const char* charmap;
  std::string typed;
  std::vector<std::string> keys;
};
void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }

class TypedInTheLocalesSet : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(TypedInTheLocalesSet, AreTheCodePageCodes) {
  ASSERT_TRUE(fs::exists(KeyEcho)) << KeyEcho;
  const LocaleCase& c = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("kobrax-locale-" + std::to_string(getpid()) + "-" + c.charmap);
  const std::string locale = std::string("it_IT.") + c.charmap;
  const std::string why = localekit::MakeLocale(dir, "it_IT", c.charmap, locale);
  if (!why.empty()) GTEST_SKIP() << why;
  {
    FakeTerminal terminal({"LOCPATH=" + dir.string(), "LC_ALL=" + locale});
    ASSERT_NE(terminal.WaitForOutput(FirstQuestion), std::string::npos);
    terminal.Type(Attributes);  // no word about the Meta mode
    ASSERT_NE(terminal.WaitForOutput("kitty keys off"), std::string::npos);
    terminal.Type(c.typed);
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      const std::string line = "key " + std::to_string(i + 1) + ": " + c.keys[i];
      EXPECT_NE(terminal.WaitForOutput(line), std::string::npos) << line;
    }
    terminal.Type("xx");
    EXPECT_EQ(terminal.WaitForExit(), 0);
    EXPECT_EQ(terminal.Output().find("key " + std::to_string(c.keys.size() + 3) + ":"), std::string::npos);
  }
  fs::remove_all(dir);
}

const LocaleCase LocaleCases[] = {
    {"Latin1", "ISO-8859-1", "\xe8\xe0\xf9\xa4z\xf7", {"138", "133", "151", "122", "0 17"}},
    {"Latin9", "ISO-8859-15", "\xe8\xa4z\xf7", {"138", "122", "0 17"}},
};
INSTANTIATE_TEST_SUITE_P(Locales, TypedInTheLocalesSet, ::testing::ValuesIn(LocaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The answers split at every point, the rest late as over a congested link (30 ms,
// and 500 ms, more than a sequence is given): no part of them is typed, and the key
// after them is. All the splits of one case run at once, each on its own terminal.
struct SplitAnswerCase {
  const char* name;
  std::string answer;
  int delayMs;
  std::string second;  // the answer to the question that follows the first one, if any
};
void PrintTo(const SplitAnswerCase& c, std::ostream* out) { *out << c.name; }

class SplitAnswers : public ::testing::TestWithParam<SplitAnswerCase> {};

TEST_P(SplitAnswers, AreNeverTyped) {
  ASSERT_TRUE(fs::exists(KeyEcho)) << KeyEcho;
  const SplitAnswerCase& c = GetParam();
  std::vector<std::unique_ptr<FakeTerminal>> terminals;
  for (std::size_t at = 1; at < c.answer.size(); ++at) terminals.push_back(std::make_unique<FakeTerminal>());
  for (auto& t : terminals) ASSERT_NE(t->WaitForOutput(FirstQuestion), std::string::npos);
  for (std::size_t at = 1; at < c.answer.size(); ++at) terminals[at - 1]->Type(c.answer.substr(0, at));
  std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
  for (std::size_t at = 1; at < c.answer.size(); ++at) terminals[at - 1]->Type(c.answer.substr(at));
  for (std::size_t at = 1; at < c.answer.size(); ++at) {
    FakeTerminal& t = *terminals[at - 1];
    if (!c.second.empty()) {
      ASSERT_NE(t.WaitForOutput(KittyPush), std::string::npos) << "split after " << at;
      t.Type(c.second);
    }
    t.Type("a");
    EXPECT_NE(t.WaitForOutput("key 1: 97"), std::string::npos) << "split after " << at << ": the answer was typed";
    t.Type("xx");
    EXPECT_EQ(t.WaitForExit(), 0) << "split after " << at;
    EXPECT_EQ(t.Output().find("key 4:"), std::string::npos) << "split after " << at;
  }
}

const SplitAnswerCase SplitAnswerCases[] = {
    {"XtermAt0ms", "\x1b[?1036;2$y\x1b[?64;1;2;6;9;15;18;21;22c", 0, ""},
    {"XtermAt25ms", "\x1b[?1036;2$y\x1b[?64;1;2;6;9;15;18;21;22c", 25, ""},
    {"XtermAt30ms", "\x1b[?1036;2$y\x1b[?64;1;2;6;9;15;18;21;22c", 30, ""},
    {"XtermAt100ms", "\x1b[?1036;2$y\x1b[?64;1;2;6;9;15;18;21;22c", 100, ""},
    {"XtermAt500ms", "\x1b[?1036;2$y\x1b[?64;1;2;6;9;15;18;21;22c", 500, ""},
    {"XtermAt900ms", "\x1b[?1036;2$y\x1b[?64;1;2;6;9;15;18;21;22c", 900, ""},
    {"KittyAt0ms", "\x1b[?1u\x1b[?62;c", 0, "\x1b[?31u\x1b[?62;c"},
    {"KittyAt25ms", "\x1b[?1u\x1b[?62;c", 25, "\x1b[?31u\x1b[?62;c"},
    {"KittyAt30ms", "\x1b[?1u\x1b[?62;c", 30, "\x1b[?31u\x1b[?62;c"},
    {"KittyAt100ms", "\x1b[?1u\x1b[?62;c", 100, "\x1b[?31u\x1b[?62;c"},
    {"KittyAt500ms", "\x1b[?1u\x1b[?62;c", 500, "\x1b[?31u\x1b[?62;c"},
    {"KittyAt900ms", "\x1b[?1u\x1b[?62;c", 900, "\x1b[?31u\x1b[?62;c"},
};
INSTANTIATE_TEST_SUITE_P(Answers, SplitAnswers, ::testing::ValuesIn(SplitAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
