// A store of the editor that fails costs the sysop nothing typed: after its boxes the
// final question comes back, F2 tries again, and F8 keeps what was typed in a file that
// --apply takes, named on the normal screen after the end. Its cause is named by the
// system's own reason.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "faultkit.h"
#include "platform/console/ioerror.h"

namespace {

using namespace faultkit;

bool StraceWorks() { return Shell("strace -f -o /dev/null true >/dev/null 2>&1") == 0; }

// A call sign typed, on to the final question.
::testing::AssertionResult TypeACallAndAsk(ConfnodoRun& run) {
  if (!run.pane.WaitFor("Call")) return ::testing::AssertionFailure() << run.pane.Screen();
  run.pane.Keys("-l iw9zzz");
  if (!run.pane.PressFor("Enter", "IW9ZZZ")) return ::testing::AssertionFailure() << run.pane.Screen();
  if (!run.pane.PressFor("F7", "Porta 1")) return ::testing::AssertionFailure() << run.pane.Screen();
  if (!run.pane.PressFor("F7", "F2=Aggiorna")) return ::testing::AssertionFailure() << run.pane.Screen();
  return ::testing::AssertionSuccess();
}

// A flush of the store fails (strace makes it): the new image's own, before it takes
// the image's place (the image as it was), or the directory's after the rename (the
// image may hold the new bytes, not known to be on disk). The box names the reason,
// the question comes back with everything typed, and the second F2 stores it, with
// nothing left beside the image.
struct FlushCase {
  const char* name;
  int flush;         // the store's flush that fails, from 1
  const char* told;  // in the box
  bool untouched;    // the image as it was after the failure
};
void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }

class FlushFails : public ::testing::TestWithParam<FlushCase> {};

TEST_P(FlushFails, TheSecondF2StoresWhatWasTyped) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace a program here";
  const FlushCase& c = GetParam();
  ConfnodoRun run;
  const Bytes image = run.MakeImage();
  run.runner = "strace -f -o /dev/null -e inject=fsync,fdatasync:error=EIO:when=" + std::to_string(c.flush) + " ";
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(TypeACallAndAsk(run));
  ASSERT_TRUE(run.pane.PressFor("F2", c.told)) << run.pane.Screen();
  EXPECT_TRUE(run.pane.Shows(std::string(c.told) + ": errore di input/output")) << run.pane.Screen();
  if (c.untouched) {
    EXPECT_EQ(ReadFile(run.Image()), image) << "the failed store wrote";
  }
  ASSERT_TRUE(run.BackAtTheQuestion());
  EXPECT_TRUE(run.pane.Shows("IW9ZZZ")) << run.pane.Screen();
  ASSERT_TRUE(run.EndWith("F2"));
  EXPECT_EQ(run.Status(), 0);
  run.ExpectTerminalRestored();
  EXPECT_EQ(CallSign(ReadFile(run.Image())), "IW9ZZZ");
  EXPECT_EQ(std::distance(fs::directory_iterator(run.node), fs::directory_iterator()), 1) << "a file was left beside";
}

