// --backup: the image as it was before a store kept as NAME~ beside it, only when a
// store changed something, under that name before the image is touched, with the
// image's mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/commandlinerun.h"
#include "e2e/faultkit.h"
#include "e2e/runprogram.h"

namespace {

using namespace commandlinerun;

class BackupE2E : public CommandLineE2E {
 protected:
  fs::path Backup() const { return dir_ / "VRKNODE1.IMG~"; }

  // The names in the directory but the test's own files: a new copy left behind shows.
  static std::vector<std::string> Names(const fs::path& dir) {
    const std::vector<std::string> own{".stdout", ".stderr", ".run.sh", ".out", ".err", "input"};
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (std::find(own.begin(), own.end(), e.path().filename().string()) == own.end())
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static ino_t Inode(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

TEST_F(BackupE2E, AStoreKeepsTheImageAsItWasWithItsMode) {
  Bytes before = MakeImage();
  fs::permissions(Image(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Outcome o = Run({"--set", "alias=MILANO", "--backup"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "alias: KOBRAX -> MILANO\n");
  EXPECT_EQ(runprogram::ReadBytes(Backup()), before);
  EXPECT_EQ(fs::status(Backup()).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"VRKNODE1.IMG", "VRKNODE1.IMG~"}));

  // The next store replaces the backup whole: a new file renamed over it, never written
  // in place (a hard link to the old backup keeps its bytes).
  const Bytes second = runprogram::ReadBytes(Image());
  ASSERT_EQ(::link(Backup().c_str(), (dir_ / "old-backup").c_str()), 0);
  faultkit::Outcome applied = RunWithInput("--apply - --backup", "{\"alias\": \"TORINO\"}");
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(runprogram::ReadBytes(Backup()), second);
  EXPECT_EQ(runprogram::ReadBytes(dir_ / "old-backup"), before);
  EXPECT_NE(Inode(Backup()), Inode(dir_ / "old-backup"));
  EXPECT_NE(Run({"--show"}).out.find("alias = TORINO\n"), std::string::npos);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"VRKNODE1.IMG", "VRKNODE1.IMG~", "old-backup"}));
}

TEST_F(BackupE2E, NothingWrittenKeepsNoBackup) {
  MakeImage();
  faultkit::WriteFile(Backup(), Bytes{'o', 'l', 'd'});
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : std::vector<Case>{{{"--set", "alias=kobrax", "--backup"}, 0},  // the alias it has
                                         {{"--set", "alias=MILANO", "--backup", "--dry-run"}, 3},
                                         {{"--set", "key1=x", "--backup"}, 1},
                                         {{"--set", "port1.kiss=SI", "--backup"}, 1}}) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    EXPECT_EQ(Run(c.args).status, c.status);
    EXPECT_EQ(runprogram::ReadBytes(Backup()), (Bytes{'o', 'l', 'd'})) << "the backup was replaced";
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"VRKNODE1.IMG", "VRKNODE1.IMG~"}));
  }
  // And none where there was none.
  fs::remove(Backup());
  EXPECT_EQ(Run({"--set", "alias=KOBRAX", "--backup"}).status, 0);
  EXPECT_FALSE(fs::exists(Backup()));
}

TEST_F(BackupE2E, TheBackupIsBesideTheImageTheOptionNames) {
  fs::create_directory(dir_ / "nodes");
  Bytes before = MakeImage("", dir_ / "nodes" / "N1.IMG");
  Outcome o = Run({"--image", "nodes/N1.IMG", "--backup", "--set", "call=IW2XYZ"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(runprogram::ReadBytes(dir_ / "nodes" / "N1.IMG~"), before);
  EXPECT_EQ(Names(dir_ / "nodes"), (std::vector<std::string>{"N1.IMG", "N1.IMG~"}));
}

TEST_F(BackupE2E, ABackupThatCannotBeMadeStopsTheStore) {
  Bytes image = MakeImage();
  fs::create_directories(Backup() / "inside");  // no file can be renamed over it
  Outcome o = Run({"--set", "alias=MILANO", "--backup"});
  EXPECT_EQ(o.status, 74);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "CONFNODO: Backup di VRKNODE1.IMG non riuscito: \xC3\xA8 una directory; il file \xC3\xA8 "
                   "rimasto com'era\n");
  ExpectUntouched(image);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"VRKNODE1.IMG", "VRKNODE1.IMG~"}));
  EXPECT_TRUE(fs::is_directory(Backup() / "inside"));
}

