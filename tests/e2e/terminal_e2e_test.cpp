// The terminal backend on a real terminal: keyecho inside tmux at 80x25, each test
// with its own tmux server. Keys are sent one at a time and the screen is polled
// until their line shows, with a time limit, never slept on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// keyecho in a tmux session of its own. The shell around it notes the terminal's
// modes before and after and keyecho's exit status, then keeps the pane open.
class KeyEchoSession {
 public:
  explicit KeyEchoSession(const std::string& environment = "", int columns = 80, int rows = 25) {
    static int sessions = 0;
    socket_ = "kobrax-terminal-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    dir_ = fs::temp_directory_path() / socket_;
    fs::create_directories(dir_);
    std::string d = dir_.string();
    std::string script = "stty -g > " + Quote(d + "/before") + "; " + environment + " " + Quote(KeyEcho) +
                         "; echo $? > " + Quote(d + "/status.tmp") + "; stty -g > " + Quote(d + "/after") +
                         "; mv " + Quote(d + "/status.tmp") + " " + Quote(d + "/status") + "; exec sleep 600";
    Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
         Quote("sh -c " + Quote(script)));
  }
  ~KeyEchoSession() {
    Tmux("kill-server");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Tmux(const std::string& arguments, int* status = nullptr) const {
    return RunShell("LC_ALL=C.UTF-8 tmux -u -f /dev/null -L " + socket_ + " " + arguments, status);
  }
  std::string Screen() const { return Tmux("capture-pane -p -t 0"); }
  std::string ScreenWithAttributes() const { return Tmux("capture-pane -p -e -t 0"); }
  bool ScreenHas(const std::string& text) const { return Screen().find(text) != std::string::npos; }
  void Send(const std::string& key) const { Tmux("send-keys -t 0 " + key); }
  bool AlternateScreen() const { return Tmux("display -p -t 0 '#{alternate_on}'") == "1\n"; }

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

  // Sends a key and returns the codes keyecho shows for it ("" when none came).
  std::string CodesOf(const std::string& key) {
    std::string label = "key " + std::to_string(++keys_) + ":";
    Send(key);
    std::string codes;
    WaitUntil([&] {
      for (const std::string& line : Lines(Screen())) {
        std::size_t at = line.find(label);
        if (at == std::string::npos) continue;
        std::size_t end = line.find("  ", at);
        codes = line.substr(at + label.size() + 1, end == std::string::npos ? end : end - at - label.size() - 1);
        return true;
      }
      return false;
    });
    return codes;
  }

  // keyecho is the shell's child in the pane.
  pid_t ProgramPid() const {
    std::string shell = Tmux("display -p -t 0 '#{pane_pid}'");
    if (shell.empty()) return -1;
    shell.pop_back();
    std::string children = ReadText("/proc/" + shell + "/task/" + shell + "/children");
    return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
  }

 private:
  std::string socket_;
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
  const char* codes;   // as keyecho shows them
};

TEST_F(TerminalEndToEnd, KeysArriveAsPcKeyCodes) {
  KeyEchoSession session;
  ASSERT_TRUE(session.Started()) << session.Screen();
  const KeyCase keys[] = {
      {"F1", "0 59"},     {"BTab", "0 15"},   {"Home", "0 71"},  {"M-w", "0 17"},
      {"C-a", "255 1"},   {"C-q", "255 17"},  {"F10", "0 68"},   {"End", "0 79"},
      {"PPage", "0 73"},  {"NPage", "0 81"},  {"IC", "0 82"},    {"DC", "0 83"},
      {"Up", "0 72"},     {"Down", "0 80"},   {"Left", "0 75"},  {"Right", "0 77"},
      {"M-5", "0 124"},   {"'|'", "124"},     {"Enter", "13"},   {"BSpace", "8"},
      {"C-s", "255 19"},  {"C-c", "255 3"},   {"C-z", "255 26"}, {"C-\\\\", "255 28"},
      {"Escape", "27"},   {"-l è", "138"},
  };
  for (const KeyCase& k : keys) EXPECT_EQ(session.CodesOf(k.key), k.codes) << k.key;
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

TEST_F(TerminalEndToEnd, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  KeyEchoSession session("", 60, 20);
  ASSERT_TRUE(WaitUntil([&] { return session.ScreenHas("Terminale troppo piccolo"); })) << session.Screen();
  // Keys typed meanwhile are not lost.
  session.Send("F2");
  session.Tmux("resize-window -t 0 -x 80 -y 25");
  ASSERT_TRUE(session.Started()) << session.Screen();
  EXPECT_TRUE(WaitUntil([&] { return session.ScreenHas("key 1: 0 60"); })) << session.Screen();
  EXPECT_FALSE(session.ScreenHas("troppo piccolo"));
}

TEST_F(TerminalEndToEnd, NoColorGivesTheMonochromeMode) {
  KeyEchoSession colour;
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

}  // namespace