INSTANTIATE_TEST_SUITE_P(
    Flushes, FlushFails,
    ::testing::Values(FlushCase{"OfTheNewImage", 1, "Scrittura di VRKNODE1.IMG non riuscita", true},
                      FlushCase{"OfTheDirectory", 2, "Scrittura di VRKNODE1.IMG non confermata dal disco", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program renames a file over the image while the dialogs run (an image of
// its own, with another alias). Whether the sysop tried F2 first (a failure: status
// 74) or not, F8 keeps the values typed beside the image; the name is said on the
// normal screen, escaped as every name shown; --apply of that file then gives the
// new image the values the sysop typed, and leaves those the other program wrote.
struct ReplacedCase {
  const char* name;
  const char* image;      // as the shell writes it (printf), in the node's directory
  const char* shownName;  // the image's name as the line after the end shows it
  bool triedF2;
  int status;
};
void PrintTo(const ReplacedCase& c, std::ostream* os) { *os << c.name; }

class ReplacedMeanwhile : public ::testing::TestWithParam<ReplacedCase> {};

TEST_P(ReplacedMeanwhile, F8KeepsTheValuesForApply) {
  const ReplacedCase& c = GetParam();
  ConfnodoRun run;
  const std::string image = "\"$(printf '" + std::string(c.image) + "')\"";
  const std::string confnodo = Bin("confnodo") + " --image " + image;
  const std::string inNode = "cd '" + run.node.string() + "' && ";
  ASSERT_EQ(Shell(inNode + Bin("kobrax-mkimage") + " " + image + " >/dev/null && cp " + image + " other.img && " +
                  Bin("confnodo") + " --image other.img --set alias=ALTRO >/dev/null"),
            0);
  ASSERT_TRUE(run.Start("", "--image " + image, "exec sleep 600"));
  ASSERT_TRUE(TypeACallAndAsk(run));
  ASSERT_EQ(Shell(inNode + "mv other.img " + image), 0);
  if (c.triedF2) {
    ASSERT_TRUE(run.pane.PressFor("F2", "non aggiornato")) << run.pane.Screen();
    EXPECT_TRUE(run.pane.Shows("cambiato o sostituito da un altro programma: non aggiornato")) << run.pane.Screen();
    ASSERT_TRUE(run.LeaveAfterTheBoxes());
  } else {
    ASSERT_TRUE(run.EndWith("F8"));
  }
  EXPECT_EQ(run.Status(), c.status);
  run.ExpectTerminalRestored();
  const std::vector<fs::path> kept = KeptFiles(run.node);
  ASSERT_EQ(kept.size(), 1u);
  const std::string keptName = kept[0].filename().string();
  const std::string shownKept = std::string(c.shownName) + keptName.substr(keptName.find(".da-applicare-"));
  const std::string said = std::string("CONFNODO: ") + c.shownName + " non aggiornato; i valori scritti, per --apply, sono in:\n" +
                           shownKept + "\n";
  ASSERT_TRUE(run.pane.WaitFor(said)) << run.pane.Screen();
  EXPECT_EQ(Output(inNode + confnodo + " --get call alias"), "IK0KBX\nALTRO\n") << "the new image was written";
  EXPECT_EQ(Shell(inNode + confnodo + " --apply *.da-applicare-* >/dev/null"), 0);
  // The call typed, the alias as the other program wrote it: the file holds only
  // what the sysop changed.
  EXPECT_EQ(Output(inNode + confnodo + " --get call alias"), "IW9ZZZ\nALTRO\n");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReplacedMeanwhile,
    ::testing::Values(ReplacedCase{"AfterAFailedF2", "VRKNODE1.IMG", "VRKNODE1.IMG", true, IoErrorStatus},
                      ReplacedCase{"F8Alone", "VRKNODE1.IMG", "VRKNODE1.IMG", false, 0},
                      ReplacedCase{"NameWithAControl", "N\\033c.IMG", "N\\x1Bc.IMG", true, IoErrorStatus}),
    [](const auto& info) { return std::string(info.param.name); });

// An ending signal at the final question after a failed store is a way out too: the
// values typed are kept beside the image as F8 keeps them, the status is the signal's,
// and the name is said after the end where the terminal is still there (TERM), not
// after a hang-up.
struct EndCase {
  const char* name;
  int signal;
  bool said;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class SignalAfterAFailedStore : public ::testing::TestWithParam<EndCase> {};

TEST_P(SignalAfterAFailedStore, KeepsTheValuesTyped) {
  const EndCase& c = GetParam();
  ConfnodoRun run;
  run.MakeImage();
  WriteFile(run.node / "other.img", ReadFile(run.Image()));
  ASSERT_TRUE(run.Start("", "", "exec sleep 600"));
  ASSERT_TRUE(TypeACallAndAsk(run));
  ASSERT_EQ(rename((run.node / "other.img").c_str(), run.Image().c_str()), 0);
  ASSERT_TRUE(run.pane.PressFor("F2", "non aggiornato")) << run.pane.Screen();
  ASSERT_TRUE(run.BackAtTheQuestion());
  ASSERT_TRUE(run.EndedBySignal(c.signal));
  const std::vector<fs::path> kept = KeptFiles(run.node);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(ReadText(kept[0]).find("\ncall = IW9ZZZ\n"), std::string::npos) << ReadText(kept[0]);
  EXPECT_EQ(run.pane.WaitFor(kept[0].filename().string(), std::chrono::seconds(c.said ? 10 : 1)), c.said)
      << run.pane.Screen();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAfterAFailedStore,
                         ::testing::Values(EndCase{"Term", SIGTERM, true}, EndCase{"HangUp", SIGHUP, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The image's directory moved away and a file put in its place while the dialogs run:
// its name now meets a file where a directory was (ENOTDIR). The box says so in the
// system's words, never that another program replaced the image; the values typed are
// kept beside the image, in the directory it moved with, named in full.
TEST(FailedStore, ANameThatLeadsNowhereIsToldByItsCause) {
  ConfnodoRun run;
  fs::create_directory(run.node / "d");
  ASSERT_EQ(Shell(Bin("kobrax-mkimage") + " '" + (run.node / "d" / "VRKNODE1.IMG").string() + "' >/dev/null"), 0);
  const Bytes image = ReadFile(run.node / "d" / "VRKNODE1.IMG");
  ASSERT_TRUE(run.Start("", "--image d/VRKNODE1.IMG", "exec sleep 600"));
  ASSERT_TRUE(TypeACallAndAsk(run));
  ASSERT_EQ(Shell("cd '" + run.node.string() + "' && mv d moved && touch d"), 0);
  ASSERT_TRUE(run.pane.PressFor("F2", "non riuscita")) << run.pane.Screen();
  EXPECT_TRUE(run.pane.Shows("Scrittura di d/VRKNODE1.IMG non riuscita: non \xC3\xA8 una directory; immutato"))
      << run.pane.Screen();
  ASSERT_TRUE(run.LeaveAfterTheBoxes());
  EXPECT_EQ(run.Status(), IoErrorStatus);
  EXPECT_EQ(ReadFile(run.node / "moved" / "VRKNODE1.IMG"), image);
  const std::vector<fs::path> kept = KeptFiles(run.node / "moved");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(ReadText(kept[0]).find("\ncall = IW9ZZZ\n"), std::string::npos) << ReadText(kept[0]);
  // The line may be wrapped on the screen: what it says is read without the line ends.
  std::string screen = run.pane.Screen();
  std::erase(screen, '\n');
  EXPECT_NE(screen.find(fs::canonical(kept[0]).string()), std::string::npos) << run.pane.Screen();
}

// With a slash after its name the image is no file at all: the editor says it finds
// none, as for any image it cannot open, and nothing is shown to be edited.
TEST(FailedStore, AnImageNamedAsADirectoryIsNotFound) {
  ConfnodoRun run;
  const Bytes image = run.MakeImage();
  ASSERT_TRUE(run.Start("", "--image VRKNODE1.IMG/"));
  ASSERT_TRUE(run.pane.WaitFor("Non trovato file VRKNODE1.IMG/")) << run.pane.Screen();
  EXPECT_FALSE(run.pane.Shows("Call"));
  ASSERT_TRUE(run.EndWith("Enter"));
  EXPECT_EQ(run.Status(), 0);
  EXPECT_EQ(ReadFile(run.Image()), image);
}

}  // namespace