// A store in place (the image has a second hard link) keeps its backup in a new copy,
// which has no name until it is whole ("#inode (deleted)" to the fault library). The
// disk filling up while it is written, or its flush failing, stops the store.
TEST_F(BackupE2E, ABackupThatCannotBeWrittenStopsTheStore) {
  Bytes image = MakeImage();
  fs::create_hard_link(Image(), dir_ / "OTHER.IMG");
  faultkit::WriteFile(Backup(), Bytes{'o', 'l', 'd'});
  for (const char* call : {"write", "fsync"}) {
    SCOPED_TRACE(call);
    faultkit::Outcome o = faultkit::RunScript(
        dir_, faultkit::Under({call, "*/#*", 1, "ENOSPC"}) + "LANG=C.UTF-8 exec " + faultkit::Bin("confnodo") +
                  " --set alias=MILANO --backup");
    EXPECT_EQ(o.status, 74);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "CONFNODO: Backup di VRKNODE1.IMG non riuscito: spazio esaurito sul disco; il file \xC3\xA8 "
                     "rimasto com'era\n");
    ExpectUntouched(image);
    EXPECT_EQ(runprogram::ReadBytes(Backup()), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"OTHER.IMG", "VRKNODE1.IMG", "VRKNODE1.IMG~"}));
  }
}

// A store with --backup killed outright in the write of the backup's copy leaves
// nothing beside the image (the copy had no name yet). Files that merely look like a
// store's copies, another user's or the sysop's own, are never removed for their name.
TEST_F(BackupE2E, NothingIsLeftByAKilledStoreAndNothingRemovedForItsName) {
  Bytes image = MakeImage();
  fs::create_hard_link(Image(), dir_ / "OTHER.IMG");
  const std::vector<std::string> lookAlikes{".VRKNODE1.IMG.abcdef", ".VRKNODE1.IMG~.abcdef", ".VRKNODE1.IMG.before"};
  for (const std::string& name : lookAlikes) faultkit::WriteFile(dir_ / name, Bytes{'m', 'i', 'n', 'e'});
  const timespec past[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  for (const std::string& name : lookAlikes) ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / name).c_str(), past, 0), 0);
  std::vector<std::string> expected{"OTHER.IMG", "VRKNODE1.IMG"};
  expected.insert(expected.end(), lookAlikes.begin(), lookAlikes.end());
  std::sort(expected.begin(), expected.end());

  faultkit::Outcome o = faultkit::RunScript(
      dir_, faultkit::Under({"write", "*/#*", 1, "EIO", 1, SIGKILL}) + "LANG=C.UTF-8 exec " +
                faultkit::Bin("confnodo") + " --set alias=MILANO --backup");
  ASSERT_EQ(o.status, 128 + SIGKILL) << o.err;
  ExpectUntouched(image);
  EXPECT_EQ(Names(dir_), expected);
  for (const char* args : {"--set alias=MILANO", "--set alias=TORINO --backup"}) {
    faultkit::Outcome stored = faultkit::RunScript(dir_, "LANG=C.UTF-8 exec " + faultkit::Bin("confnodo") + " " + args);
    EXPECT_EQ(stored.status, 0) << stored.err;
  }
  expected.push_back("VRKNODE1.IMG~");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir_), expected);
  for (const std::string& name : lookAlikes) EXPECT_EQ(runprogram::ReadBytes(dir_ / name), (Bytes{'m', 'i', 'n', 'e'}));
}

// A store with --backup killed between the backup's link and the image's rename leaves
// the image under both names, one file. The next store, with --backup or without,
// renames: the backup keeps the old bytes (written in place it would change with the
// image).
TEST_F(BackupE2E, ABackupLeftAsASecondLinkOfTheImageKeepsTheOldBytes) {
  for (const char* backup : {"", "--backup"}) {
    SCOPED_TRACE(backup);
    fs::remove(Image());
    fs::remove(Backup());
    Bytes image = MakeImage();
    ASSERT_EQ(::link(Image().c_str(), Backup().c_str()), 0);
    std::vector<std::string> args{"--set", "alias=MILANO"};
    if (*backup != '\0') args.push_back(backup);
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(runprogram::ReadBytes(Backup()), image);
    EXPECT_NE(Inode(Backup()), Inode(Image()));
    EXPECT_NE(Run({"--show"}).out.find("alias = MILANO\n"), std::string::npos);
  }
}

