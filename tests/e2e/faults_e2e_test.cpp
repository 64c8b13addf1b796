// Injected faults, on the real programs: a full disk, a file size limit, a directory,
// a pipe or an unreadable file where a file should be, a failing read, a console
// that cannot be written. Each ends with a clear message or the I/O error report,
// a defined status, no hang, and nothing lost.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "faultkit.h"
#include "platform/console/ioerror.h"
#include "reasons.h"
#include "paramname.h"

namespace {

using namespace faultkit;

using reasons::Reason;

// A directory standing where a file should be, with something inside that must survive.
void MakeDirectoryInTheWay(const fs::path& path) {
  fs::create_directory(path);
  WriteText(path / "keep.txt", "keep me\n");
}
void ExpectDirectoryIntact(const fs::path& path) {
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(ReadText(path / "keep.txt"), "keep me\n");
}

// --- PREPCAR ------------------------------------------------------------------------

TEST(PrepcarFaults, InputThatIsADirectoryIsNotFound) {
  Scratch s;
  MakeDirectoryInTheWay(s / "X.IMG");
  Outcome o = RunScript(s.Dir(), "export LC_ALL=C.UTF-8\nexec " + Bin("prepcar") + " X");
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, 21);
  EXPECT_EQ(o.out, "Il file X.IMG non è stato trovato\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(s / "X.UPL"))) << "an upload file was created";
  ExpectDirectoryIntact(s / "X.IMG");
}

// Something that is no regular file where the upload file should be: refused at once,
// never waited on (a pipe), written to (a device) or emptied (a directory).
struct NotAFileCase {
  const char* what;
  std::function<void(const Scratch&)> make;
  std::string reason;
  std::function<void(const Scratch&)> expectIntact;
};

std::ostream& operator<<(std::ostream& os, const NotAFileCase& c) { return os << c.what; }

class PrepcarOutputNotAFile : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(PrepcarOutputNotAFile, IsAnIoErrorAndLeftAlone) {
  Scratch s;
  const Bytes image = Pattern(5000);
  WriteFile(s / "X.IMG", image);
  GetParam().make(s);
  Outcome o = RunScript(s.Dir(), "exec " + Bin("prepcar") + " X", std::chrono::seconds(5));
  ASSERT_TRUE(o.ended) << "PREPCAR waits on X.UPL";
  EXPECT_EQ(o.status, IoErrorStatus);
  EXPECT_EQ(o.err, "PREPCAR: X.UPL: " + GetParam().reason + "\n");
  EXPECT_EQ(o.out, "") << "nothing is counted before the output exists";
  GetParam().expectIntact(s);
  EXPECT_EQ(ReadFile(s / "X.IMG"), image);
  for (const auto& e : fs::directory_iterator(s.Dir())) {
    std::string name = e.path().filename().string();
    EXPECT_TRUE(name[0] != '.' || name == ".run.sh" || name == ".out" || name == ".err") << name << " was left";
  }
}

void MakeFifo(const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, PrepcarOutputNotAFile,
    ::testing::Values(
        NotAFileCase{"Directory", [](const Scratch& s) { MakeDirectoryInTheWay(s / "X.UPL"); }, Reason(EISDIR),
                     [](const Scratch& s) { ExpectDirectoryIntact(s / "X.UPL"); }},
        NotAFileCase{"LinkToADirectory",
                     [](const Scratch& s) {
                       MakeDirectoryInTheWay(s / "D");
                       fs::create_symlink("D", s / "X.UPL");
                     },
                     Reason(EISDIR), [](const Scratch& s) { ExpectDirectoryIntact(s / "D"); }},
        NotAFileCase{"NamedPipe", [](const Scratch& s) { MakeFifo(s / "X.UPL"); }, "non \xC3\xA8 un file regolare",
                     [](const Scratch& s) { EXPECT_TRUE(fs::is_fifo(s / "X.UPL")); }},
        NotAFileCase{"LinkToANamedPipe",
                     [](const Scratch& s) {
                       MakeFifo(s / "P");
                       fs::create_symlink("P", s / "X.UPL");
                     },
                     "non \xC3\xA8 un file regolare", [](const Scratch& s) { EXPECT_TRUE(fs::is_fifo(s / "P")); }},
        NotAFileCase{"LinkToADevice", [](const Scratch& s) { fs::create_symlink("/dev/full", s / "X.UPL"); },
                     "non \xC3\xA8 un file regolare",
                     [](const Scratch& s) { EXPECT_EQ(fs::read_symlink(s / "X.UPL"), "/dev/full"); }}),
    [](const auto& info) { return std::string(info.param.what); });

// The upload file's name leads to the image itself (a symbolic or a hard link):
// creating the upload file anew would empty the image before a byte of it was read,
// and the run would pass for a good one. The image must survive, and the run must
// not end as a success.
enum class LinkKind { Symbolic, Hard, Chain };

std::string LinkKindName(LinkKind kind) {
  switch (kind) {
    case LinkKind::Symbolic: return "SymbolicLink";
    case LinkKind::Hard: return "HardLink";
    case LinkKind::Chain: return "ChainOfLinks";
  }
  return "";
}

class PrepcarOutputIsTheInput : public ::testing::TestWithParam<LinkKind> {};

TEST_P(PrepcarOutputIsTheInput, ImageSurvivesAndTheRunFails) {
  Scratch s;
  const Bytes image = Pattern(5000);
  WriteFile(s / "X.IMG", image);
  switch (GetParam()) {
    case LinkKind::Symbolic: fs::create_symlink("X.IMG", s / "X.UPL"); break;
    case LinkKind::Hard: fs::create_hard_link(s / "X.IMG", s / "X.UPL"); break;
    case LinkKind::Chain:
      fs::create_symlink("X.IMG", s / "L");
      fs::create_symlink("L", s / "X.UPL");
      break;
  }
  Outcome o = RunScript(s.Dir(), "exec " + Bin("prepcar") + " X");
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, IoErrorStatus) << o.out;
  EXPECT_NE(o.err.find("X.UPL"), std::string::npos) << o.err;
  Bytes after = ReadFile(s / "X.IMG");
  EXPECT_TRUE(after == image) << "the image was overwritten by its own upload file: " << after.size()
                              << " bytes instead of " << image.size();
}

