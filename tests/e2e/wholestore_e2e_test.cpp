// A store of the image lands whole or not at all, and a reader never sees half of one:
// `confnodo --set` killed at each write of the store and at random moments, failing
// at each write, under a file size limit and on a full file system leaves the image
// byte for byte the old one or the new one; PREPCAR and --show running while --set
// changes the image back and forth each see one of the two; two writers at once never
// undo each other. (The store used to be seven writes into the image in place.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "faultkit.h"
#include "platform/console/ioerror.h"

namespace {

using namespace faultkit;

// Two configurations that differ in six of the block's seven areas.
const std::vector<std::string> SetA = {"--set",         "call=IK0KBX",        "alias=KOBRAX",    "key1=3",
                                       "cpu_speed=9830400", "port1.baud=1200", "port3.frack=400", "port4.maxframe=7"};
const std::vector<std::string> SetB = {"--set",         "call=IW9ZZZ",        "alias=MILANO",    "key1=9",
                                       "cpu_speed=4915200", "port1.baud=9600", "port3.frack=500", "port4.maxframe=3"};

// Starts `program` with `args` in `dir`, its standard output into `out` (or nowhere)
// and its standard error nowhere.
pid_t Spawn(const std::string& program, const fs::path& dir, const std::vector<std::string>& args,
            const fs::path& out = "/dev/null") {
  const std::string path = BinDir + "/" + program;
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int e = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (chdir(dir.c_str()) != 0 || o < 0 || e < 0) _exit(126);
    dup2(o, 1);
    dup2(e, 2);
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) signal(s, SIG_DFL);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// The exit status, or 128 + the signal that ended it.
int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Confnodo(const fs::path& dir, const std::vector<std::string>& args, const fs::path& out = "/dev/null") {
  return Wait(Spawn("confnodo", dir, args, out));
}

// A directory with the image in configuration A, and both images as the real store
// makes them.
struct Node {
  Scratch s;
  fs::path dir = s / "node";
  Bytes a, b;

  explicit Node(std::size_t size = ImageSize) {
    fs::create_directory(dir);
    EXPECT_EQ(Shell(Bin("kobrax-mkimage") + " '" + Image().string() + "' --size " + std::to_string(size) + " >/dev/null"), 0);
    EXPECT_EQ(Confnodo(dir, SetB), 0);
    b = ReadFile(Image());
    EXPECT_EQ(Confnodo(dir, SetA), 0);
    a = ReadFile(Image());
    EXPECT_NE(a, b);
  }
  fs::path Image() const { return dir / "VRKNODE1.IMG"; }
  // The image's directory holds the image and nothing else (a kill -9 may leave the
  // new image's hidden file, `keepHidden`).
  void ExpectNothingBeside(bool keepHidden = false) const {
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name == "VRKNODE1.IMG" || name == ".run.sh" || name == ".out" || name == ".err") continue;  // the run's own
      if (keepHidden && name.rfind(".VRKNODE1.IMG.", 0) == 0) continue;
      ADD_FAILURE() << "left beside the image: " << name;
    }
  }
  void RemoveHidden() const {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(".VRKNODE1.IMG.", 0) == 0) fs::remove(e.path());
  }
};

// The new image has no name until it is whole: its descriptor shows as "#inode (deleted)".
const std::string NewImage = "*/#*";

std::string SetOf(const std::vector<std::string>& set) {
  std::string line;
  for (const std::string& a : set) line += " '" + a + "'";
  return line;
}