// The backup is under its name and flushed before the image is touched: where the
// flush of its directory fails, nothing is stored (the backup holds the image's bytes,
// which are the same), also for an image named through a symbolic link, whose backup
// is beside the file the link leads to.
TEST_F(BackupE2E, ABackupNotKnownToBeOnTheDiskStopsTheStore) {
  Bytes image = MakeImage();
  fs::create_directory(dir_ / "real");
  fs::rename(Image(), dir_ / "real" / "NODO.IMG");
  fs::create_symlink("real/NODO.IMG", dir_ / "LINK.IMG");
  for (const char* name : {"real/NODO.IMG", "LINK.IMG"}) {
    SCOPED_TRACE(name);
    faultkit::Outcome o = faultkit::RunScript(
        dir_, faultkit::Under({"fsync", "*/real", 1, "EIO"}) + "LANG=C.UTF-8 exec " + faultkit::Bin("confnodo") +
                  " --image " + name + " --set alias=MILANO --backup");
    EXPECT_EQ(o.status, 74);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, std::string("CONFNODO: Backup di ") + name +
                         " non riuscito: errore di input/output; il file \xC3\xA8 rimasto com'era\n");
    ExpectUntouched(image, dir_ / "real" / "NODO.IMG");
    EXPECT_EQ(runprogram::ReadBytes(dir_ / "real" / "NODO.IMG~"), image);
    EXPECT_EQ(Names(dir_ / "real"), (std::vector<std::string>{"NODO.IMG", "NODO.IMG~"}));
  }
}

TEST_F(BackupE2E, BackupGoesOnlyWithModesThatWrite) {
  MakeImage();
  for (const char* mode : {"--show", "--get", "--check"}) {
    for (const char* option : {"--backup", "--suffix=.bak", "--backup=numbered"}) {
      std::vector<std::string> args{mode, option};
      if (std::string(mode) == "--get") args.push_back("call");
      Outcome o = Run(args);
      EXPECT_EQ(o.status, 2) << mode << " " << option;
      EXPECT_EQ(o.err, "CONFNODO: --backup e --suffix vanno con --set, --apply o l'editor\n" + UsageHint);
    }
  }
}

// --- The kinds of backup, as cp, mv and install make them ---------------------------------

struct ControlCase {
  const char* name;
  std::string environment;          // assignments before the program
  std::string options;              // beside --set
  std::vector<std::string> before;  // numbered backups there before (empty files)
  std::vector<std::string> after;   // the directory's names after two stores that change
  std::string newest;               // the backup that holds the image as the first store left it
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class BackupControls : public BackupE2E, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(BackupControls, NameTheBackupAsTheGnuToolsDo) {
  const ControlCase& c = GetParam();
  const Bytes original = MakeImage();
  for (const std::string& name : c.before) faultkit::WriteText(dir_ / name, "");
  const std::string run = "export LANG=C.UTF-8\n" + c.environment + " exec " + faultkit::Bin("confnodo") + " " + c.options;
  faultkit::Outcome first = faultkit::RunScript(dir_, run + " --set key1=1");
  ASSERT_EQ(first.status, 0) << first.err;
  const Bytes afterFirst = runprogram::ReadBytes(Image());
  faultkit::Outcome second = faultkit::RunScript(dir_, run + " --set key1=2");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "key1: 1 -> 2\n");
  EXPECT_EQ(Names(dir_), c.after);
  if (!c.newest.empty()) {
    EXPECT_EQ(runprogram::ReadBytes(dir_ / c.newest), afterFirst);
  }
  // A first numbered backup holds the image as it was before both.
  if (c.before.empty() && std::find(c.after.begin(), c.after.end(), "VRKNODE1.IMG.~1~") != c.after.end()) {
    EXPECT_EQ(runprogram::ReadBytes(dir_ / "VRKNODE1.IMG.~1~"), original);
  }
}

const std::string I = "VRKNODE1.IMG";