INSTANTIATE_TEST_SUITE_P(Links, PrepcarOutputIsTheInput,
                         ::testing::Values(LinkKind::Symbolic, LinkKind::Hard, LinkKind::Chain),
                         [](const auto& info) { return LinkKindName(info.param); });

// A named pipe with no writer where the image should be: waiting for a writer that
// never comes would hang the program.
TEST(PrepcarFaults, InputThatIsAPipeDoesNotHang) {
  Scratch s;
  ASSERT_EQ(mkfifo((s / "X.IMG").c_str(), 0644), 0);
  Outcome o = RunScript(s.Dir(), "export LC_ALL=C.UTF-8\nexec " + Bin("prepcar") + " X", std::chrono::seconds(5));
  ASSERT_TRUE(o.ended) << "PREPCAR waits for a writer of the pipe X.IMG";
  // Only a regular file is an image.
  EXPECT_EQ(o.status, 21);
  EXPECT_EQ(o.out, "Il file X.IMG non è stato trovato\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(s / "X.UPL")));
  EXPECT_TRUE(fs::is_fifo(s / "X.IMG"));
}

TEST(PrepcarFaults, UnreadableInputIsNotFound) {
  Scratch s;
  auto runner = Unprivileged(s);
  if (!runner) GTEST_SKIP() << "root reads a file without read permission";
  const Bytes image = Pattern(3000);
  WriteFile(s / "X.IMG", image);
  fs::permissions(s / "X.IMG", fs::perms::none);
  Outcome o = RunScript(s.Dir(), "export LC_ALL=C.UTF-8\nexec " + *runner + Bin("prepcar") + " X");
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, 21);
  EXPECT_EQ(o.out, "Il file X.IMG non è stato trovato\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(s / "X.UPL")));
  fs::permissions(s / "X.IMG", fs::perms::owner_read);
  EXPECT_EQ(ReadFile(s / "X.IMG"), image);
}

// An upload file that may not be written, or a directory where no file may be made
// (the new file is made beside the old one): the report, and the old file as it was.
// The files are in a directory of their own, so that the test's own files (the script,
// the program's output) can still be made when that directory is read-only to a plain
// user running the tests.
TEST(PrepcarFaults, UploadFileThatMayNotBeReplacedIsLeftAlone) {
  for (bool readOnlyFile : {true, false}) {
    SCOPED_TRACE(readOnlyFile ? "read-only upload file" : "read-only directory");
    Scratch s;
    auto runner = Unprivileged(s);
    if (!runner) {
      GTEST_SKIP() << "root writes what it may not, and there is no other user to run the program as";
    }
    const fs::path node = s / "node";
    ASSERT_TRUE(fs::create_directory(node));
    const Bytes image = Pattern(3000), older = Pattern(500, 9);
    WriteFile(node / "X.IMG", image);
    WriteFile(node / "X.UPL", older);
    ASSERT_EQ(chmod((node / "X.UPL").c_str(), readOnlyFile ? 0444 : 0666), 0);
    ASSERT_EQ(chmod(node.c_str(), readOnlyFile ? 0777 : 0555), 0);
    Outcome o = RunScript(s.Dir(), "cd node && exec " + *runner + Bin("prepcar") + " X");
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(o.status, IoErrorStatus);
    EXPECT_EQ(o.err, "PREPCAR: X.UPL: " + Reason(EACCES) + "\n");
    EXPECT_EQ(ReadFile(node / "X.UPL"), older);
    EXPECT_EQ(ReadFile(node / "X.IMG"), image);
    EXPECT_EQ(std::distance(fs::directory_iterator(node), fs::directory_iterator()), 2) << "a file left beside them";
  }
}

// The console lines cannot be written: the count line fails first.
TEST(PrepcarFaults, ConsoleThatIsFullIsAnIoError) {
  Scratch s;
  WriteFile(s / "X.IMG", Pattern(3000));
  Outcome o = RunScript(s.Dir(), "exec " + Bin("prepcar") + " X > /dev/full");
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, IoErrorStatus);
  EXPECT_NE(o.err.find(Reason(ENOSPC)), std::string::npos) << o.err;
}