ino_t Inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The store's calls on the new image, one by one: a kill -9 in each of its writes and
// in its flush leaves the old image; a full disk there sends the store in place (the
// image the new one, the same file); another error fails it, the image as it was.
TEST(WholeStore, KilledOrFailingAtEachCallOfTheStoreLeavesTheOldImage) {
  Node node;
  int killed = 0;
  for (const char* call : {"write", "fsync"}) {
    for (int from = 1;; ++from) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(from));
      // The reports are compared in UTF-8, whatever locale started the tests.
      const std::string run = "export LC_ALL=C.UTF-8\nexec " + Bin("confnodo") + SetOf(SetB);
      Outcome o = RunScript(node.dir, Under({call, NewImage, from, "EIO", 1, SIGKILL}) + run);
      ASSERT_TRUE(o.ended);
      if (o.status == 0) {  // past the store's last such call: it landed
        EXPECT_EQ(ReadFile(node.Image()), node.b);
        ASSERT_EQ(Confnodo(node.dir, SetA), 0);
        break;
      }
      ASSERT_EQ(o.status, 128 + SIGKILL) << o.err;
      ++killed;
      EXPECT_EQ(ReadFile(node.Image()), node.a) << "a kill in the store changed the image";
      node.ExpectNothingBeside();

      const ino_t inode = Inode(node.Image());
      o = RunScript(node.dir, Under({call, NewImage, from, "ENOSPC", 1}) + run);
      ASSERT_TRUE(o.ended);
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(ReadFile(node.Image()), node.b);
      EXPECT_EQ(Inode(node.Image()), inode) << "not stored in place";
      node.ExpectNothingBeside();
      ASSERT_EQ(Confnodo(node.dir, SetA), 0);

      o = RunScript(node.dir, Under({call, NewImage, from, "EIO", 1}) + run);
      ASSERT_TRUE(o.ended);
      EXPECT_EQ(o.status, IoErrorStatus);
      EXPECT_EQ(o.err, "CONFNODO: Scrittura di VRKNODE1.IMG non riuscita: errore di input/output; il file \xC3\xA8 "
                       "rimasto com'era\n");
      EXPECT_EQ(ReadFile(node.Image()), node.a);
      node.ExpectNothingBeside();
    }
  }
  EXPECT_GE(killed, 2) << "the store's writes and flush were not reached";
}

// The other programs that write an image go through the same store: the editor's F2
// and the sample generator, killed in the write of their new image, leave the image
// as it was; the generator finding no room for a new file writes the image in place.
TEST(WholeStore, TheEditorAndTheGeneratorStoreWholeToo) {
  Node node;
  for (int signal : {SIGKILL, 0}) {
    SCOPED_TRACE(signal);
    const ino_t inode = Inode(node.Image());
    Outcome o = RunScript(node.dir, Under({"write", NewImage, 1, "ENOSPC", 1, signal}) + "exec " + Bin("kobrax-mkimage") +
                                        " VRKNODE1.IMG --call IW9ZZZ");
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(o.status, signal != 0 ? 128 + SIGKILL : 0) << o.err;
    if (signal != 0) {
      EXPECT_EQ(ReadFile(node.Image()), node.a);
    } else {
      EXPECT_EQ(CallSign(ReadFile(node.Image())), "IW9ZZZ");
      EXPECT_EQ(Inode(node.Image()), inode) << "not written in place";
    }
    node.ExpectNothingBeside();
  }
  ASSERT_EQ(Confnodo(node.dir, SetA), 0);
  ConfnodoRun run(node.dir);
  ASSERT_TRUE(run.Start(Under({"write", NewImage, 1, "EIO", 1, SIGKILL})));
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  run.pane.Keys("-l iw9zzz");
  ASSERT_TRUE(run.pane.PressFor("Enter", "IW9ZZZ")) << run.pane.Screen();
  ASSERT_TRUE(run.AnswerTheQuestion("F2"));
  EXPECT_EQ(run.Status(), 128 + SIGKILL);
  EXPECT_EQ(ReadFile(node.Image()), node.a) << "a kill in the editor's store changed the image";
}

// kill -9 at random moments of --set runs that change the image back and forth: each
// time the image is exactly one of the two. (A measurement run with many more kills
// is bench/wholestore.sh.)
TEST(WholeStore, RandomKillsLeaveOneImageOrTheOther) {
  Node node;
  std::mt19937 random(19);
  int old = 0, stored = 0;
  for (int i = 0; i < 60; ++i) {
    const bool toB = ReadFile(node.Image()) == node.a;
    pid_t pid = Spawn("confnodo", node.dir, toB ? SetB : SetA);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    kill(pid, SIGKILL);
    Wait(pid);
    const Bytes now = ReadFile(node.Image());
    ASSERT_TRUE(now == node.a || now == node.b) << "kill " << i << " left a mixed image";
    ((now == node.b) == toB ? stored : old)++;
    node.RemoveHidden();
  }
  std::printf("random kills: %d left the old image, %d the new one\n", old, stored);
}