INSTANTIATE_TEST_SUITE_P(
    Kinds, BackupControls,
    ::testing::Values(
        ControlCase{"Simple", "", "--backup=simple", {}, {I, I + "~"}, I + "~"},
        ControlCase{"Never", "", "--backup=never", {}, {I, I + "~"}, I + "~"},
        ControlCase{"Numbered", "", "--backup=numbered", {}, {I, I + ".~1~", I + ".~2~"}, I + ".~2~"},
        ControlCase{"T", "", "--backup=t", {}, {I, I + ".~1~", I + ".~2~"}, I + ".~2~"},
        ControlCase{"NumberedAfterTheHighest", "", "--backup=numbered", {I + ".~3~", I + ".~12~"},
                    {I, I + ".~12~", I + ".~13~", I + ".~14~", I + ".~3~"}, I + ".~14~"},
        ControlCase{"ExistingWithoutNumbered", "", "--backup=existing", {}, {I, I + "~"}, I + "~"},
        ControlCase{"NilWithNumbered", "", "--backup=nil", {I + ".~3~"}, {I, I + ".~3~", I + ".~4~", I + ".~5~"},
                    I + ".~5~"},
        ControlCase{"BackupAloneIsExisting", "", "--backup", {I + ".~1~"}, {I, I + ".~1~", I + ".~2~", I + ".~3~"},
                    I + ".~3~"},
        ControlCase{"None", "", "--backup=none", {}, {I}, ""},
        ControlCase{"Off", "VERSION_CONTROL=numbered", "--backup=off", {}, {I}, ""},
        ControlCase{"AStartOfAWord", "", "--backup=nu", {}, {I, I + ".~1~", I + ".~2~"}, I + ".~2~"},
        ControlCase{"VersionControl", "VERSION_CONTROL=numbered", "--backup", {}, {I, I + ".~1~", I + ".~2~"},
                    I + ".~2~"},
        ControlCase{"VersionControlT", "VERSION_CONTROL=t", "--backup", {}, {I, I + ".~1~", I + ".~2~"}, I + ".~2~"},
        ControlCase{"VersionControlNone", "VERSION_CONTROL=none", "--backup", {}, {I}, ""},
        ControlCase{"TheWordBeforeVersionControl", "VERSION_CONTROL=numbered", "--backup=simple", {}, {I, I + "~"},
                    I + "~"},
        ControlCase{"VersionControlAloneAsksForNone", "VERSION_CONTROL=numbered", "", {}, {I}, ""},
        ControlCase{"Suffix", "", "--suffix=.bak", {}, {I, I + ".bak"}, I + ".bak"},
        ControlCase{"SuffixAsItsOwnArgument", "", "--backup=simple --suffix .old", {}, {I, I + ".old"}, I + ".old"},
        ControlCase{"SuffixWithNumbered", "", "--backup=numbered --suffix=.bak", {}, {I, I + ".~1~", I + ".~2~"},
                    I + ".~2~"},
        ControlCase{"SimpleBackupSuffix", "SIMPLE_BACKUP_SUFFIX=.orig", "--backup", {}, {I, I + ".orig"}, I + ".orig"},
        ControlCase{"SuffixBeforeTheEnvironment", "SIMPLE_BACKUP_SUFFIX=.orig", "--suffix=.bak", {}, {I, I + ".bak"},
                    I + ".bak"},
        ControlCase{"SimpleBackupSuffixAloneAsksForNone", "SIMPLE_BACKUP_SUFFIX=.orig", "", {}, {I}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupE2E, AWrongControlOrSuffixIsAWrongCommandLine) {
  Bytes image = MakeImage();
  struct Case {
    std::string script;
    std::string err;
  };
  const Case cases[] = {
      {"--backup=always",
       "CONFNODO: --backup: tipo di copia sconosciuto: always (none/off, numbered/t, existing/nil, simple/never)\n"},
      {"--backup=n", "CONFNODO: --backup: tipo di copia ambiguo: n (none/off, numbered/t, existing/nil, simple/never)\n"},
      {"--backup=simple --backup=numbered", "CONFNODO: --backup data due volte, con due tipi diversi\n"},
      {"--suffix=a/b", "CONFNODO: --suffix dev'essere un testo senza /\n"},
      {"--suffix=", "CONFNODO: --suffix senza il suffisso\n"},
      // A word after --backup, not joined to it, is told how to join it (it was taken
      // for an assignment without "=").
      {"--backup numbered", "CONFNODO: il tipo di copia va unito con =: --backup=numbered\n"},
      {"--backup nil", "CONFNODO: il tipo di copia va unito con =: --backup=nil\n"},
  };
  for (const Case& c : cases) {
    faultkit::Outcome o = faultkit::RunScript(dir_, "export LANG=C.UTF-8\nexec " + faultkit::Bin("confnodo") + " " +
                                                        c.script + " --set key1=7");
    EXPECT_EQ(o.status, 2) << c.script;
    EXPECT_EQ(o.err, c.err + UsageHint) << c.script;
  }
  faultkit::Outcome environment = faultkit::RunScript(
      dir_, "export LANG=C.UTF-8 VERSION_CONTROL=bogus\nexec " + faultkit::Bin("confnodo") + " --backup --set key1=7");
  EXPECT_EQ(environment.status, 2);
  EXPECT_EQ(environment.err,
            "CONFNODO: VERSION_CONTROL: tipo di copia sconosciuto: bogus (none/off, numbered/t, existing/nil, simple/never)\n" +
                UsageHint);
  ExpectUntouched(image);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"VRKNODE1.IMG"}));
}