// The usage line itself cannot be written: still a failure, never status 20 as if shown.
TEST(PrepcarFaults, UsageLineToAFullConsoleIsAnIoError) {
  Scratch s;
  Outcome o = RunScript(s.Dir(), "exec " + Bin("prepcar") + " > /dev/full");
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, IoErrorStatus);
  EXPECT_NE(o.err.find(Reason(ENOSPC)), std::string::npos) << o.err;
}

// --- Sfidar -------------------------------------------------------------------------

const std::string FiveKeys = "1\r\n2\r\n3\r\n4\r\n5\r\n";

TEST(SfidarFaults, KeyFileThatIsADirectoryIsNotFound) {
  Scratch s;
  MakeDirectoryInTheWay(s / "PWD.TXT");
  Outcome o = RunScript(s.Dir(), "exec " + Bin("sfidar") + " 1 2 3 4 5");
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, 20);
  EXPECT_EQ(o.out, "\nNon trovato il file PWD.TXT\n");
  ExpectDirectoryIntact(s / "PWD.TXT");
}

TEST(SfidarFaults, UnreadableKeyFileIsNotFound) {
  Scratch s;
  auto runner = Unprivileged(s);
  if (!runner) GTEST_SKIP() << "root reads a file without read permission";
  WriteText(s / "PWD.TXT", FiveKeys);
  fs::permissions(s / "PWD.TXT", fs::perms::none);
  Outcome o = RunScript(s.Dir(), "exec " + *runner + Bin("sfidar") + " 1 2 3 4 5");
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, 20);
  EXPECT_EQ(o.out, "\nNon trovato il file PWD.TXT\n");
  fs::permissions(s / "PWD.TXT", fs::perms::owner_read);
  EXPECT_EQ(ReadText(s / "PWD.TXT"), FiveKeys);
}

TEST(SfidarFaults, KeyFileThatIsAPipeDoesNotHang) {
  Scratch s;
  ASSERT_EQ(mkfifo((s / "PWD.TXT").c_str(), 0644), 0);
  Outcome o = RunScript(s.Dir(), "exec " + Bin("sfidar") + " 1 2 3 4 5", std::chrono::seconds(5));
  ASSERT_TRUE(o.ended) << "Sfidar waits for a writer of the pipe PWD.TXT";
  // Only a regular file holds a key.
  EXPECT_EQ(o.status, 20);
  EXPECT_EQ(o.out, "\nNon trovato il file PWD.TXT\n");
  EXPECT_TRUE(fs::is_fifo(s / "PWD.TXT"));
}

