// CONFNODO's --set as the real program against the dialogs: the same values typed
// into the forms and confirmed with F2 (on the headless screen) must leave the same
// image, byte for byte; a refused value or a failing check leaves it as it was.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "confnodo/dialogs.h"
#include "confnodo/dialogscript.h"
#include "confnodo/nodeconfig.h"
#include "e2e/runprogram.h"
#include "forms/commands.h"
#include "forms/form.h"
#include "platform/pc/headless.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/screenstack.h"

namespace fs = std::filesystem;

namespace {

using namespace dialogscript;
using Bytes = std::vector<std::uint8_t>;
using runprogram::ReadBytes;

// The program's exit status, its output thrown away.
int RunConfnodo(const fs::path& dir, std::vector<std::string> args) {
  const std::string path = std::string(KOBRAX_BIN_DIR) + "/confnodo";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    setenv("LANG", "C.UTF-8", 1);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct SetCase {
  const char* name;
  std::vector<std::string> args;        // of --set
  std::function<void(Script&)> typed;   // the same values in the dialogs, up to the end
  int status;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

// Identity form: Tab from the call sign to field n (1 call, 2 alias, 4..8 keys, 9
// speed), type, Enter; the form is then left with F7.
std::function<void(Script&)> Identity(int field, std::string text) {
  return [=](Script& s) {
    static const int tabs[10] = {0, 0, 1, 0, 2, 3, 4, 5, 6, 7};
    s.Press(Tab, tabs[field]).Type(text).Press(Enter).Press(F(7));
    s.GridEnds(F(7)).Press(F(2));
  };
}

class SetAgainstDialogs : public ::testing::TestWithParam<SetCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kobrax-set-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ResetDialogState();
  }
  void TearDown() override {
    headless::SetExhaustedHandler({});
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(dir_, ec);
    else std::fprintf(stderr, "scratch directory kept: %s\n", dir_.c_str());
  }

  // The generated image, with transparent calls of full width: the dialogs fill out
  // the field they leave with F7, so that shorter ones would be written longer by F2
  // alone.
  Bytes MakeImage(const fs::path& path) {
    std::string command = std::string("'") + KOBRAX_BIN_DIR + "/kobrax-mkimage' '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    Bytes image = ReadBytes(path);
    const char* calls[4] = {"IR3AAA", "IR3BBB", "IR3CCC", "IR3DDD"};
    for (std::size_t i = 0; i < 4; ++i) {
      image[TransparentCallsOffset + 7 * i] = 6;
      for (std::size_t j = 0; j < 6; ++j) image[TransparentCallsOffset + 7 * i + 1 + j] = static_cast<std::uint8_t>(calls[i][j]);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return image;
  }

  // The dialogs on the image at `path`, fed the script's keys, then F2's store.
  void RunDialogs(const fs::path& path, const Script& script) {
    ImageFile image;
    ASSERT_EQ(OpenImage(image, path.c_str()), ImageOpen::Opened);
    ASSERT_TRUE(LoadConfig(image));
    std::size_t next = 0, bail = 0;
    bool ranDry = false;
    const auto& keys = script.Keys();
    // A script that falls short ends the dialogs from wherever they wait: F7 leaves a
    // form or closes a box, F1 abandons the grid, F8 refuses at the final question.
    constexpr Key BailOut[] = {F(7), F(1), F(8)};
    headless::SetExhaustedHandler([&] {
      Key k = next < keys.size() ? keys[next++] : (ranDry = true, BailOut[bail++ % 3]);
      if (k.extended)
        headless::AddExtended(k.code);
      else
        headless::AddKey(k.code);
    });
    bool confirmed = EditConfig();
    headless::SetExhaustedHandler({});
    EXPECT_FALSE(ranDry) << "the dialogs wanted more keys than the script has";
    EXPECT_EQ(next, keys.size()) << "the dialogs ended before the script did";
    if (confirmed) {
      EXPECT_TRUE(StoreConfig(image));
    }
    CloseImage(image);
  }

  fs::path dir_;
};

TEST_P(SetAgainstDialogs, TheSameImageByteForByte) {
  const SetCase& c = GetParam();
  fs::create_directory(dir_ / "dialogs");
  fs::create_directory(dir_ / "set");
  const Bytes original = MakeImage(dir_ / "dialogs" / "VRKNODE1.IMG");
  MakeImage(dir_ / "set" / "VRKNODE1.IMG");

  Script script;
  c.typed(script);
  RunDialogs(dir_ / "dialogs" / "VRKNODE1.IMG", script);
  std::vector<std::string> args = {"--set"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  EXPECT_EQ(RunConfnodo(dir_ / "set", args), c.status);

  const Bytes dialogs = ReadBytes(dir_ / "dialogs" / "VRKNODE1.IMG");
  const Bytes set = ReadBytes(dir_ / "set" / "VRKNODE1.IMG");
  EXPECT_TRUE(set == dialogs) << "--set and the dialogs stored different images";
  if (c.status == 0) {
    EXPECT_FALSE(set == original) << "nothing was stored";
  } else {
    EXPECT_TRUE(set == original) << "a refused --set wrote the image";
  }
}

// The grid's checks fail: every box takes a key, then F1 abandons the grid.
std::function<void(Script&)> GridFails(std::vector<std::pair<std::pair<int, int>, std::string>> edits, int boxes) {
  return [=](Script& s) {
    s.Press(F(7));
    for (const auto& [at, text] : edits) s.SetPort(at.first, at.second, text);
    s.GridEnds(F(7)).Press(Esc, boxes).GridEnds(F(1));
  };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetAgainstDialogs,
    ::testing::Values(
        SetCase{"UpperTextCallSignCutAtItsBlank", {"call=iw2 abc"}, Identity(1, "iw2 abc"), 0},
        SetCase{"UpperTextAlias", {"alias=mi"}, Identity(2, "mi"), 0},
        SetCase{"KeyDigit", {"key3=7"}, Identity(6, "7"), 0},
        SetCase{"GroupedSpeed", {"cpu_speed=4799"}, Identity(9, "4799"), 0},
        SetCase{"GroupedPortNumbersAsTheirAreasHoldThem",
                {"port2.txdelay=255", "port4.frack=65535", "port1.baud=-99999", "port3.maxframe=255"},
                [](Script& s) {
                  s.Press(F(7)).SetPort(1, 2, "-99999").SetPort(2, 3, "255").SetPort(3, 12, "255").SetPort(4, 10, "65535");
                  s.GridEnds(F(7)).Press(F(2));
                },
                0},
        SetCase{"PortNumbersBeyondTheirAreas", {"port2.txdelay=300", "port4.frack=65537"},
                GridFails({{{2, 3}, "300"}, {{4, 10}, "65537"}}, 2), 1},
        SetCase{"CpuSpeedInItsSteps", {"cpu_speed=104857599"}, Identity(9, "104857599"), 0},
        SetCase{"CpuSpeedBeyondItsSteps", {"cpu_speed=104857600"},
                [](Script& s) {
                  // The box, then the identity form again: a speed it holds, then F1 in the grid.
                  s.Press(Tab, 7).Type("104857600").Press(Enter).Press(F(7)).Press(Esc);
                  s.Press(Tab, 7).Type("1600").Press(Enter).Press(F(7)).GridEnds(F(1));
                },
                1},
        SetCase{"ClockAndIgnoreDcd", {"port2.clock=1", "port1.ignoredcd=si"},
                [](Script& s) { s.Press(F(7)).SetPort(1, 8, "si").SetPort(2, 1, "1").GridEnds(F(7)).Press(F(2)); }, 0},
        SetCase{"KissWithTransparentCalls", {"port4.kiss=SI", "transparent2=ab", "transparent4=ir9xyz"},
                [](Script& s) {
                  s.Press(F(7)).SetPort(4, 9, "SI").GridEnds(F(7));
                  s.Press(Tab).Type("ab").Press(Enter).Press(Tab).Type("ir9xyz").Press(Enter).Press(F(7)).Press(F(2));
                },
                0},
        SetCase{"ARefusedValue", {"alias=MILANO", "port1.baud=12a"},
                [](Script& s) { s.Press(F(7)).GridEnds(F(1)); }, 1},
        SetCase{"KissOnPortOne", {"port1.kiss=SI"}, GridFails({{{1, 9}, "SI"}}, 1), 1},
        SetCase{"ClockNotZeroOrOne", {"port3.clock=2"}, GridFails({{{3, 1}, "2"}}, 1), 1},
        SetCase{"TwoKissPorts", {"port3.kiss=SI", "port4.kiss=SI"}, GridFails({{{3, 9}, "SI"}, {{4, 9}, "SI"}}, 1), 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