// A file size limit below the image's size (of 1 MiB; the limit of 400 blocks lets
// the trial of the values in memory pass, whether a block is 512 or 1024 bytes): as
// the limit's signal is taken, the run ends with 128 + SIGXFSZ; ignored, the store
// fails with the I/O error status. Either way the image is whole and nothing is left
// beside it.
TEST(WholeStore, UnderAFileSizeLimitTheImageStaysWhole) {
  Node node(1 << 20);
  std::string set;
  for (const std::string& a : SetB) set += " " + a;
  Outcome o = RunScript(node.dir, "ulimit -f 400\nexec " + Bin("confnodo") + set);
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, 128 + SIGXFSZ) << o.err;
  EXPECT_EQ(ReadFile(node.Image()), node.a);
  node.ExpectNothingBeside();
  o = RunScript(node.dir, "ulimit -f 400\ntrap '' XFSZ\nexec " + Bin("confnodo") + set);
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, IoErrorStatus);
  EXPECT_NE(o.err.find("non riuscita: file troppo grande"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFile(node.Image()), node.a);
  node.ExpectNothingBeside();
}

// A limit below the block's end stops even the trial of the values in memory, before
// any store: the sysop is told so in the words of the other reports (not by the name
// of a file in memory the sysop never heard of), with the I/O error status, whether
// the limit's signal is taken or ignored and with --dry-run too; the image as it was.
TEST(WholeStore, UnderALimitBelowTheBlockTheTrialInMemoryFailsWithAReport) {
  Node node;
  for (const char* trap : {"", "trap '' XFSZ\n"}) {
    for (const char* dryRun : {"", " --dry-run"}) {
      Outcome o = RunScript(node.dir, std::string("ulimit -f 20\n") + trap + "exec " + Bin("confnodo") + dryRun +
                                          " --set call=IW9ZZZ");
      SCOPED_TRACE(std::string(trap) + dryRun);
      ASSERT_TRUE(o.ended);
      EXPECT_EQ(o.status, IoErrorStatus) << o.err;
      EXPECT_EQ(o.err.find("memfd"), std::string::npos) << o.err;
      EXPECT_NE(o.err.find("CONFNODO: prova della scrittura di VRKNODE1.IMG in memoria non riuscita: file troppo grande\n"),
                std::string::npos)
          << o.err;
      EXPECT_NE(o.err.find("CONFNODO: nulla "), std::string::npos) << o.err;
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(ReadFile(node.Image()), node.a);
      node.ExpectNothingBeside();
    }
  }
}

// On a file system that is full: a small one of its own (tmpfs in a mount namespace
// of the test's own, as root), with room for the image but not for its new copy. The
// store goes in place; with --backup, whose copy finds no room, nothing is stored.
TEST(WholeStore, OnAFullFileSystemTheStoreGoesInPlace) {
  if (!IsRoot()) GTEST_SKIP() << "a small file system of its own needs root to mount";
  Node node;
  const fs::path small = node.s / "small";
  fs::create_directory(small);
  WriteFile(node.s / "b.img", node.b);
  const std::string out = node.s.Dir().string();
  const std::string script = "mount -t tmpfs -o size=96k none '" + small.string() + "' || exit 99\ncp '" +
                             node.Image().string() + "' '" + small.string() + "/'\ncd '" + small.string() + "'\n" +
                             Bin("confnodo") + " --backup" + SetOf(SetB) + " 2> '" + out + "/err.backup'; echo $? > '" +
                             out + "/status.backup'\ncmp -s VRKNODE1.IMG '" + node.Image().string() +
                             "' && echo same > '" + out + "/result.backup'\n" + Bin("confnodo") + SetOf(SetB) + " 2> '" +
                             out + "/err'; echo $? > '" + out + "/status'\ncmp -s VRKNODE1.IMG '" + out +
                             "/b.img' && echo new > '" + out + "/result'\nls -A > '" + out + "/entries'\n";
  WriteText(node.s / "full.sh", script);
  const int status = Shell("unshare -m sh '" + (node.s / "full.sh").string() + "'");
  if (status == 99 || !fs::exists(node.s / "status")) GTEST_SKIP() << "no tmpfs could be mounted here";
  EXPECT_EQ(ReadText(node.s / "status.backup"), std::to_string(IoErrorStatus) + "\n") << ReadText(node.s / "err.backup");
  // The backup is named as what failed: without it the store goes in place (below).
  EXPECT_NE(ReadText(node.s / "err.backup").find("Backup di VRKNODE1.IMG non riuscito: spazio esaurito sul disco"),
            std::string::npos)
      << ReadText(node.s / "err.backup");
  EXPECT_EQ(ReadText(node.s / "result.backup"), "same\n") << "the image on the full file system changed";
  EXPECT_EQ(ReadText(node.s / "status"), "0\n") << ReadText(node.s / "err");
  EXPECT_EQ(ReadText(node.s / "result"), "new\n") << "the image on the full file system was not stored";
  EXPECT_EQ(ReadText(node.s / "entries"), "VRKNODE1.IMG\n") << "something was left beside the image";
}