// A key file that opens but cannot be read (the memory of the reading process, at
// address 0): the I/O error report, and no answer made of what was not read.
TEST(SfidarFaults, KeyFileReadErrorIsAnIoError) {
  Scratch s;
  fs::create_symlink("/proc/self/mem", s / "PWD.TXT");
  Outcome o = RunScript(s.Dir(), "exec " + Bin("sfidar") + " 1 2 3 4 5");
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, IoErrorStatus);
  EXPECT_NE(o.err.find("PWD.TXT"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(Reason(EIO)), std::string::npos) << o.err;
  EXPECT_EQ(o.out.find("La risposta"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Errore nel file"), std::string::npos) << o.out;
}

TEST(SfidarFaults, ConsoleThatIsFullIsAnIoError) {
  Scratch s;
  WriteText(s / "PWD.TXT", FiveKeys);
  for (const char* args : {" 1 2 3 4 5", " 1 2", ""}) {
    SCOPED_TRACE(args);
    Outcome o = RunScript(s.Dir(), "exec " + Bin("sfidar") + args + " > /dev/full");
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(o.status, IoErrorStatus);
    EXPECT_NE(o.err.find(Reason(ENOSPC)), std::string::npos) << o.err;
  }
  EXPECT_EQ(ReadText(s / "PWD.TXT"), FiveKeys);
}

// --- CONFNODO -----------------------------------------------------------------------

constexpr std::size_t BlockEnd = 65115;  // one past the last byte of the block

// No terminal at all (input and output redirected): told on standard error, a
// failure status, at once, and the image never opened for a store.
TEST(ConfnodoFaults, WithoutATerminalEndsAtOnce) {
  Scratch s;
  ASSERT_EQ(Shell(Bin("kobrax-mkimage") + " '" + (s / "VRKNODE1.IMG").string() + "' >/dev/null"), 0);
  const Bytes image = ReadFile(s / "VRKNODE1.IMG");
  Outcome o = RunScript(s.Dir(), "exec " + Bin("confnodo"), std::chrono::seconds(5));
  ASSERT_TRUE(o.ended) << "CONFNODO waits without a terminal";
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.err.find("terminal"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFile(s / "VRKNODE1.IMG"), image);
}

const std::string NotFound = "Non trovato file VRKNODE1.IMG";
const std::string TooShort = "troppo corto";

TEST(ConfnodoFaults, ImageThatIsADirectoryIsNotFound) {
  ConfnodoRun run;
  MakeDirectoryInTheWay(run.Image());
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.pane.WaitFor(NotFound)) << run.pane.Screen();
  ASSERT_TRUE(run.EndWith("Enter"));
  EXPECT_EQ(run.Status(), 0);
  run.ExpectTerminalRestored();
  ExpectDirectoryIntact(run.Image());
}

TEST(ConfnodoFaults, ReadOnlyImageIsNotFoundAndUntouched) {
  ConfnodoRun run;
  Bytes image = run.MakeImage();
  if (IsRoot()) {
    if (!run.RunAsUnprivilegedUser()) GTEST_SKIP() << "root opens a read-only file for writing";
    fs::permissions(run.Image(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  } else {
    fs::permissions(run.Image(), fs::perms::owner_read);
  }
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.pane.WaitFor(NotFound)) << run.pane.Screen();
  ASSERT_TRUE(run.EndWith("Enter"));
  EXPECT_EQ(run.Status(), 0);
  EXPECT_EQ(ReadFile(run.Image()), image);
}

// Too short to hold the block, by any amount down to nothing, and a pipe (no size at
// all): told in a box, nothing written, status 0.
class ConfnodoShortImage : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ConfnodoShortImage, IsToldAndLeftAlone) {
  ConfnodoRun run;
  Bytes image = Pattern(GetParam());
  WriteFile(run.Image(), image);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.pane.WaitFor(TooShort)) << run.pane.Screen();
  EXPECT_FALSE(run.pane.Shows("Call")) << "a form was shown over values never read";
  ASSERT_TRUE(run.EndWith("Escape"));
  EXPECT_EQ(run.Status(), 0);
  run.ExpectTerminalRestored();
  EXPECT_EQ(ReadFile(run.Image()), image);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConfnodoShortImage, ::testing::Values(0u, 1u, 45620u, 65000u, BlockEnd - 1),
                         testnames::PrintedName());

// A read of the image fails (the first of the block's seven, or the last): told in
// a box of its own with the reason, never as a short image; no form over values
// half read, nothing written, the status of an I/O error.
class ConfnodoReadError : public ::testing::TestWithParam<int> {};

