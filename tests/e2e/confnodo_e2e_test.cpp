// CONFNODO as the sysop meets it: the real program inside tmux at 80x25, each test
// with its own tmux server (socket) and scratch directory. Every key is sent when
// the program is ready for it and the screen is polled, never slept on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/faultkit.h"
#include "tools/sampleimage/sampleimage.h"

namespace fs = std::filesystem;

namespace {

const std::string BinDir = KOBRAX_BIN_DIR;

// The configuration block's areas.
using sampleimage::AliasAt;
using sampleimage::CallSignAt;
using sampleimage::CpuClockAt;
using sampleimage::KeyDigitsAt;
using sampleimage::MaxFrameAt;
using sampleimage::PortsAt;
using sampleimage::Put16;
using sampleimage::PutText;
using sampleimage::TransparentAt;

struct Area {
  std::size_t at, length;
};
constexpr Area WrittenAreas[] = {{CallSignAt, 10}, {AliasAt, 7}, {PortsAt, 84}, {CpuClockAt, 2},
                                 {TransparentAt, 28}, {KeyDigitsAt, 5}, {MaxFrameAt, 4}};

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t PortAt(int port) { return sampleimage::PortAt(port - 1); }  // port 1 to 4

// A known configuration, so that every screen can be written out in full.
sampleimage::Config SampleConfig() {
  sampleimage::Config config;
  config.call = "IK1ABC";
  config.alias = "TORINO";
  for (int p = 1; p <= 4; ++p) {
    sampleimage::Port& port = config.ports[static_cast<std::size_t>(p - 1)];
    port.baud = p == 2 ? 9600 : 1200;
    port.timings = {30, 3, 5, 0, 10};
    port.frack = 500;
    port.watchDog = 3000;
  }
  config.transparentCalls = {"AB", "CD", "", "EFGHIJ"};
  config.keyDigits = {1, 2, 3, 4, 5};
  return config;
}

// Bytes of the block's stretches that the store never writes, each marked.
void MarkUnwrittenBytes(Bytes& image) {
  image[AliasAt + 7] = 0x11;  // the three bytes after the alias slot
  image[AliasAt + 8] = 0x22;
  image[AliasAt + 9] = 0x33;
  for (int p = 1; p <= 4; ++p)
    for (std::size_t i = 0; i < 5; ++i) image[PortAt(p) + i] = static_cast<std::uint8_t>(0xA0 + 16 * p + i);  // reserved
}

using faultkit::Output;
int RunShell(const std::string& command) { return faultkit::Shell(command); }

struct Cursor {
  int x = -1, y = -1;  // 0-based, as tmux reports it
};

using Clock = std::chrono::steady_clock;
constexpr auto KeyTimeout = std::chrono::milliseconds(1500);
constexpr auto ScreenTimeout = std::chrono::seconds(10);

class ConfnodoE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kobrax-confnodo-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "tmux.conf") << "set -g status off\nset -g default-terminal screen\n"
                                         "set -g escape-time 0\nset -g default-shell /bin/sh\n";
  }

  void TearDown() override {
    RunShell(Tmux("kill-server") + " 2>/dev/null");
    std::error_code ec;  // the server's socket goes with the directory
    if (!HasFailure()) fs::remove_all(dir_, ec);
    else std::fprintf(stderr, "scratch directory kept: %s\n", dir_.c_str());
  }

  // A server of the test's own, its socket in the scratch directory.
  std::string Tmux(const std::string& args) const {
    return "tmux -S " + (dir_ / "tmux.sock").string() + " -f " + (dir_ / "tmux.conf").string() + " " + args;
  }

  fs::path Image() const { return dir_ / "VRKNODE1.IMG"; }

  // The sample image with our known configuration, then CHANGE.
  Bytes MakeImage(const std::function<void(Bytes&)>& change = {}) {
    Bytes image = sampleimage::Build(SampleConfig());
    MarkUnwrittenBytes(image);
    if (change) change(image);
    WriteFile(Image(), image);
    SetOldTime(Image());
    return image;
  }

  // An mtime long past, so that any write shows even within the same second.
  static void SetOldTime(const fs::path& path) {
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }

  static timespec ModificationTime(const fs::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtim;
  }

  // Starts CONFNODO in the scratch directory; its output is logged from the first
  // byte (the program waits for the log to be in place).
  // `as` goes before the program (for example a change of user).
  void Start(const std::string& as = "") {
    std::string run = "until [ -e go ]; do sleep 0.02; done; LANG=C.UTF-8 " + as + "'" + BinDir +
                      "/confnodo'; echo EXIT=$? > status";
    ASSERT_EQ(RunShell(Tmux("-u new-session -d -s kobrax -x 80 -y 25 -c '" + dir_.string() + "' \"exec sh -c '" +
                            Escaped(run) + "'\"")),
              0);
    ASSERT_EQ(RunShell(Tmux("pipe-pane -o -t kobrax 'cat >> " + (dir_ / "output.log").string() + "'")), 0);
    std::ofstream(dir_ / "go");
  }

  static std::string Escaped(const std::string& s) {  // for the inner sh -c '...' inside "..."
    std::string out;
    for (char c : s) {
      if (c == '\'') out += "'\\''";
      else if (c == '"' || c == '$' || c == '\\' || c == '`') out += std::string("\\") + c;
      else out += c;
    }
    return out;
  }

  std::string Screen() const { return Output(Tmux("capture-pane -p -t kobrax 2>/dev/null")); }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    std::istringstream in(Screen());
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
  }

  Cursor CursorAt() const {
    Cursor c;
    std::istringstream in(Output(Tmux("display-message -p -t kobrax '#{cursor_x} #{cursor_y}' 2>/dev/null")));
    in >> c.x >> c.y;
    return c;
  }

  int Bells() const {
    std::string log = ReadText(dir_ / "output.log");
    int n = 0;
    for (char c : log)
      if (c == '\a') ++n;
    return n;
  }

  bool Shows(const std::string& text) const { return Screen().find(text) != std::string::npos; }

  bool WaitUntil(const std::function<bool()>& ready, Clock::duration timeout = ScreenTimeout) const {
    auto end = Clock::now() + timeout;
    for (;;) {
      if (ready()) return true;
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Keys(const std::string& keys) const { RunShell(Tmux("send-keys -t kobrax " + keys)); }
  void Literal(const std::string& text) const { RunShell(Tmux("send-keys -t kobrax -l '" + text + "'")); }

  // Sends a key and waits for what it leads to. A key that reaches the program
  // while it discards typed-ahead keys (a field or a message box starting) is sent
  // again; a key that took effect is never sent twice.
  bool Press(const std::string& keys, const std::function<bool()>& done) const {
    for (int attempt = 0; attempt < 4; ++attempt) {
      Keys(keys);
      if (WaitUntil(done, KeyTimeout)) return true;
    }
    return false;
  }

  bool CursorIs(int x, int y) const {
    Cursor c = CursorAt();
    return c.x == x && c.y == y;
  }

  bool CursorShown() const {
    return Output(Tmux("display-message -p -t kobrax '#{cursor_flag}' 2>/dev/null")) == "1\n";
  }

  // Where the cursor stands on entering a field (0-based, as tmux counts).
  static std::pair<int, int> IdentityField(int n) {  // 1 call, 2 alias, 4..8 keys, 9 speed
    static const int x[10] = {0, 9, 21, 0, 38, 42, 46, 50, 54, 58};
    return {x[n], 4};
  }
  static std::pair<int, int> PortField(int port, int text) {
    static const int offset[13] = {0, 1, 1, 5, 5, 5, 5, 5, 6, 6, 1, 1, 1};
    return {40 + 10 * (port - 1) + offset[text], 7 + text};
  }
  static std::pair<int, int> TransparentField(int i) { return {26 + 10 * i, 21}; }

  bool CursorOn(std::pair<int, int> at) const {
    return WaitUntil([&] { return CursorIs(at.first, at.second); });
  }
  bool PressTo(const std::string& keys, std::pair<int, int> at) const {
    return Press(keys, [&] { return CursorIs(at.first, at.second); });
  }

  // Walks the port grid with Tab from (port, text) to the target field.
  bool TabTo(int& port, int& text, int targetPort, int targetText) const {
    while (port != targetPort || text != targetText) {
      if (++text > 12) {
        text = 1;
        port = port % 4 + 1;
      }
      if (!PressTo("Tab", PortField(port, text))) return false;
    }
    return true;
  }

  std::optional<int> ExitStatus() const {
    std::string s = ReadText(dir_ / "status");
    if (s.rfind("EXIT=", 0) != 0) return std::nullopt;
    return std::atoi(s.c_str() + 5);
  }
  bool Ended() const {
    return WaitUntil([&] { return ExitStatus().has_value(); });
  }

  void ExpectUntouched(const Bytes& before, const fs::path& path, const timespec& mtime) const {
    EXPECT_EQ(ReadFile(path), before) << "the image was written";
    timespec now = ModificationTime(path);
    EXPECT_EQ(now.tv_sec, mtime.tv_sec) << "the image's modification time changed";
    EXPECT_EQ(now.tv_nsec, mtime.tv_nsec);
  }

  // From the start to the port grid, leaving the identity form at once.
  bool ToPortGrid() {
    if (!CursorOn(IdentityField(1))) return false;
    return PressTo("F7", PortField(1, 1));
  }

  fs::path dir_;
};

// --- Start ----------------------------------------------------------------------

TEST_F(ConfnodoE2E, MissingImageIsTheOnlyMessageAndEndsWithZero) {
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Shows("Non trovato file VRKNODE1.IMG"); })) << Screen();
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[23].find("<Esc> = Rinuncia all'operazione"), std::string::npos) << Screen();
  for (int r = 0; r < 21; ++r) EXPECT_EQ(rows[static_cast<std::size_t>(r)].find_first_not_of(' '), std::string::npos)
      << "row " << r + 1 << ": " << rows[static_cast<std::size_t>(r)];
  ASSERT_TRUE(Press("Enter", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_FALSE(fs::exists(Image()));
  for (const char* leftover : {"Schermo.001"}) EXPECT_FALSE(fs::exists(dir_ / leftover));
}

// An image there that cannot be opened for reading and writing is told as missing.
struct UnopenableCase {
  const char* name;
  bool directory;  // a directory of that name; otherwise a read-only image
};

class UnopenableImage : public ConfnodoE2E, public ::testing::WithParamInterface<UnopenableCase> {};

TEST_P(UnopenableImage, IsReportedAsMissing) {
  Bytes before;
  timespec mtime{};
  std::string as;
  if (GetParam().directory) {
    fs::create_directory(Image());
  } else {
    before = MakeImage();
    fs::permissions(Image(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    mtime = ModificationTime(Image());
    if (geteuid() == 0) {
      // Root may write any file: the program runs as nobody instead.
      as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
      fs::permissions(dir_, fs::perms::all);
    }
  }
  Start(as);
  ASSERT_TRUE(WaitUntil([&] { return Shows("Non trovato file VRKNODE1.IMG"); })) << Screen();
  EXPECT_FALSE(Shows("Programma di configurazione"));
  ASSERT_TRUE(Press("Escape", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
  if (GetParam().directory)
    EXPECT_TRUE(fs::is_empty(Image()));
  else
    ExpectUntouched(before, Image(), mtime);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnopenableImage,
                         ::testing::Values(UnopenableCase{"ReadOnly", false}, UnopenableCase{"Directory", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfnodoE2E, TooShortImageIsToldAndLeftAlone) {
  Bytes before(50000);
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(i * 7);
  WriteFile(Image(), before);
  SetOldTime(Image());
  timespec mtime = ModificationTime(Image());
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Shows("Il file VRKNODE1.IMG è troppo corto"); })) << Screen();
  ASSERT_TRUE(Press("Enter", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
  ExpectUntouched(before, Image(), mtime);
}

TEST_F(ConfnodoE2E, FirstScreenShowsTitleLoadedIdentityAndKeyBar) {
  MakeImage();
  Start();
  ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 25u);
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "╔══════════════════╡Programma di configurazione nodo KOBRAX╞═══════════════════╗"},
      {2, "╚═══════════════════════════╡Versione 1.0.0 - 2026╞════════════════════════════╝"},
      {4, "       ╔══╡Call╞═══╤═╡Alias╞╦═══════╤═══╤═══╤═══╤═══╤═══╦══╡CPU Speed╞══╗"},
      {5, "       ║ IK1ABC▬▬▬ │ TORINO ║ Pwd:  │ 1 │ 2 │ 3 │ 4 │ 5 ║     9.830.400 ║"},
      {6, "       ╚═══════════╧════════╩═══════╧═══╧═══╧═══╧═══╧═══╩═══════════════╝"},
      {24, "┌───┤F7=Prosegue├──┬───────────────────┬───────────────────┬───────────────────┐"},
      {25, "└──────────────────┴───────────────────┴───────────────────┴───────────────────┘"},
  };
  for (const auto& [row, text] : expected) {
    std::string got = rows[static_cast<std::size_t>(row - 1)];
    while (!got.empty() && got.back() == ' ') got.pop_back();  // capture-pane drops trailing blanks anyway
    EXPECT_EQ(got, text) << "row " << row;
  }
  for (int r : {3, 7, 8, 20, 23}) EXPECT_EQ(rows[static_cast<std::size_t>(r - 1)].find_first_not_of(' '), std::string::npos);
}

// The terminal's character set follows the locale's, or the locale's name where the
// locale is not installed (this machine may have only C.UTF-8). Without UTF-8 the
// frames come from the terminal's line-drawing set and nothing above 0x7F is sent.
TEST_F(ConfnodoE2E, FramesFollowTheCharacterSetOfTheLocale) {
  struct Case {
    const char* lang;
    const char* title;
    const char* identity;
  };
  const Case cases[] = {
      {"it_IT.UTF-8", "╔══════════════════╡Programma di configurazione nodo KOBRAX╞═══════════════════╗",
       "       ║ IK1ABC▬▬▬ │ TORINO ║ Pwd:  │ 1 │ 2 │ 3 │ 4 │ 5 ║     9.830.400 ║"},
      // tmux shows a cell of the line-drawing set by its VT100 letter.
      {"C", "lqqqqqqqqqqqqqqqqqquProgramma di configurazione nodo KOBRAXtqqqqqqqqqqqqqqqqqqqk",
       "       x IK1ABC--- x TORINO x Pwd:  x 1 x 2 x 3 x 4 x 5 x     9.830.400 x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    MakeImage();
    fs::remove(dir_ / "output.log");
    Start(std::string("env LANG=") + c.lang + " ");
    ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0], c.title);
    std::string identity = rows[4];
    while (!identity.empty() && identity.back() == ' ') identity.pop_back();
    EXPECT_EQ(identity, c.identity);
    ASSERT_TRUE(PressTo("F7", PortField(1, 1))) << Screen();
    ASSERT_TRUE(Press("F1", [&] { return ExitStatus().has_value(); }));
    if (std::string(c.lang) == "C") {
      std::string log = ReadText(dir_ / "output.log");
      EXPECT_FALSE(log.empty());
      EXPECT_EQ(std::count_if(log.begin(), log.end(), [](char ch) { return (ch & 0x80) != 0; }), 0)
          << "bytes beyond ASCII went to a terminal that does not take UTF-8";
    }
    RunShell(Tmux("kill-server") + " 2>/dev/null");
    fs::remove(dir_ / "status");
  }
}

// The editor hides the cursor after each key and shows the block again when it
// waits in the next field; a command awaited shows none.
TEST_F(ConfnodoE2E, CursorIsShownInEachFieldAndHiddenAtTheQuestion) {
  MakeImage();
  Start();
  ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
  EXPECT_TRUE(WaitUntil([&] { return CursorShown(); }, KeyTimeout)) << "no cursor in the first field";
  ASSERT_TRUE(PressTo("Tab", IdentityField(2))) << Screen();
  EXPECT_TRUE(WaitUntil([&] { return CursorShown(); }, KeyTimeout)) << "no cursor in the second field";
  ASSERT_TRUE(PressTo("F7", PortField(1, 1)));
  EXPECT_TRUE(WaitUntil([&] { return CursorShown(); }, KeyTimeout)) << "no cursor in the port grid";
  ASSERT_TRUE(Press("F7", [&] { return Shows("F2=Aggiorna"); })) << Screen();
  EXPECT_TRUE(WaitUntil([&] { return !CursorShown(); }, KeyTimeout)) << "a cursor at the question";
  ASSERT_TRUE(Press("F8", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
}

// --- The port grid ----------------------------------------------------------------

TEST_F(ConfnodoE2E, PortGridIsWalkedWithTabEnterAndShiftTab) {
  MakeImage();
  Start();
  ASSERT_TRUE(ToPortGrid()) << Screen();
  EXPECT_TRUE(Shows("║ TxDelay  (s/100)")) << Screen();
  EXPECT_TRUE(Shows("F1=Rinuncia"));
  // Tab and Enter go down a port's column, Shift-Tab back; both wrap at the ends.
  struct Step {
    const char* key;
    int port, text;
  };
  const Step steps[] = {
      {"Tab", 1, 2},    {"Enter", 1, 3},  {"Tab", 1, 4},   {"BTab", 1, 3},  {"BTab", 1, 2},
      {"BTab", 1, 1},   {"BTab", 4, 12},  {"BTab", 4, 11}, {"Tab", 4, 12},  {"Enter", 1, 1},
  };
  for (const Step& s : steps)
    ASSERT_TRUE(PressTo(s.key, PortField(s.port, s.text))) << s.key << " to port " << s.port << " text " << s.text;
  // From text 12 of a port, Tab goes on to text 1 of the next.
  int port = 1, text = 1;
  ASSERT_TRUE(TabTo(port, text, 1, 12));
  ASSERT_TRUE(PressTo("Tab", PortField(2, 1)));
  ASSERT_TRUE(Press("F1", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
}

TEST_F(ConfnodoE2E, CheckMessagesComeInTheirOrder) {
  Bytes before = MakeImage([](Bytes& image) {
    image[PortAt(1) + 16] = 1;  // KISS on ports 1 and 2
    image[PortAt(2) + 16] = 1;
    image[PortAt(3) + 5] = 2;   // clock 2 on port 3
  });
  timespec mtime = ModificationTime(Image());
  Start();
  ASSERT_TRUE(ToPortGrid()) << Screen();
  const std::string messages[] = {
      "Le porte in KISS possono essere solo la 3 o la 4",
      "Le porte in KISS possono essere solo la 3 o la 4",
      "Il divisore esterno può solo essere 0 o 1 in questa versione-",
      "Non si può configurare in KISS più di una porta",
  };
  // Every box beeps: the bell count tells two boxes of the same text apart.
  int bells = Bells();
  std::string key = "F7";
  for (const std::string& m : messages) {
    ++bells;
    ASSERT_TRUE(Press(key, [&] { return Bells() >= bells && Shows(m); })) << m << "\n" << Screen();
    EXPECT_EQ(Bells(), bells);
    EXPECT_TRUE(Shows("<Esc> = Rinuncia all'operazione"));
    key = "Escape";
  }
  // After the last box the grid runs again, from its first field, still showing the entries.
  ASSERT_TRUE(PressTo("Escape", PortField(1, 1))) << Screen();
  EXPECT_EQ(Bells(), bells);
  EXPECT_FALSE(Shows("Rinuncia all'operazione"));
  ASSERT_TRUE(Press("F1", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
  ExpectUntouched(before, Image(), mtime);
}

// A number its place cannot hold is refused in a box, on the identity form and in the
// grid (one box for each, naming port and parameter), and the form comes back with
// what was typed; the image is never written with a value cut to its low bits.
TEST_F(ConfnodoE2E, NumbersBeyondTheirPlacesAreRefusedInBoxes) {
  Bytes before = MakeImage();
  timespec mtime = ModificationTime(Image());
  Start();
  ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
  for (int n : {2, 4, 5, 6, 7, 8, 9}) ASSERT_TRUE(PressTo("Tab", IdentityField(n)));
  Literal("104857600");  // one step of 1600 beyond the 16 bits
  ASSERT_TRUE(PressTo("Enter", IdentityField(1)));
  int bells = Bells() + 1;
  ASSERT_TRUE(Press("F7", [&] { return Bells() >= bells && Shows("La CPU Speed pu\xC3\xB2 solo essere da 0 a 104856000"); }))
      << Screen();
  EXPECT_TRUE(Shows("<Esc> = Rinuncia all'operazione"));
  ASSERT_TRUE(PressTo("Escape", IdentityField(1))) << Screen();
  EXPECT_TRUE(Shows("104.857.600 \xE2\x95\x91")) << Screen();
  EXPECT_FALSE(Shows("Porta 1"));
  for (int n : {2, 4, 5, 6, 7, 8, 9}) ASSERT_TRUE(PressTo("Tab", IdentityField(n)));
  Literal("104857599");  // rounds down into them
  ASSERT_TRUE(PressTo("Enter", IdentityField(1)));
  ASSERT_TRUE(PressTo("F7", PortField(1, 1))) << Screen();

  int port = 1, text = 1;
  ASSERT_TRUE(TabTo(port, text, 2, 10));
  Literal("65536");  // Frack of port 2
  ASSERT_TRUE(PressTo("Enter", PortField(2, 11)));
  text = 11;
  ASSERT_TRUE(TabTo(port, text, 4, 12));
  Literal("256");  // MaxFrame of port 4
  ASSERT_TRUE(PressTo("Enter", PortField(1, 1)));
  const std::string messages[] = {"Il Frack della porta 2 pu\xC3\xB2 solo essere da 0 a 65535",
                                  "Il MaxFrame della porta 4 pu\xC3\xB2 solo essere da 0 a 255"};
  bells = Bells();
  std::string key = "F7";
  for (const std::string& m : messages) {
    ++bells;
    ASSERT_TRUE(Press(key, [&] { return Bells() >= bells && Shows(m); })) << m << "\n" << Screen();
    key = "Escape";
  }
  ASSERT_TRUE(PressTo("Escape", PortField(1, 1))) << Screen();
  EXPECT_FALSE(Shows("Rinuncia all'operazione"));
  EXPECT_TRUE(Shows("\xE2\x94\x82  65.536 \xE2\x94\x82")) << Screen();
  EXPECT_TRUE(Shows("\xE2\x94\x82     256 \xE2\x95\x91")) << Screen();
  ASSERT_TRUE(Press("F1", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
  ExpectUntouched(before, Image(), mtime);
}

// --- Leaving without writing ----------------------------------------------------------

struct LeaveCase {
  const char* name;
  const char* gridKey;    // the key that leaves the grid
  const char* finalKey;   // at the final question, or none
};

class LeaveWithoutWriting : public ConfnodoE2E, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveWithoutWriting, ImageKeepsItsBytesAndTime) {
  Bytes before = MakeImage();
  timespec mtime = ModificationTime(Image());
  Start();
  // Change things first, so that a write would show.
  ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
  Literal("iw9zzz");
  ASSERT_TRUE(PressTo("Enter", IdentityField(2)));
  ASSERT_TRUE(PressTo("F7", PortField(1, 1)));
  Literal("1");
  ASSERT_TRUE(PressTo("Enter", PortField(1, 2)));
  const LeaveCase& c = GetParam();
  if (c.finalKey) {
    ASSERT_TRUE(Press(c.gridKey, [&] { return Shows("F8=Non aggiorna"); })) << Screen();
    ASSERT_TRUE(Press(c.finalKey, [&] { return ExitStatus().has_value(); }));
  } else {
    ASSERT_TRUE(Press(c.gridKey, [&] { return ExitStatus().has_value(); }));
  }
  EXPECT_EQ(ExitStatus(), 0);
  ExpectUntouched(before, Image(), mtime);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveWithoutWriting,
                         ::testing::Values(LeaveCase{"AbandonWithF1", "F1", nullptr},
                                           LeaveCase{"RefuseWithF8", "F7", "F8"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfnodoE2E, FinalQuestionIgnoresOtherKeys) {
  Bytes before = MakeImage();
  timespec mtime = ModificationTime(Image());
  Start();
  ASSERT_TRUE(ToPortGrid()) << Screen();
  ASSERT_TRUE(Press("F7", [&] { return Shows("F2=Aggiorna"); }));
  // Had any of these ended the dialogs, the F2 after them would find no question and
  // the image would not be written.
  Keys("Escape F1 F7 Enter Tab BTab x PPage Up");
  ASSERT_TRUE(Press("F2", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
  timespec now = ModificationTime(Image());
  EXPECT_NE(now.tv_sec, mtime.tv_sec) << "F2 did not write the image";
  // Written back unchanged: the same bytes as loaded.
  EXPECT_EQ(ReadFile(Image()), before);
}

// Length bytes beyond their slots (read as the slots' maximum) in slots the sysop
// never edits: a confirmed run writes them back as they were, the whole image too.
TEST_F(ConfnodoE2E, UntouchedSlotsKeepTheirLengthBytes) {
  Bytes before = MakeImage([](Bytes& image) {
    image[AliasAt] = 0x0C;
    image[TransparentAt] = 0xC8;  // no KISS port: the transparent calls are never shown
    image[TransparentAt + 21] = 7;
  });
  Start();
  ASSERT_TRUE(ToPortGrid()) << Screen();
  ASSERT_TRUE(Press("F7", [&] { return Shows("F2=Aggiorna"); })) << Screen();
  ASSERT_TRUE(Press("F2", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
  Bytes after = ReadFile(Image());
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(int(after[AliasAt]), 0x0C);
  EXPECT_EQ(int(after[TransparentAt]), 0xC8);
  EXPECT_EQ(int(after[TransparentAt + 21]), 7);
  EXPECT_TRUE(after == before) << "a byte of the image changed";
}

// Empty texts of upper-case fields show as blanks in the forms; fields nobody typed
// into leave them empty, so a confirmed run writes back the image as it was.
TEST_F(ConfnodoE2E, EmptyTextsNobodyTypedIntoStayEmpty) {
  Bytes before = MakeImage([](Bytes& image) {
    image[AliasAt] = 0;
    image[PortAt(3) + 16] = 1;  // KISS on port 3: the transparent calls are shown
    PutText(image, TransparentAt, "ABCDEF", 6);  // the field the form starts on, already full
  });
  Start();
  ASSERT_TRUE(ToPortGrid()) << Screen();
  ASSERT_TRUE(Press("F7", [&] { return Shows("Calls trasparenti per KISS"); })) << Screen();
  ASSERT_TRUE(Press("F7", [&] { return Shows("F2=Aggiorna"); })) << Screen();
  ASSERT_TRUE(Press("F2", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
  Bytes after = ReadFile(Image());
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(int(after[AliasAt]), 0);
  EXPECT_EQ(int(after[TransparentAt + 14]), 0);
  EXPECT_TRUE(after == before) << "a byte of the image changed";
}

// --- A confirmed run ----------------------------------------------------------------

// Compares the image after a run with the one before: outside the seven areas
// nothing changes; inside, the bytes are those given. Text positions past a text's
// length are not significant and are not compared.
void ExpectStored(const Bytes& before, const Bytes& after, const Bytes& expected,
                  const std::vector<std::pair<std::size_t, std::size_t>>& textSlots) {
  ASSERT_EQ(after.size(), before.size());
  auto inArea = [](std::size_t i) {
    for (const Area& a : WrittenAreas)
      if (i >= a.at && i < a.at + a.length) return true;
    return false;
  };
  auto insignificant = [&](std::size_t i) {
    for (const auto& [at, slot] : textSlots)
      if (i > at + expected[at] && i < at + slot) return true;
    return false;
  };
  int differences = 0;
  for (std::size_t i = 0; i < after.size() && differences < 20; ++i) {
    if (!inArea(i)) {
      if (after[i] != before[i]) {
        ADD_FAILURE() << "byte " << i << " outside the block changed: " << int(before[i]) << " -> " << int(after[i]);
        ++differences;
      }
    } else if (!insignificant(i) && after[i] != expected[i]) {
      ADD_FAILURE() << "byte " << i << " is " << int(after[i]) << ", expected " << int(expected[i]);
      ++differences;
    }
  }
}

std::vector<std::pair<std::size_t, std::size_t>> TextSlots() {
  return {{CallSignAt, 10}, {AliasAt, 7}, {TransparentAt, 7}, {TransparentAt + 7, 7}, {TransparentAt + 14, 7},
          {TransparentAt + 21, 7}};
}

TEST_F(ConfnodoE2E, ConfirmedRunWritesTheSevenAreasByTheStoreRules) {
  Bytes before = MakeImage();
  Start();
  ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
  Literal("iw2xyz");
  ASSERT_TRUE(PressTo("Enter", IdentityField(2)));
  for (int n : {4, 5, 6, 7, 8, 9}) ASSERT_TRUE(PressTo("Tab", IdentityField(n)));
  Literal("3199");  // below 3200: CpuClock 1
  ASSERT_TRUE(PressTo("Enter", IdentityField(1)));
  ASSERT_TRUE(PressTo("F7", PortField(1, 1)));
  int port = 1, text = 1;
  ASSERT_TRUE(TabTo(port, text, 1, 3));
  Literal("255");  // the largest a byte holds
  ASSERT_TRUE(PressTo("Enter", PortField(1, 4)));
  text = 4;
  ASSERT_TRUE(TabTo(port, text, 1, 12));
  Literal("255");  // MaxFrame
  ASSERT_TRUE(PressTo("Enter", PortField(2, 1)));
  port = 2, text = 1;
  ASSERT_TRUE(TabTo(port, text, 2, 8));
  Literal("si");  // IgnoreDcd of port 2
  ASSERT_TRUE(PressTo("Enter", PortField(2, 9)));
  ASSERT_TRUE(Press("F7", [&] { return Shows("F2=Aggiorna"); })) << Screen();
  EXPECT_FALSE(Shows("Calls trasparenti"));
  ASSERT_TRUE(Press("F2", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);

  Bytes expected = before;
  PutText(expected, CallSignAt, "IW2XYZ", 9);
  Put16(expected, CpuClockAt, 1);
  expected[PortAt(1) + 10] = 255;
  expected[MaxFrameAt] = 255;
  expected[PortAt(2) + 15] = 1;
  ExpectStored(before, ReadFile(Image()), expected, TextSlots());
}

struct TransparentCase {
  int kissPort;  // 0: none
  bool formShown;
};

class TransparentCallsE2E : public ConfnodoE2E, public ::testing::WithParamInterface<TransparentCase> {};

TEST_P(TransparentCallsE2E, FormOnlyForOneKissPortOnThreeOrFour) {
  const TransparentCase& c = GetParam();
  Bytes before = MakeImage([&](Bytes& image) {
    if (c.kissPort) image[PortAt(c.kissPort) + 16] = 5;  // any non-zero value is yes
  });
  Start();
  ASSERT_TRUE(ToPortGrid()) << Screen();
  if (c.formShown) {
    ASSERT_TRUE(PressTo("F7", TransparentField(1))) << Screen();
    EXPECT_TRUE(Shows("Calls trasparenti per KISS"));
    EXPECT_TRUE(Shows("F7=Prosegue"));
    EXPECT_FALSE(Shows("F1=Rinuncia"));
    ASSERT_TRUE(PressTo("Tab", TransparentField(2)));
    Literal("ik5kis");
    ASSERT_TRUE(PressTo("Tab", TransparentField(3)));
    ASSERT_TRUE(PressTo("Escape", TransparentField(1)));  // only F7 leaves this form
    ASSERT_TRUE(Press("F7", [&] { return Shows("F2=Aggiorna"); })) << Screen();
  } else {
    ASSERT_TRUE(Press("F7", [&] { return Shows("F2=Aggiorna"); })) << Screen();
    EXPECT_FALSE(Shows("Calls trasparenti"));
  }
  ASSERT_TRUE(Press("F2", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);

  Bytes expected = before;
  if (c.kissPort) expected[PortAt(c.kissPort) + 16] = 1;  // stored back as 1
  if (c.formShown) {
    // Fields left in the form are blank-filled to six.
    PutText(expected, TransparentAt, "AB    ", 6);
    PutText(expected, TransparentAt + 7, "IK5KIS", 6);
    PutText(expected, TransparentAt + 14, "", 6);  // an empty call shows as blanks; nothing typed, it stays empty
  }
  ExpectStored(before, ReadFile(Image()), expected, TextSlots());
}

INSTANTIATE_TEST_SUITE_P(Ports, TransparentCallsE2E,
                         ::testing::Values(TransparentCase{0, false}, TransparentCase{3, true},
                                           TransparentCase{4, true}),
                         [](const auto& info) {
                           const int port = info.param.kissPort;
                           return port == 0 ? std::string("NoKissPort") : "KissPort" + std::to_string(port);
                         });

// --- Hot keys over the forms ------------------------------------------------------------

TEST_F(ConfnodoE2E, HelpKeyShowsThePageAndGivesTheFormBack) {
  MakeImage();
  Start();
  ASSERT_TRUE(ToPortGrid()) << Screen();
  std::string grid = Screen();
  ASSERT_TRUE(Press("-l '|'", [&] { return Shows("*** Aiuto non disponibile ***"); })) << Screen();
  EXPECT_TRUE(Shows("(\"\")"));
  EXPECT_TRUE(Shows("Premere un tasto per continuare"));
  ASSERT_TRUE(Press("x", [&] { return Screen() == grid; })) << Screen();
  // The key that closed the page was taken by it: the field still holds its value.
  EXPECT_TRUE(CursorIs(PortField(1, 1).first, PortField(1, 1).second));
  ASSERT_TRUE(Press("F1", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
}

// --- Keys sent together ---------------------------------------------------------------
// A paste, or keys bunched by a slow link, arrive in one read: they still reach the
// program one at a time, each as it waits for the next key, so that a field's start
// drops none of them. A box or the help page is never answered by a key that was on
// its way before it appeared.

TEST_F(ConfnodoE2E, APasteGoesOnIntoTheNextField) {
  MakeImage();
  Start();
  ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
  Literal("ab\tcd");
  ASSERT_TRUE(CursorOn({IdentityField(2).first + 2, IdentityField(2).second})) << Screen();
  EXPECT_TRUE(Shows("\u2551 AB1ABC\u25ac\u25ac\u25ac \u2502 CDRINO \u2551")) << Screen();
}

TEST_F(ConfnodoE2E, F1SentWithF7AbandonsInThePortGrid) {
  Bytes before = MakeImage();
  timespec mtime = ModificationTime(Image());
  Start();
  ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
  Keys("F7 F1");
  ASSERT_TRUE(Ended()) << Screen();
  EXPECT_EQ(ExitStatus(), 0);
  ExpectUntouched(before, Image(), mtime);
}

// F1 comes with the F7 that brings the box: the box waits for a key pressed while it
// is seen (Esc), and the grid then runs again, F1 ending it. Had F1 answered the box, the Esc would
// run the checks once more and ring a second box.
TEST_F(ConfnodoE2E, KeySentWithTheOneThatBringsABoxDoesNotAnswerIt) {
  MakeImage([](Bytes& image) { image[PortAt(1) + 16] = 1; });  // KISS on port 1
  Start();
  ASSERT_TRUE(ToPortGrid()) << Screen();
  const std::string message = "Le porte in KISS possono essere solo la 3 o la 4";
  int bells = Bells();
  Keys("F7 F1");
  ASSERT_TRUE(WaitUntil([&] { return Bells() == bells + 1 && Shows(message); })) << Screen();
  // Sent again while it lands in the beep, which drops it.
  ASSERT_TRUE(Press("Escape", [&] { return !Shows(message) && CursorIs(PortField(1, 1).first, PortField(1, 1).second); }))
      << Screen();
  ASSERT_TRUE(Press("F1", [&] { return ExitStatus().has_value(); })) << Screen();
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(Bells(), bells + 1);
}

// Ctrl+Q in the grid whose check fails: the terminal sends it as one byte, its Ctrl
// press ends the grid and the check's box comes; the letter is the box's, which dumps
// itself and waits on. Ctrl+A there closes the box (it used to stay open, its letter
// dropped with the keys typed ahead).
TEST_F(ConfnodoE2E, CtrlQAtAGridCheckDumpsTheBoxAndCtrlAClosesIt) {
  MakeImage([](Bytes& image) { image[PortAt(1) + 16] = 1; });  // KISS on port 1
  Start();
  ASSERT_TRUE(ToPortGrid()) << Screen();
  const std::string message = "Le porte in KISS possono essere solo la 3 o la 4";
  int bells = Bells();
  ASSERT_TRUE(Press("C-q", [&] { return Shows("Questa videata si trova sul file SCHERMO.001 (Premi un tasto)"); }))
      << Screen();
  EXPECT_EQ(Bells(), bells + 2) << "the box's beep and the dump's";
  EXPECT_NE(ReadText(dir_ / "Schermo.001").find(message), std::string::npos);
  // The notice's key is the box's: Esc closes both, and the grid runs again.
  ASSERT_TRUE(PressTo("Escape", PortField(1, 1))) << Screen();
  EXPECT_FALSE(Shows(message)) << Screen();
  // Ctrl+A: a second box, its beep heard, closed by the letter; the grid again.
  bells = Bells();
  Keys("C-a");
  const auto [column, row] = PortField(1, 1);
  ASSERT_TRUE(WaitUntil([&] { return Bells() == bells + 1 && !Shows(message) && CursorIs(column, row); })) << Screen();
  EXPECT_FALSE(fs::exists(dir_ / "Schermo.002"));
  ASSERT_TRUE(Press("F1", [&] { return ExitStatus().has_value(); })) << Screen();
  EXPECT_EQ(ExitStatus(), 0);
}

// An x comes with the help key: the page takes any key, that one too, and the w
// after it is typed into the field.
TEST_F(ConfnodoE2E, KeySentWithTheHelpKeyClosesThePage) {
  MakeImage();
  Start();
  ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
  Keys("'|' x");
  ASSERT_TRUE(WaitUntil([&] { return Shows("IK1ABC") && !Shows("Aiuto"); })) << Screen();
  Keys("w");
  EXPECT_TRUE(WaitUntil([&] { return Shows("WK1ABC"); })) << Screen();
  EXPECT_FALSE(Shows("XK1ABC")) << Screen();
}


// The 26 lines of a dump, each ended by CR LF.
std::vector<std::string> DumpLines(const std::string& dump) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < dump.size();) {
    std::size_t end = dump.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(dump.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Checks a dump file: its name, then the 25 rows of 80 characters; row is a text
// that screen row `at` holds.
void ExpectDump(const fs::path& file, const std::string& name, int at, const std::string& row) {
  std::string dump = ReadText(file);
  std::vector<std::string> lines = DumpLines(dump);
  ASSERT_EQ(lines.size(), 26u) << file;
  EXPECT_EQ(dump.size(), 11 + 2 + 25 * 82u) << "nothing after the last line";
  EXPECT_EQ(lines[0], name);
  for (std::size_t i = 1; i < 26; ++i) EXPECT_EQ(lines[i].size(), 80u) << "line " << i + 1;
  EXPECT_EQ(lines[1].substr(0, 1), "\xC9");  // the title frame, in code page 437
  EXPECT_NE(lines[1].find("Programma di configurazione nodo KOBRAX"), std::string::npos);
  EXPECT_NE(lines[static_cast<std::size_t>(at)].find(row), std::string::npos) << lines[static_cast<std::size_t>(at)];
  for (const std::string& line : lines) EXPECT_EQ(line.find("Questa videata"), std::string::npos) << "the notice is not dumped";
}

TEST_F(ConfnodoE2E, DumpKeysWriteNumberedScreenFiles) {
  MakeImage();
  Start();
  // Alt+W over the port grid. The key that closes the notice is a key of its own:
  // an x there types nothing into a number field.
  ASSERT_TRUE(ToPortGrid()) << Screen();
  ASSERT_TRUE(Press("M-w", [&] { return Shows("Questa videata si trova sul file SCHERMO.001 (Premi un tasto)"); }))
      << Screen();
  ASSERT_TRUE(Press("x", [&] { return !Shows("Questa videata"); })) << Screen();
  ASSERT_TRUE(CursorOn(PortField(1, 1)));
  ExpectDump(dir_ / "Schermo.001", "Schermo.001", 11, "\xBA TxDelay  (s/100)");
  std::string first = ReadText(dir_ / "Schermo.001");

  // Ctrl+Q at the final question goes to the next number; the key that closes the
  // notice goes on to the question, so F8 there ends the run.
  ASSERT_TRUE(Press("F7", [&] { return Shows("F2=Aggiorna"); })) << Screen();
  ASSERT_TRUE(Press("C-q", [&] { return Shows("Questa videata si trova sul file SCHERMO.002 (Premi un tasto)"); }))
      << Screen();
  ExpectDump(dir_ / "Schermo.002", "Schermo.002", 24, "F2=Aggiorna");
  EXPECT_EQ(ReadText(dir_ / "Schermo.001"), first) << "an existing dump is never changed";
  ASSERT_TRUE(Press("F8", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
}

// The Ctrl press comes first and ends the field; the Ctrl+Q behind it must still
// reach the field that starts next instead of being discarded as typed ahead.
TEST_F(ConfnodoE2E, CtrlQDumpsOverAFieldBeingEdited) {
  MakeImage();
  Start();
  ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
  ASSERT_TRUE(Press("C-q", [&] { return Shows("Questa videata si trova sul file SCHERMO.001 (Premi un tasto)"); }))
      << Screen();
  // The form had started again under the dump: the call sign is drawn from its
  // value, blank-filled to its width.
  ExpectDump(dir_ / "Schermo.001", "Schermo.001", 5, " IK1ABC    \xB3 TORINO ");
  // The key that closes the notice goes on to the form: Enter moves to the alias.
  ASSERT_TRUE(PressTo("Enter", IdentityField(2))) << Screen();
  ASSERT_TRUE(PressTo("F7", PortField(1, 1)));
  ASSERT_TRUE(Press("F1", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
}

// Inside tmux, which answers no question about the Meta mode, an outer xterm sends
// Alt+W as ÷, Meta as the eighth bit: the dump key all the same. Where the sysop
// types a ÷ that way into a field, only the dump is made.
TEST_F(ConfnodoE2E, DivisionSignFromAnEightBitMetaTerminalIsAltW) {
  MakeImage();
  Start();
  ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
  ASSERT_TRUE(Press("\u00f7", [&] { return Shows("Questa videata si trova sul file SCHERMO.001 (Premi un tasto)"); }))
      << Screen();
  ASSERT_TRUE(PressTo("Tab", IdentityField(2))) << Screen();
  // No Ctrl press: the field is still being edited, its blanks shown as such.
  ExpectDump(dir_ / "Schermo.001", "Schermo.001", 5, " IK1ABC\x16\x16\x16 \xB3 TORINO ");
  ASSERT_TRUE(PressTo("F7", PortField(1, 1)));
  ASSERT_TRUE(Press("F1", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
}

// With KOBRAX_EIGHTBIT_META=off the sysop's ÷ inside tmux is the character: it goes
// into the alias, and no dump is made.
TEST_F(ConfnodoE2E, DivisionSignIsTypedWhereEightBitMetaIsTurnedOff) {
  MakeImage();
  Start("KOBRAX_EIGHTBIT_META=off ");
  ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
  ASSERT_TRUE(PressTo("Tab", IdentityField(2))) << Screen();
  Literal("\u00f7");
  ASSERT_TRUE(WaitUntil([&] { return Shows("\u2502 \u00f7ORINO \u2551"); })) << Screen();
  EXPECT_FALSE(fs::exists(dir_ / "Schermo.001"));
  ASSERT_TRUE(PressTo("F7", PortField(1, 1)));
  ASSERT_TRUE(Press("F1", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
}

// Ctrl+Q and an x in one write: the Ctrl press ends the field (Home), the dump is
// written, and the x closes its notice and is typed into the call sign.
TEST_F(ConfnodoE2E, KeySentWithCtrlQIsTyped) {
  MakeImage();
  Start();
  ASSERT_TRUE(PressTo("Tab", IdentityField(2))) << Screen();
  Keys("C-q x");
  ASSERT_TRUE(WaitUntil([&] { return Shows("XK1ABC") && !Shows("Questa videata"); })) << Screen();
  ExpectDump(dir_ / "Schermo.001", "Schermo.001", 5, " IK1ABC    \xB3 TORINO ");
  ASSERT_TRUE(PressTo("F7", PortField(1, 1)));
  ASSERT_TRUE(Press("F1", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
}

// After Alt+W the key that closes the notice is a key of its own: Tab moves on to
// the alias and types nothing into the call sign.
TEST_F(ConfnodoE2E, KeyClosingTheAltWNoticeIsAKeyOfItsOwn) {
  MakeImage();
  Start();
  ASSERT_TRUE(CursorOn(IdentityField(1))) << Screen();
  ASSERT_TRUE(Press("M-w", [&] { return Shows("Questa videata si trova sul file SCHERMO.001 (Premi un tasto)"); }))
      << Screen();
  ASSERT_TRUE(PressTo("Tab", IdentityField(2))) << Screen();
  EXPECT_TRUE(Shows("\u2551 IK1ABC\u25AC\u25AC\u25AC \u2502")) << Screen();
  ASSERT_TRUE(PressTo("F7", PortField(1, 1)));
  ASSERT_TRUE(Press("F1", [&] { return ExitStatus().has_value(); }));
  EXPECT_EQ(ExitStatus(), 0);
}

}  // namespace