// Readers while --set changes the image back and forth, both ways (an image of one
// link is renamed; one with a second hard link written in place, under the readers'
// lock): every upload file PREPCAR makes is the upload of one of the two images, every
// --show shows one of the two. (bench/wholestore.sh runs the same with many more readers.)
TEST(WholeStore, ReadersDuringStoresSeeOneImageOrTheOther) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "renamed");
    Node node;
    if (inPlace) fs::create_hard_link(node.Image(), node.dir / "OTHER.IMG");
    const ino_t inode = Inode(node.Image());
    auto upload = [&](const Bytes& image) {
      Scratch s;
      WriteFile(s / "X.IMG", image);
      EXPECT_EQ(Wait(Spawn("prepcar", s.Dir(), {"X"})), 0);
      return ReadFile(s / "X.UPL");
    };
    auto show = [&](const Bytes& image) {
      Scratch s;
      WriteFile(s / "VRKNODE1.IMG", image);
      EXPECT_EQ(Confnodo(s.Dir(), {"--show"}, s / "shown"), 0);
      return ReadText(s / "shown");
    };
    const Bytes uploadA = upload(node.a), uploadB = upload(node.b);
    const std::string showA = show(node.a), showB = show(node.b);
    ASSERT_NE(showA, showB);

    std::atomic<bool> done{false};
    std::atomic<int> stores{0};
    std::thread writer([&] {
      for (bool toB = true; !done; toB = !toB)
        if (Confnodo(node.dir, toB ? SetB : SetA) == 0) ++stores;
    });
    fs::create_symlink(node.Image(), node.s / "X.IMG");
    int a = 0, b = 0, mixed = 0;
    for (int i = 0; i < 40; ++i) {
      EXPECT_EQ(Wait(Spawn("prepcar", node.s.Dir(), {"X"})), 0);
      const Bytes got = ReadFile(node.s / "X.UPL");
      (got == uploadA ? a : got == uploadB ? b : mixed)++;
      EXPECT_EQ(Confnodo(node.dir, {"--show"}, node.s / "shown"), 0) << "--show refused or failed during a store";
      const std::string shown = ReadText(node.s / "shown");
      if (shown != showA && shown != showB) ++mixed;
    }
    done = true;
    writer.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(stores, 0);
    if (inPlace) {
      EXPECT_EQ(Inode(node.Image()), inode) << "not stored in place";
    }
    std::printf("readers during %d stores %s: %d uploads of the one, %d of the other, %d mixed\n", stores.load(),
                inPlace ? "in place" : "renamed", a, b, mixed);
  }
}