TEST_P(ConfnodoReadError, IsToldWithItsReasonAndNothingIsWritten) {
  ConfnodoRun run;
  Bytes image = run.MakeImage();
  ASSERT_TRUE(run.Start(Under({"read", "*/VRKNODE1.IMG", GetParam()})));
  ASSERT_TRUE(run.pane.WaitFor("non riuscita")) << run.pane.Screen();
  EXPECT_TRUE(run.pane.Shows("Lettura di VRKNODE1.IMG non riuscita: errore di input/output")) << run.pane.Screen();
  EXPECT_FALSE(run.pane.Shows(TooShort));
  EXPECT_FALSE(run.pane.Shows("Call")) << "a form was shown over values never read";
  ASSERT_TRUE(run.EndWith("Escape"));
  EXPECT_EQ(run.Status(), IoErrorStatus);
  run.ExpectTerminalRestored();
  EXPECT_EQ(ReadFile(run.Image()), image);
}

INSTANTIATE_TEST_SUITE_P(Reads, ConfnodoReadError, ::testing::Values(1, 2, 7),
                         testnames::PrintedName());

TEST(ConfnodoFaults, ImageThatIsAPipeIsToldAndDoesNotHang) {
  ConfnodoRun run;
  ASSERT_EQ(mkfifo(run.Image().c_str(), 0644), 0);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(WaitUntil([&] { return run.pane.Shows(TooShort) || run.pane.Shows(NotFound); },
                        std::chrono::seconds(10)))
      << run.pane.Screen();
  ASSERT_TRUE(run.EndWith("Enter"));
  EXPECT_EQ(run.Status(), 0);
  EXPECT_TRUE(fs::is_fifo(run.Image()));
}

// Just long enough: the block loads, and a refused run writes nothing.
TEST(ConfnodoFaults, ImageEndingWithTheBlockLoads) {
  ConfnodoRun run;
  Bytes image = run.MakeImage(BlockEnd);
  ASSERT_EQ(image.size(), BlockEnd);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  ASSERT_TRUE(run.AnswerTheQuestion("F8"));
  EXPECT_EQ(run.Status(), 0);
  EXPECT_EQ(ReadFile(run.Image()), image);
}

// The store fails: a file size limit below the block's offsets makes the writing of
// the new image fail (SIGXFSZ ignored, so it fails instead of killing the program). The
// sysop is told why and that the image is unchanged, then what to do; leaving with F8
// gives the I/O error status, and the image is as it was, with nothing beside it but
// the values typed, kept for --apply.
TEST(ConfnodoFaults, FailingStoreIsToldAndNeverPassesForAnUpdate) {
  ConfnodoRun run;
  Bytes image = run.MakeImage();
  // 40 blocks: below the first offset written (45619) whether a block is 512 or 1024 bytes.
  ASSERT_TRUE(run.Start("ulimit -f 40\ntrap '' XFSZ"));
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "F2=Aggiorna")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F2", "non riuscita")) << run.pane.Screen();
  EXPECT_TRUE(run.pane.Shows("Scrittura di VRKNODE1.IMG non riuscita: file troppo grande; immutato")) << run.pane.Screen();
  ASSERT_TRUE(run.LeaveAfterTheBoxes());
  EXPECT_EQ(run.Status(), IoErrorStatus);
  run.ExpectTerminalRestored();
  EXPECT_EQ(ReadFile(run.Image()), image);
  EXPECT_EQ(KeptFiles(run.node).size(), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(run.node), fs::directory_iterator()), 2) << "a file was left beside";
}

// A file size limit below the image's size, its signal not ignored: the new image
// cannot be written, the signal ends the program with 128 + SIGXFSZ as any ending
// signal does, the terminal given back (modes, normal screen), and the image whole as
// it was, nothing left beside it but the values typed, kept for --apply as at every
// ending signal. (It used to die by the signal with the call sign written and the
// baud not, on the alternate screen with the cursor hidden.)
TEST(ConfnodoFaults, StoreUnderAFileSizeLimitEndsByTheSignalWithTheImageWhole) {
  ConfnodoRun run;
  Bytes image = run.MakeImage();
  ASSERT_TRUE(run.Start("ulimit -f 50", "", "exec sleep 600"));
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  run.pane.Keys("-l iw9zzz");
  ASSERT_TRUE(run.pane.PressFor("Enter", "IW9ZZZ")) << run.pane.Screen();
  ASSERT_TRUE(run.AnswerTheQuestion("F2"));
  EXPECT_EQ(run.Status(), 128 + SIGXFSZ);
  run.ExpectTerminalRestored();
  EXPECT_FALSE(run.pane.AlternateScreen());
  EXPECT_EQ(Output(run.pane.Tmux("display-message -p -t kobrax '#{cursor_flag}'")), "1\n") << "the cursor left hidden";
  EXPECT_EQ(ReadFile(run.Image()), image);
  const std::vector<fs::path> kept = KeptFiles(run.node);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(ReadText(kept[0]).find("\ncall = IW9ZZZ\n"), std::string::npos) << ReadText(kept[0]);
  EXPECT_EQ(std::distance(fs::directory_iterator(run.node), fs::directory_iterator()), 2) << "a file was left beside";
}

