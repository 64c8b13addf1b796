// Other programs at the image while CONFNODO runs: a second CONFNODO on the same
// image, a session that was killed, a file renamed over the image or the image removed. Whatever they do, nothing the sysop confirmed is
// lost and nothing passes for stored that was not.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "faultkit.h"

namespace {

using namespace faultkit;

const std::string Locked = "Il file VRKNODE1.IMG \xC3\xA8 gi\xC3\xA0 in modifica in un'altra sessione";

// Session A types a call sign; session B, started on the same image meanwhile, is
// told that the image is being edited and ends with status 0 without a form and
// without writing; A's store then lands whole.
TEST(ConfnodoSharing, ASecondSessionIsRefusedAndTheFirstStores) {
  ConfnodoRun a;
  Bytes image = a.MakeImage();
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(a.pane.WaitFor("Call")) << a.pane.Screen();
  a.pane.Keys("-l iw9zzz");
  ASSERT_TRUE(a.pane.PressFor("Enter", "IW9ZZZ")) << a.pane.Screen();

  ConfnodoRun b(a.node);
  ASSERT_TRUE(b.Start());
  ASSERT_TRUE(b.pane.WaitFor(Locked)) << b.pane.Screen();
  EXPECT_TRUE(b.pane.Shows("<Esc> = Rinuncia all'operazione")) << b.pane.Screen();
  EXPECT_FALSE(b.pane.Shows("Call")) << "the second session shows the forms";
  ASSERT_TRUE(b.EndWith("Enter"));
  EXPECT_EQ(b.Status(), 0);
  b.ExpectTerminalRestored();
  EXPECT_EQ(ReadFile(a.Image()), image) << "the refused session wrote";

  ASSERT_TRUE(a.AnswerTheQuestion("F2"));
  EXPECT_EQ(a.Status(), 0);
  EXPECT_EQ(CallSign(ReadFile(a.Image())), "IW9ZZZ");

  // The image is free again once the first session has ended.
  ConfnodoRun c(a.node);
  ASSERT_TRUE(c.Start());
  ASSERT_TRUE(c.pane.WaitFor("Call")) << c.pane.Screen();
  ASSERT_TRUE(c.pane.PressFor("F7", "Porta 1")) << c.pane.Screen();
  ASSERT_TRUE(c.EndWith("F1"));
  EXPECT_EQ(c.Status(), 0);
}

// The sample generator writes images too: it takes the same lock, and leaves an
// image alone while a session edits it.
TEST(ConfnodoSharing, TheSampleGeneratorLeavesAnImageBeingEdited) {
  ConfnodoRun a;
  Bytes image = a.MakeImage();
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(a.pane.WaitFor("Call")) << a.pane.Screen();
  const std::string generate = Bin("kobrax-mkimage") + " '" + a.Image().string() + "' --size 100";
  std::string said = Output(generate + " 2>&1 >/dev/null; echo status=$?");
  EXPECT_NE(said.find("\xC3\xA8 gi\xC3\xA0 in modifica in un'altra sessione"), std::string::npos) << said;
  EXPECT_NE(said.find("status=1"), std::string::npos) << said;
  EXPECT_EQ(ReadFile(a.Image()), image);
  ASSERT_TRUE(a.pane.PressFor("F7", "Porta 1")) << a.pane.Screen();
  ASSERT_TRUE(a.EndWith("F1"));
  EXPECT_EQ(a.Status(), 0);
  EXPECT_EQ(Shell(generate + " >/dev/null"), 0) << "the image stays locked after the session";
  EXPECT_EQ(fs::file_size(a.Image()), 100u);
}

// A session killed outright (no exit steps, nothing of its own run) leaves no lock:
// the next one edits the image.
TEST(ConfnodoSharing, AKilledSessionLeavesTheImageFree) {
  ConfnodoRun a;
  a.MakeImage();
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(a.pane.WaitFor("Call")) << a.pane.Screen();
  pid_t pid = 0;
  ASSERT_TRUE(WaitUntil([&] { return (pid = ConfnodoIn(a.node)) > 0; }, std::chrono::seconds(10)));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(a.Ended());
  EXPECT_EQ(a.Status(), 128 + SIGKILL);

  ConfnodoRun b(a.node);
  ASSERT_TRUE(b.Start());
  ASSERT_TRUE(b.pane.WaitFor("Call")) << b.pane.Screen();
  EXPECT_FALSE(b.pane.Shows("in modifica"));
  b.pane.Keys("-l iw8new");
  ASSERT_TRUE(b.pane.PressFor("Enter", "IW8NEW")) << b.pane.Screen();
  ASSERT_TRUE(b.AnswerTheQuestion("F2"));
  EXPECT_EQ(b.Status(), 0);
  EXPECT_EQ(CallSign(ReadFile(a.Image())), "IW8NEW");
}

// Another program moves the image while the dialogs run: F2 then writes nothing,
// neither into the file it opened nor into what the name holds now, and says so in a
// box; F8 then ends with the status of a failed store, the values typed kept beside
// the image.
struct MoveCase {
  const char* name;
  const char* move;    // a shell command in the image's directory, between the dialogs and F2
  const char* holder;  // where the opened image is still to be found (none: gone)
  bool nameHoldsNew;   // the name holds the new file afterwards
};

class ImageMovedMeanwhile : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ImageMovedMeanwhile, NothingIsWrittenAndTheStoreFails) {
  const MoveCase& c = GetParam();
  ConfnodoRun run;
  Bytes image = run.MakeImage();
  const Bytes replacement = Pattern(ImageSize, 777);
  WriteFile(run.node / "new.img", replacement);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  run.pane.Keys("-l iw9zzz");
  ASSERT_TRUE(run.pane.PressFor("Enter", "IW9ZZZ")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "F2=Aggiorna")) << run.pane.Screen();
  ASSERT_EQ(Shell("cd '" + run.node.string() + "' && " + c.move), 0);
  ASSERT_TRUE(run.pane.PressFor("F2", "non aggiornato")) << run.pane.Screen();
  EXPECT_TRUE(run.pane.Shows("VRKNODE1.IMG cambiato o sostituito da un altro programma: non aggiornato"))
      << run.pane.Screen();
  ASSERT_TRUE(run.LeaveAfterTheBoxes());
  EXPECT_EQ(run.Status(), 74);
  run.ExpectTerminalRestored();
  const std::vector<fs::path> kept = KeptFiles(run.node);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(ReadText(kept[0]).find("\ncall = IW9ZZZ\n"), std::string::npos) << ReadText(kept[0]);
  if (c.holder) {
    EXPECT_EQ(ReadFile(run.node / c.holder), image) << "the edit went into the file that was moved";
  }
  if (c.nameHoldsNew) {
    EXPECT_EQ(ReadFile(run.Image()), replacement) << "the file now under the name was written";
  } else {
    EXPECT_FALSE(fs::exists(fs::symlink_status(run.Image()))) << "the name was made anew";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ImageMovedMeanwhile,
    ::testing::Values(MoveCase{"RenamedOver", "ln VRKNODE1.IMG kept.img && mv new.img VRKNODE1.IMG", "kept.img", true},
                      MoveCase{"RenamedOverAndGone", "mv new.img VRKNODE1.IMG", nullptr, true},
                      MoveCase{"RenamedAway", "mv VRKNODE1.IMG moved.img", "moved.img", false},
                      MoveCase{"Removed", "rm VRKNODE1.IMG", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
