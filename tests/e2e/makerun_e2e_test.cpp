// What `make run` runs after its build, tools/run.sh, as a newcomer uses it: twice in
// a row in the same directory, in tmux, each run on a new sample image.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/faultkit.h"

namespace fs = std::filesystem;
using faultkit::Bytes;

namespace {

using namespace std::chrono_literals;

const std::string RunScript = std::string(KOBRAX_SOURCE_DIR) + "/tools/run.sh";
const std::string BuildDir = fs::path(KOBRAX_BIN_DIR).parent_path().string();

// The sample image as the generator makes it.
Bytes SampleImage(const faultkit::Scratch& scratch) {
  fs::path reference = scratch / "reference.img";
  EXPECT_EQ(faultkit::Shell(faultkit::Bin("kobrax-mkimage") + " '" + reference.string() + "'"), 0);
  return faultkit::ReadFile(reference);
}

// Leaves CONFNODO the way that writes nothing: F7, F7, F8.
void LeaveWithoutWriting(const faultkit::Pane& pane) {
  ASSERT_TRUE(pane.PressFor("F7", "F1=Rinuncia")) << pane.Screen();
  ASSERT_TRUE(pane.PressFor("F7", "F2=Aggiorna")) << pane.Screen();
}

TEST(MakeRunE2E, RunsAgainAndAgainEachTimeOnANewSampleImage) {
  faultkit::Scratch scratch;
  const fs::path dir = scratch / "run";
  fs::create_directories(dir);
  // What an earlier version left: a help link that leads nowhere.
  fs::create_symlink(scratch / "no-such-hlp", dir / "hlp");
  const Bytes sample = SampleImage(scratch);

  faultkit::Pane pane(scratch.Dir());
  const std::string run = "bash '" + RunScript + "' '" + BuildDir + "' '" + dir.string() + "'";
  ASSERT_TRUE(pane.Start(run + "; echo \"first: $?\"; read -r _; " + run + "; echo \"second: $?\""));

  ASSERT_TRUE(pane.WaitFor("Programma di configurazione", 60s)) << pane.Screen();
  EXPECT_TRUE(pane.Shows("IK0KBX"));
  LeaveWithoutWriting(pane);
  ASSERT_TRUE(pane.PressFor("F8", "first: 0")) << pane.Screen();
  EXPECT_TRUE(pane.Shows("Sample image: " + (dir / "VRKNODE1.IMG").string())) << pane.Screen();
  EXPECT_TRUE(pane.Shows("CONFNODO ended with status 0")) << pane.Screen();
  EXPECT_FALSE(fs::is_symlink(dir / "hlp")) << "the link that leads nowhere is still there";
  EXPECT_EQ(faultkit::ReadFile(dir / "VRKNODE1.IMG"), sample);

  // Whatever the first run left, the second starts on a new copy.
  faultkit::WriteText(dir / "VRKNODE1.IMG", "spoilt");
  pane.Keys("Enter");
  ASSERT_TRUE(pane.WaitFor("Programma di configurazione", 60s)) << pane.Screen();
  EXPECT_TRUE(pane.Shows("IK0KBX")) << pane.Screen();
  LeaveWithoutWriting(pane);
  ASSERT_TRUE(pane.PressFor("F8", "second: 0")) << pane.Screen();
  EXPECT_EQ(faultkit::ReadFile(dir / "VRKNODE1.IMG"), sample);
}

TEST(MakeRunE2E, WithoutATerminalItSaysWhyAndMakesNoImage) {
  faultkit::Scratch scratch;
  faultkit::Outcome o =
      faultkit::RunScript(scratch.Dir(), "exec bash '" + RunScript + "' '" + BuildDir + "' run", 30s);
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("CONFNODO is a full-screen program: run it from a terminal"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(scratch / "run"));
}

}  // namespace