// The editor's F2 with --backup; an F2 that changes nothing keeps the backup of the
// last store that did.
TEST(BackupEditor, F2KeepsTheImageAsItWas) {
  faultkit::ConfnodoRun run;
  const faultkit::Bytes before = run.MakeImage();
  const fs::path backup = run.node / "VRKNODE1.IMG~";
  ASSERT_TRUE(run.Start("", "--backup"));
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  run.pane.Keys("-l iw9zzz");
  ASSERT_TRUE(run.pane.PressFor("Enter", "IW9ZZZ")) << run.pane.Screen();
  ASSERT_TRUE(run.AnswerTheQuestion("F2"));
  EXPECT_EQ(run.Status(), 0);
  EXPECT_EQ(faultkit::ReadFile(backup), before);
  const faultkit::Bytes stored = faultkit::ReadFile(run.Image());
  EXPECT_EQ(faultkit::CallSign(stored), "IW9ZZZ");

  faultkit::ConfnodoRun again(run.node);
  ASSERT_TRUE(again.Start("", "--backup"));
  ASSERT_TRUE(again.pane.WaitFor("IW9ZZZ")) << again.pane.Screen();
  ASSERT_TRUE(again.AnswerTheQuestion("F2"));
  EXPECT_EQ(again.Status(), 0);
  EXPECT_EQ(faultkit::ReadFile(backup), before) << "an unchanged store replaced the backup";
  EXPECT_EQ(faultkit::ReadFile(run.Image()), stored);
}