// A failed flush is no success, either way: the directory's after the rename, the
// image's own after a store in place. The changes are told (they may be in the image),
// then that they are not known to be on the disk, with the I/O error status.
TEST(WholeStore, AFailedFlushIsNoSuccess) {
  struct Case {
    const char* name;
    bool inPlace;
    std::string file;  // whose flush fails
  };
  for (const Case& c : {Case{"renamed, the directory", false, "*/node"}, Case{"in place, the image", true, "*/VRKNODE1.IMG"}}) {
    SCOPED_TRACE(c.name);
    Node node;
    if (c.inPlace) fs::create_hard_link(node.Image(), node.dir / "OTHER.IMG");
    Outcome o = RunScript(node.s.Dir(), "cd '" + node.dir.string() + "'\nexport LC_ALL=C.UTF-8\n" +
                                            Under({"fsync", c.file, 1, "EIO"}) + "exec " + Bin("confnodo") +
                                            " --set alias=MILANO");
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(o.status, IoErrorStatus);
    EXPECT_EQ(o.out, "alias: KOBRAX -> MILANO\n");
    EXPECT_EQ(o.err, "CONFNODO: Scrittura di VRKNODE1.IMG non confermata dal disco: errore di input/output; "
                     "l'immagine pu\xC3\xB2 essere aggiornata, ma non \xC3\xA8 certo che sia sul disco\n");
    EXPECT_NE(ReadText(node.dir / "VRKNODE1.IMG").find("MILANO"), std::string::npos);
  }
}

// Files that look like a store's copies or PREPCAR's, planted by another user in a
// sticky directory everybody may write (or the user's own, for a plain user), are
// never removed for their name, however old, by a store with or without --backup or
// by PREPCAR.
TEST(WholeStore, LookAlikeFilesOfAnotherUserStay) {
  Node node;
  ASSERT_EQ(::chmod(node.dir.c_str(), 01777), 0);
  WriteFile(node.dir / "NODO.IMG", node.a);
  const std::vector<std::string> lookAlikes{".VRKNODE1.IMG.abcdef", ".VRKNODE1.IMG~.abcdef", ".VRKNODE1.IMG.before",
                                            ".NODO.UPL.abcdef"};
  const timespec past[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  for (const std::string& name : lookAlikes) {
    WriteText(node.dir / name, "theirs");
    ASSERT_EQ(::utimensat(AT_FDCWD, (node.dir / name).c_str(), past, 0), 0);
    if (IsRoot()) {
      ASSERT_EQ(::chown((node.dir / name).c_str(), 65534, 65534), 0);
    }
  }
  EXPECT_EQ(Confnodo(node.dir, SetB), 0);
  std::vector<std::string> backup = SetA;
  backup.push_back("--backup");
  EXPECT_EQ(Confnodo(node.dir, backup), 0);
  EXPECT_EQ(Wait(Spawn("prepcar", node.dir, {"NODO"})), 0);
  for (const std::string& name : lookAlikes) EXPECT_EQ(ReadText(node.dir / name), "theirs") << name;
}

// Two writers at once: the second either is refused while the first holds the image
// or stores over what the first stored; neither undoes the other's change. (A lock
// taken on an image that the first one's store has just renamed away is let go.)
TEST(WholeStore, TwoWritersAtOnceNeverUndoEachOther) {
  Node node;
  int both = 0;
  for (int round = 0; round < 30; ++round) {
    const std::string alias = round % 2 ? "MILANO" : "TORINO", call = round % 2 ? "IW9ZZZ" : "IK1ABC";
    pid_t first = Spawn("confnodo", node.dir, {"--set", "alias=" + alias});
    pid_t second = Spawn("confnodo", node.dir, {"--set", "call=" + call});
    const int one = Wait(first), two = Wait(second);
    ASSERT_TRUE(one == 0 || one == 75) << one;
    ASSERT_TRUE(two == 0 || two == 75) << two;
    const std::string shown = [&] {
      EXPECT_EQ(Confnodo(node.dir, {"--show"}, node.s / "shown"), 0);
      return ReadText(node.s / "shown");
    }();
    if (one == 0) {
      EXPECT_NE(shown.find("alias = " + alias + "\n"), std::string::npos) << "round " << round;
    }
    if (two == 0) {
      EXPECT_NE(shown.find("call = " + call + "\n"), std::string::npos) << "round " << round;
    }
    if (one == 0 && two == 0) ++both;
    node.ExpectNothingBeside();
  }
  std::printf("two writers at once: both stored in %d of 30 rounds\n", both);
}

}  // namespace