// Another program cuts the image short while the dialogs run: the store finds that
// it no longer holds the block and says so; the image is never extended with it.
TEST(ConfnodoFaults, ImageCutShortMeanwhileIsNeverExtended) {
  ConfnodoRun run;
  Bytes image = run.MakeImage();
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  ASSERT_EQ(truncate(run.Image().c_str(), 1000), 0);
  ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "F2=Aggiorna")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F2", "non riuscita")) << run.pane.Screen();
  ASSERT_TRUE(run.LeaveAfterTheBoxes());
  EXPECT_EQ(run.Status(), IoErrorStatus);
  run.ExpectTerminalRestored();
  EXPECT_EQ(ReadFile(run.Image()), Bytes(image.begin(), image.begin() + 1000));
}

// A screen dump into a directory that cannot take a new file, over the port grid
// after a call sign was typed: a box names the dump file and the reason, the sysop
// is back in the grid with everything typed, and the store still lands.
// The image's directory made one where the program cannot make a file (as root, the
// program runs as an unprivileged user), then a call sign typed and on to the port
// grid; false when that cannot be arranged.
constexpr auto ReadOnlyDirectory =
    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec;
bool StartInUnwritableDirectory(ConfnodoRun& run, const std::string& args = "") {
  if (IsRoot()) {
    if (!run.RunAsUnprivilegedUser()) return false;
    fs::permissions(run.Image(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                                     fs::perms::others_write);
    fs::permissions(run.node, ReadOnlyDirectory | fs::perms::owner_write);  // root's, read-only to the program
  }
  EXPECT_TRUE(run.Start("", args));
  EXPECT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  if (!IsRoot()) fs::permissions(run.node, ReadOnlyDirectory);
  run.pane.Keys("-l iw9zzz");
  EXPECT_TRUE(run.pane.PressFor("Enter", "IW9ZZZ")) << run.pane.Screen();
  EXPECT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
  return true;
}

TEST(ConfnodoFaults, DumpIntoAnUnwritableDirectoryCostsNothingTyped) {
  ConfnodoRun run;
  Bytes image = run.MakeImage();
  if (!StartInUnwritableDirectory(run)) GTEST_SKIP() << "root creates files in a read-only directory";
  ASSERT_TRUE(run.pane.PressFor("M-w", "non riuscita")) << run.pane.Screen();
  EXPECT_TRUE(run.pane.Shows("Scrittura di Schermo.001 non riuscita: permesso negato")) << run.pane.Screen();
  // The box takes the key that closes it; the key after it is a key of its own, and
  // an x types nothing into a number field.
  ASSERT_TRUE(run.pane.Press("Escape", [&] { return !run.pane.Shows("non riuscita"); })) << run.pane.Screen();
  run.pane.Keys("x");
  EXPECT_TRUE(run.pane.Shows("IW9ZZZ")) << run.pane.Screen();
  EXPECT_TRUE(run.pane.Shows("Porta 1")) << run.pane.Screen();
  EXPECT_FALSE(run.Status().has_value()) << "the program ended";
  // The store makes its new image beside the old one: the directory must take it.
  fs::permissions(run.node, fs::perms::owner_all | fs::perms::others_all);
  ASSERT_TRUE(run.pane.PressFor("F7", "F2=Aggiorna")) << run.pane.Screen();
  ASSERT_TRUE(run.EndWith("F2"));
  fs::permissions(run.node, fs::perms::owner_all);
  EXPECT_EQ(run.Status(), 0);
  run.ExpectTerminalRestored();
  EXPECT_FALSE(fs::exists(fs::symlink_status(run.node / "Schermo.001")));
  Bytes after = ReadFile(run.Image());
  ASSERT_EQ(after.size(), image.size());
  EXPECT_EQ(std::string(after.begin() + 45620, after.begin() + 45626), "IW9ZZZ") << "the typed call sign was lost";
}

// A store where the image's directory takes no new file goes in place: the typed call
// sign lands in the image itself, nothing beside it. With --backup, whose copy needs a
// new file, the sysop is told where the trouble is, and the image is as it was; F8
// then keeps the values typed in the home directory, since the image's takes no file.
TEST(ConfnodoFaults, StoreIntoAnUnwritableDirectoryGoesInPlaceOrIsTold) {
  for (const char* args : {"", "--backup"}) {
    SCOPED_TRACE(args);
    ConfnodoRun run;
    Bytes image = run.MakeImage();
    if (!StartInUnwritableDirectory(run, args)) GTEST_SKIP() << "root creates files in a read-only directory";
    ASSERT_TRUE(run.pane.PressFor("F7", "F2=Aggiorna")) << run.pane.Screen();
    if (*args == '\0') {
      ASSERT_TRUE(run.EndWith("F2"));
      EXPECT_EQ(run.Status(), 0);
      Bytes after = ReadFile(run.Image());
      ASSERT_EQ(after.size(), image.size());
      EXPECT_EQ(std::string(after.begin() + 45620, after.begin() + 45626), "IW9ZZZ") << "the typed call sign was lost";
    } else {
      ASSERT_TRUE(run.pane.PressFor("F2", "non riuscito")) << run.pane.Screen();
      EXPECT_TRUE(run.pane.Shows("Backup di VRKNODE1.IMG non riuscito: permesso negato; immutato"))
          << run.pane.Screen();
      ASSERT_TRUE(run.LeaveAfterTheBoxes());
      EXPECT_EQ(run.Status(), IoErrorStatus);
      EXPECT_EQ(ReadFile(run.Image()), image);
      const std::vector<fs::path> kept = KeptFiles(run.Home());
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_NE(ReadText(kept[0]).find("\ncall = IW9ZZZ\n"), std::string::npos) << ReadText(kept[0]);
    }
    fs::permissions(run.node, fs::perms::owner_all);
    run.ExpectTerminalRestored();
    EXPECT_EQ(std::distance(fs::directory_iterator(run.node), fs::directory_iterator()), 1) << "a file was left beside";
  }
}

// A dump whose file cannot be written (a file size limit of nothing; SIGXFSZ
// ignored): told in a box, the half-written file removed, and the run goes on.
TEST(ConfnodoFaults, DumpThatCannotBeWrittenIsToldAndRemoved) {
  ConfnodoRun run;
  Bytes image = run.MakeImage();
  ASSERT_TRUE(run.Start("ulimit -f 0\ntrap '' XFSZ"));
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("M-w", "non riuscita")) << run.pane.Screen();
  EXPECT_TRUE(run.pane.Shows("Scrittura di Schermo.001 non riuscita: file troppo grande")) << run.pane.Screen();
  EXPECT_FALSE(fs::exists(fs::symlink_status(run.node / "Schermo.001"))) << "a half-written dump was left";
  ASSERT_TRUE(run.pane.Press("Escape", [&] { return !run.pane.Shows("non riuscita"); })) << run.pane.Screen();
  run.pane.Keys("x");
  ASSERT_TRUE(run.EndWith("F1"));
  EXPECT_EQ(run.Status(), 0);
  run.ExpectTerminalRestored();
  EXPECT_EQ(ReadFile(run.Image()), image);
}