// strace's fault injection at every flush, link, rename and write in place of a store
// with --backup, both ways (an image of one link is renamed, one with a second hard
// link written in place), as root and as a plain user: each call in turn fails with EIO
// or the program is killed (SIGKILL) as it makes it. Whatever happens, the image is the
// old one or the new one, the old bytes are under NAME or NAME~, the backup is the
// older backup or the old image, and a status 0 means both are in place.
TEST(BackupInjected, EveryFlushLinkRenameAndWriteFailingOrKilledKeepsTheOldBytes) {
  using namespace faultkit;
  using faultkit::Bytes;
  if (Shell("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed";
  struct Runner {
    const char* name;
    std::string prefix;
  };
  std::vector<Runner> runners{{IsRoot() ? "root" : "the user", ""}};
  if (IsRoot() && access("/usr/bin/setpriv", X_OK) == 0)
    runners.push_back({"nobody", "setpriv --reuid=65534 --regid=65534 --clear-groups "});
  // Both stretches of the block change: the store in place makes two writes.
  const std::string set = " --backup --set call=IW9ZZZ alias=MILANO port1.baud=9600";
  int injected = 0, lost = 0, leftBehind = 0;
  for (const Runner& runner : runners) {
    for (const bool inPlace : {false, true}) {
      Scratch s;
      if (runner.prefix.size() > 0) Unprivileged(s);
      const fs::path dir = s / "node", image = dir / "VRKNODE1.IMG", backup = dir / "VRKNODE1.IMG~";
      fs::create_directory(dir);
      fs::create_directory(s / "out");  // the trace, where the runner may write it
      if (!runner.prefix.empty()) Shell("chown 65534 '" + (s / "out").string() + "'");
      ASSERT_EQ(Shell(Bin("kobrax-mkimage") + " '" + image.string() + "' >/dev/null"), 0);
      const Bytes a = ReadFile(image), previous = Pattern(a.size(), 99);
      ASSERT_EQ(Shell("cd '" + dir.string() + "' && " + Bin("confnodo") + set + " >/dev/null"), 0);
      const Bytes b = ReadFile(image);
      ASSERT_NE(a, b);
      // What a kill between the two writes in place leaves: the first stretch new (the
      // window of the store in place, doc/reliability.md), the old bytes then in NAME~.
      Bytes half = a;
      std::copy(b.begin() + sampleimage::CallSignAt, b.begin() + sampleimage::AliasAt + 7,
                half.begin() + sampleimage::CallSignAt);
      auto reset = [&] {
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        WriteFile(image, a);
        WriteFile(backup, previous);
        if (inPlace) fs::create_hard_link(image, dir / "OTHER.IMG");
        if (!runner.prefix.empty()) Shell("chown -R 65534:65534 '" + dir.string() + "'");
      };
      for (const char* call : {"fsync", "fdatasync", "linkat", "renameat", "pwrite64"}) {
        for (const char* fault : {"error=EIO", "signal=SIGKILL"}) {
          for (int when = 1; when < 20; ++when) {
            SCOPED_TRACE(std::string(runner.name) + (inPlace ? " in place " : " renamed ") + call + ":" + fault +
                         ":when=" + std::to_string(when));
            reset();
            const std::string trace = (s / "out" / "trace").string();
            // strace as the caller, the runner under it: a program in a clone only its
            // owner may reach (root's in /root) is still started as the other user.
            faultkit::Outcome o = RunScript(s.Dir(), "cd '" + dir.string() + "'\nexport LC_ALL=C.UTF-8\nexec " +
                                               "strace -f -q -o '" + trace + "' -e trace=" + call + " -e inject=" +
                                               call + ":" + fault + ":when=" + std::to_string(when) + " " +
                                               runner.prefix + Bin("confnodo") + set);
            ASSERT_TRUE(o.ended);
            const Bytes now = ReadFile(image), kept = ReadFile(backup);
            const std::string traced = ReadText(trace);
            const bool hit = traced.find("INJECTED") != std::string::npos || traced.find("killed by SIGKILL") != std::string::npos;
            if (!hit) {  // past the store's last such call
              EXPECT_EQ(o.status, 0) << o.err;
              EXPECT_TRUE(now == b) << "not stored";
              EXPECT_TRUE(kept == a) << "no backup";
              break;
            }
            ++injected;
            const bool killed = o.status == 128 + SIGKILL;
            EXPECT_TRUE(now == a || now == b || (inPlace && killed && now == half)) << "a mixed image";
            EXPECT_TRUE(kept == previous || kept == a) << "the backup holds neither the older backup nor the old image";
            if (now != a && kept != a) ++lost;
            EXPECT_TRUE(now == a || kept == a) << "the old image is lost";
            if (inPlace) {
              EXPECT_TRUE(ReadFile(dir / "OTHER.IMG") == now) << "the second link is not the image";
            }
            if (o.status == 0) {
              EXPECT_TRUE(now == b && kept == a) << "status 0, but not stored with its backup";
            } else if (std::string(fault) == "signal=SIGKILL") {
              EXPECT_TRUE(killed) << o.status << o.err;
            } else {
              EXPECT_EQ(o.status, 74) << o.err;
              const bool unchanged = o.err.find("rimasto com'era") != std::string::npos;
              EXPECT_TRUE(unchanged || o.err.find("non confermata dal disco") != std::string::npos) << o.err;
              if (unchanged) {
                EXPECT_TRUE(now == a) << o.err;
              }
            }
            // A kill between a link under a hidden name and its rename leaves that name,
            // whole: the old image or the new one.
            for (const auto& e : fs::directory_iterator(dir)) {
              const std::string name = e.path().filename().string();
              if (name == "VRKNODE1.IMG" || name == "VRKNODE1.IMG~" || name == "OTHER.IMG") continue;
              ++leftBehind;
              EXPECT_EQ(o.status, 128 + SIGKILL) << "left beside the image: " << name;
              const Bytes there = ReadFile(e.path());
              EXPECT_TRUE(there == a || there == b) << name << " is no whole image";
            }
          }
        }
      }
    }
  }
  EXPECT_GT(injected, 20);
  std::printf("injected faults: %d, old images lost: %d, hidden names left by a kill: %d\n", injected, lost,
              leftBehind);
}

// A store that renames, its backup's name free (a numbered backup's always is, NAME~
// the first time): the old image is linked straight under that name. Killed at any
// link or rename, the old file has no name but the image's and the backup's (a hidden
// second one made every later store go in place, the backup's hidden name with it),
// the old bytes are under one of them, and the next store renames again.
struct FreeBackupName {
  const char* option;
  const char* backup;  // the name it takes in an empty directory
};

TEST(BackupInjected, AKillAtTheLinkOfAFreeBackupNameLeavesNoOtherNameOfTheOldImage) {
  using namespace faultkit;
  using faultkit::Bytes;
  if (Shell("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed";
  for (const FreeBackupName& c :
       {FreeBackupName{"--backup", "VRKNODE1.IMG~"}, FreeBackupName{"--backup=numbered", "VRKNODE1.IMG.~1~"}}) {
    for (const char* call : {"linkat", "renameat"}) {
      for (int when = 1; when < 6; ++when) {
        SCOPED_TRACE(std::string(c.option) + " " + call + ":when=" + std::to_string(when));
        Scratch s;
        const fs::path dir = s / "node", image = dir / "VRKNODE1.IMG";
        fs::create_directory(dir);
        ASSERT_EQ(Shell(Bin("kobrax-mkimage") + " '" + image.string() + "' >/dev/null"), 0);
        const Bytes old = ReadFile(image);
        struct stat was {};
        ASSERT_EQ(::stat(image.c_str(), &was), 0);
        const std::string trace = (s / "trace").string();
        faultkit::Outcome o = RunScript(s.Dir(), "cd '" + dir.string() + "'\nexport LC_ALL=C.UTF-8\nexec strace -f -q -o '" + trace +
                                           "' -e trace=" + call + " -e inject=" + call + ":signal=SIGKILL:when=" +
                                           std::to_string(when) + " " + Bin("confnodo") + " " + c.option +
                                           " --set call=IW9ZZZ");
        ASSERT_TRUE(o.ended);
        if (o.status != 128 + SIGKILL) {  // past the store's last such call
          EXPECT_EQ(o.status, 0) << o.err;
          EXPECT_EQ(ReadFile(dir / c.backup), old);
          break;
        }
        bool kept = false;
        for (const auto& e : fs::directory_iterator(dir)) {
          struct stat st {};
          ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
          const std::string name = e.path().filename().string();
          if (st.st_ino == was.st_ino) {
            EXPECT_TRUE(name == "VRKNODE1.IMG" || name == c.backup) << "the old image also under " << name;
          }
          if ((name == "VRKNODE1.IMG" || name == c.backup) && ReadFile(e.path()) == old) kept = true;
        }
        EXPECT_TRUE(kept) << "the old image is lost";
        struct stat before {}, after {};
        ASSERT_EQ(::stat(image.c_str(), &before), 0);
        ASSERT_EQ(Shell("cd '" + dir.string() + "' && " + Bin("confnodo") + " --set alias=MILANO >/dev/null"), 0);
        ASSERT_EQ(::stat(image.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "the next store went in place";
      }
    }
  }
}

// The editor's numbered backup: the next number at the store.
TEST(BackupEditor, NumberedBackupsAsTheCommandLineMakesThem) {
  faultkit::ConfnodoRun run;
  const faultkit::Bytes before = run.MakeImage();
  faultkit::WriteText(run.node / "VRKNODE1.IMG.~4~", "older");
  ASSERT_TRUE(run.Start("export VERSION_CONTROL=numbered", "--backup"));
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  run.pane.Keys("-l iw9zzz");
  ASSERT_TRUE(run.pane.PressFor("Enter", "IW9ZZZ")) << run.pane.Screen();
  ASSERT_TRUE(run.AnswerTheQuestion("F2"));
  EXPECT_EQ(run.Status(), 0);
  EXPECT_EQ(faultkit::ReadFile(run.node / "VRKNODE1.IMG.~5~"), before);
  EXPECT_EQ(faultkit::ReadText(run.node / "VRKNODE1.IMG.~4~"), "older");
  EXPECT_FALSE(fs::exists(run.node / "VRKNODE1.IMG~"));
}

}  // namespace
