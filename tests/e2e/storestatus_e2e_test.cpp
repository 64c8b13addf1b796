// What --set and --apply tell a script by their status and their lines when something
// comes between them and their report: a signal before the store (nothing written,
// 128 + n), a signal during it (the store lands, its change lines are printed, then
// 128 + n), a report that cannot be written after a store, a name that leads to no
// file. The signal is sent by strace at a system call of the moment it stands for,
// so that each case is the same at every run.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "faultkit.h"
#include "platform/console/ioerror.h"

namespace {

using namespace faultkit;

const std::string Changed = "call: IK0KBX -> IW9ZZZ\n";

bool StraceWorks() { return Shell("strace -f -o /dev/null true >/dev/null 2>&1") == 0; }

// An image of the generator's in a scratch directory.
struct Node {
  Scratch s;
  Bytes before;
  Node() {
    EXPECT_EQ(Shell(Bin("kobrax-mkimage") + " '" + (s / "VRKNODE1.IMG").string() + "' >/dev/null"), 0);
    before = ReadFile(s / "VRKNODE1.IMG");
  }
  std::string Call() const { return CallSign(ReadFile(s / "VRKNODE1.IMG")); }
  Outcome Run(const std::string& script) const { return RunScript(s.Dir(), "export LANG=C.UTF-8\n" + script); }
};

struct SignalCase {
  const char* name;
  const char* inject;  // strace's -e inject=..., at the moment the case stands for
  int signal;
  bool stored;  // the store began: it lands and its change lines are printed
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalAroundTheStore : public ::testing::TestWithParam<SignalCase> {};

// Both writers, --set and --apply (its file read before), meet the same rule.
TEST_P(SignalAroundTheStore, StopsItBeforeOrReportsItAfter) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace a program here";
  const SignalCase& c = GetParam();
  for (const char* args : {"--set call=IW9ZZZ", "--apply values"}) {
    SCOPED_TRACE(args);
    Node node;
    WriteText(node.s / "values", "call = IW9ZZZ\n");
    Outcome o = node.Run(std::string("exec strace -f -o /dev/null -e inject=") + c.inject + " " + Bin("confnodo") + " " +
                         args);
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(o.status, 128 + c.signal) << o.err;
    EXPECT_EQ(o.err, "");
    if (c.stored) {
      EXPECT_EQ(o.out, Changed);
      EXPECT_EQ(node.Call(), "IW9ZZZ");
    } else {
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(ReadFile(node.s / "VRKNODE1.IMG"), node.before) << "the image was written";
    }
    // Only the image, and the --apply file: nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(node.s.Dir()), fs::directory_iterator()), 5) << "a file was left";
  }
}

// The trial of the values in memory is the one file in memory the run makes; the
// first flush is the store's own, whichever way the store takes.
INSTANTIATE_TEST_SUITE_P(
    Moments, SignalAroundTheStore,
    ::testing::Values(SignalCase{"TermAtTheTrialInMemory", "memfd_create:signal=SIGTERM", SIGTERM, false},
                      SignalCase{"HangUpAtTheTrialInMemory", "memfd_create:signal=SIGHUP", SIGHUP, false},
                      SignalCase{"TermDuringTheStore", "fsync,fdatasync:signal=SIGTERM:when=1", SIGTERM, true},
                      SignalCase{"InterruptDuringTheStore", "fsync,fdatasync:signal=SIGINT:when=1", SIGINT, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard output full: the store has landed, and the message says so instead of
// passing for a failure that changed nothing; the status is the I/O error one.
TEST(ReportAfterTheStore, NotWrittenSaysTheImageWasStored) {
  Node node;
  Outcome o = node.Run("exec " + Bin("confnodo") + " --set call=IW9ZZZ >/dev/full");
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, IoErrorStatus);
  EXPECT_EQ(o.err,
            "CONFNODO: VRKNODE1.IMG aggiornato, ma l'elenco delle modifiche non \xC3\xA8 stato scritto: spazio esaurito sul "
            "disco\n");
  EXPECT_EQ(node.Call(), "IW9ZZZ");
  // The JSON report is the same report.
  o = node.Run("exec " + Bin("confnodo") + " --json --set call=IW7JSN >/dev/full");
  EXPECT_EQ(o.status, IoErrorStatus);
  EXPECT_NE(o.err.find("CONFNODO: VRKNODE1.IMG aggiornato, ma l'elenco delle modifiche non \xC3\xA8 stato scritto"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(node.Call(), "IW7JSN");
  // A dry run wrote nothing, and says that.
  o = node.Run("exec " + Bin("confnodo") + " --dry-run --set call=IW8NEW >/dev/full");
  EXPECT_EQ(o.status, IoErrorStatus);
  EXPECT_EQ(o.err,
            "CONFNODO: VRKNODE1.IMG non modificato, ma l'elenco delle modifiche non \xC3\xA8 stato scritto: spazio esaurito "
            "sul disco\n");
  EXPECT_EQ(node.Call(), "IW7JSN");
}

// A name with a slash after the image's (ENOTDIR) leads to no file: refused at the
// open with its own reason, never taken for an image another program replaced.
TEST(NameThatLeadsNowhere, IsRefusedWithItsOwnReason) {
  Node node;
  Outcome o = node.Run("exec " + Bin("confnodo") + " --image VRKNODE1.IMG/ --set call=IW9ZZZ");
  EXPECT_EQ(o.status, 66);
  EXPECT_EQ(o.err, "CONFNODO: Il file VRKNODE1.IMG/ non si pu\xC3\xB2 aprire: non \xC3\xA8 una directory\n");
  EXPECT_EQ(ReadFile(node.s / "VRKNODE1.IMG"), node.before);
}

}  // namespace