// Names of earlier dumps taken by a link to nowhere, a pipe, a directory and a file
// the program may not read: the dump goes past them all without following the link
// or waiting on the pipe, and lands in the next free name.
TEST(ConfnodoFaults, DumpPastEveryKindOfTakenName) {
  ConfnodoRun run;
  Bytes image = run.MakeImage();
  fs::create_symlink(run.s / "elsewhere", run.node / "Schermo.001");
  ASSERT_EQ(mkfifo((run.node / "Schermo.002").c_str(), 0644), 0);
  MakeDirectoryInTheWay(run.node / "Schermo.003");
  WriteText(run.node / "Schermo.004", "chiuso\n");
  fs::permissions(run.node / "Schermo.004", fs::perms::none);
  // Root reads any file: the program runs as the unprivileged user where it can.
  if (IsRoot() && run.RunAsUnprivilegedUser()) {
    fs::permissions(run.node, fs::perms::all);
    fs::permissions(run.Image(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                                     fs::perms::others_write);
  }
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  // Alt+W, the dump key inside a field too; the key that closes the notice is a key
  // of its own (the x is typed into the call sign, and F1 leaves without writing).
  ASSERT_TRUE(run.pane.PressFor("M-w", "Premi un tasto")) << run.pane.Screen();
  EXPECT_TRUE(run.pane.Shows("SCHERMO.005")) << run.pane.Screen();
  EXPECT_EQ(ReadText(run.node / "Schermo.005").substr(0, 13), "Schermo.005\r\n");
  ASSERT_TRUE(run.pane.Press("x", [&] { return !run.pane.Shows("Premi un tasto"); })) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
  ASSERT_TRUE(run.EndWith("F1"));
  EXPECT_EQ(run.Status(), 0);
  EXPECT_FALSE(fs::exists(run.s / "elsewhere")) << "the dump was written through the link";
  EXPECT_TRUE(fs::is_symlink(run.node / "Schermo.001"));
  EXPECT_TRUE(fs::is_fifo(run.node / "Schermo.002"));
  ExpectDirectoryIntact(run.node / "Schermo.003");
  fs::permissions(run.node / "Schermo.004", fs::perms::owner_read);
  EXPECT_EQ(ReadText(run.node / "Schermo.004"), "chiuso\n");
  EXPECT_EQ(ReadFile(run.Image()), image);
}

// --- The programs under valgrind's memcheck ----------------------------------------------

// Any memory error, or a definite, indirect or possible leak, ends the program with 99.
const std::string Memcheck =
    "valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible ";

bool HaveValgrind() { return Shell("valgrind --version >/dev/null 2>&1") == 0; }

TEST(UnderMemcheck, PrepcarAndSfidarOnGoodAndFailingRuns) {
  if (!HaveValgrind()) GTEST_SKIP() << "no valgrind";
  Scratch s;
  WriteFile(s / "X.IMG", Pattern(70000));
  WriteText(s / "PWD.TXT", FiveKeys);
  fs::create_symlink("/dev/full", s / "F.UPL");
  WriteFile(s / "F.IMG", Pattern(3000));
  struct Run {
    const char* before;  // the script's lines before the program
    const char* program;
    const char* arguments;
    int status;
  };
  // A device refused as the upload file; a write failing under a file size limit.
  const Run runs[] = {{"", "prepcar", " X", 0},          {"", "prepcar", "", 20},
                      {"", "prepcar", " MANCA", 21},     {"", "prepcar", " F", IoErrorStatus},
                      {"ulimit -f 20\n", "prepcar", " X", IoErrorStatus},
                      {"", "sfidar", " 1 2 3 4 5", 0},   {"", "sfidar", " 1", 0}};
  for (const Run& r : runs) {
    SCOPED_TRACE(std::string(r.before) + r.program + r.arguments);
    Outcome o = RunScript(s.Dir(), r.before + ("exec " + Memcheck) + Bin(r.program) + r.arguments,
                          std::chrono::seconds(60));
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(o.status, r.status) << o.err;
  }
}

// A whole session: the help page, a dump, the store; then nothing reported.
TEST(UnderMemcheck, ConfnodoSessionWithHelpDumpAndStore) {
  if (!HaveValgrind()) GTEST_SKIP() << "no valgrind";
  ConfnodoRun run;
  run.MakeImage();
  run.runner = "valgrind -q --log-file=../valgrind.log --error-exitcode=99 --leak-check=full "
               "--errors-for-leak-kinds=definite,indirect,possible ";
  ASSERT_TRUE(run.Start());
  const auto slow = std::chrono::seconds(30);
  ASSERT_TRUE(run.pane.WaitFor("Call", slow)) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("'|'", "Aiuto non disponibile")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.Press("x", [&] { return !run.pane.Shows("Aiuto non disponibile"); })) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("M-w", "Premi un tasto")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.Press("x", [&] { return !run.pane.Shows("Premi un tasto"); })) << run.pane.Screen();
  ASSERT_TRUE(run.pane.PressFor("F7", "F2=Aggiorna")) << run.pane.Screen();
  ASSERT_TRUE(run.pane.Press("F2", [&] { return run.Status().has_value(); }));
  EXPECT_EQ(run.Status(), 0) << ReadText(run.s / "valgrind.log");
  ASSERT_TRUE(fs::exists(run.s / "valgrind.log")) << "the program did not run under valgrind";
  EXPECT_EQ(ReadText(run.s / "valgrind.log"), "");
  EXPECT_TRUE(fs::exists(run.node / "Schermo.001"));
}

}  // namespace
