// Which way a store takes, and that the image stays itself: `confnodo --set` (with and
// without --backup), as root and as a plain user, on images whose new copy could not be
// the image in all but its bytes (a directory that takes no new file, a group writer, a
// second hard link) and on images it can be exactly (an ACL, a directory's default ACL,
// an extended attribute). Owner, group, mode, ACL and attributes are the same after the
// store, the configuration is the new one everywhere the image is named, and a backup
// holds the old bytes with no more rights than the image.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/faultkit.h"
#include "paramname.h"

namespace {

using namespace faultkit;

// Who runs the store: root itself, or the unprivileged user (the files theirs then).
struct Runner {
  std::string name;
  std::string prefix;  // what the program runs under
  bool root = false;
};

std::vector<Runner> Runners() {
  if (!IsRoot()) return {Runner{"the user", "", false}};
  std::vector<Runner> runners{Runner{"root", "", true}};
  if (access("/usr/bin/setpriv", X_OK) == 0)
    runners.push_back(Runner{"nobody", "setpriv --reuid=65534 --regid=65534 --clear-groups ", false});
  return runners;
}

enum class Way { Renamed, InPlace };

struct WayCase {
  const char* name;
  // Shell lines that set the case up (as the test's user, after the files were given
  // to the runner): @D stands for the image's directory, @I for the image.
  std::string setup;
  Way way;
  bool rootOnly = false;       // a setup only root can make (another group, root's directory)
  bool backupRefused = false;  // --backup needs a new file, which the directory does not take
  std::string runnerPrefix;    // instead of the runner's own (a group member)
  bool noRoot = false;         // root makes files in any directory: not a case for root
};

std::ostream& operator<<(std::ostream& os, const WayCase& c) { return os << c.name; }

std::string Replace(std::string text, const fs::path& dir, const fs::path& image) {
  for (std::size_t at; (at = text.find("@D")) != std::string::npos;) text.replace(at, 2, "'" + dir.string() + "'");
  for (std::size_t at; (at = text.find("@I")) != std::string::npos;) text.replace(at, 2, "'" + image.string() + "'");
  return text;
}

// Everything of a file but its bytes and links: owner, group, mode, ACL, attributes.
std::string Identity(const fs::path& path) {
  const std::string p = "'" + path.string() + "'";
  return Output("stat -c '%u %g %a' " + p + "; getfacl -cpn " + p + " 2>/dev/null; getfattr -d -m - -e hex " + p +
                " 2>/dev/null | grep -v '^#'");
}

ino_t Inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class StoreWay : public ::testing::TestWithParam<WayCase> {};

TEST_P(StoreWay, TheImageStaysItselfAndTakesTheNewConfiguration) {
  const WayCase& c = GetParam();
  if (Shell("command -v setfacl getfattr >/dev/null") != 0) GTEST_SKIP() << "acl and attr are not installed";
  if (c.rootOnly && !IsRoot()) GTEST_SKIP() << "only root can set this case up";
  for (const Runner& runner : Runners()) {
    if (c.noRoot && runner.root) continue;  // root may create a file in any directory
    if (c.rootOnly && runner.root) continue;  // the case is another user's store
    for (const char* backup : {"", " --backup"}) {
      SCOPED_TRACE(runner.name + backup);
      Scratch s;
      const fs::path dir = s / "node", image = dir / "VRKNODE1.IMG";
      fs::create_directory(dir);
      ASSERT_EQ(Shell(Bin("kobrax-mkimage") + " '" + image.string() + "' >/dev/null"), 0);
      ASSERT_EQ(::chmod(image.c_str(), 0640), 0);
      if (IsRoot()) {
        Unprivileged(s);  // the scratch directory open to the other user
        if (!runner.root) {
          ASSERT_EQ(Shell("chown -R 65534:65534 '" + dir.string() + "'"), 0);
        }
      }
      const std::string setup = Replace(c.setup, dir, image);
      if (Shell("set -e\n" + setup) != 0) GTEST_SKIP() << "this file system does not take: " << setup;
      const Bytes before = ReadFile(image);
      const std::string identity = Identity(image);
      const ino_t inode = Inode(image);

      const std::string prefix = c.runnerPrefix.empty() ? runner.prefix : c.runnerPrefix;
      Outcome o = RunScript(s.Dir(), "cd '" + dir.string() + "'\nexport LC_ALL=C.UTF-8\nexec " + prefix + Bin("confnodo") +
                                         backup + " --set call=IW9ZZZ");
      ASSERT_TRUE(o.ended);
      Shell("chmod u+w '" + dir.string() + "'");
      if (*backup != '\0' && c.backupRefused) {
        EXPECT_EQ(o.status, 74);
        EXPECT_NE(o.err.find("Backup di VRKNODE1.IMG non riuscito: permesso negato"), std::string::npos) << o.err;
        EXPECT_EQ(ReadFile(image), before);
        EXPECT_FALSE(fs::exists(dir / "VRKNODE1.IMG~"));
        continue;
      }
      EXPECT_EQ(o.status, 0) << o.err;
      const Bytes after = ReadFile(image);
      EXPECT_EQ(CallSign(after), "IW9ZZZ");
      EXPECT_EQ(Identity(image), identity) << "the image is no longer itself";
      if (c.way == Way::InPlace) {
        EXPECT_EQ(Inode(image), inode) << "not stored in place";
      } else {
        EXPECT_NE(Inode(image), inode) << "not renamed";
      }
      for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name == "OTHER.IMG") {
          EXPECT_EQ(ReadFile(e.path()), after) << "the second link keeps the old configuration";
        } else if (name != "VRKNODE1.IMG" && name != "VRKNODE1.IMG~") {
          ADD_FAILURE() << "left beside the image: " << name;
        }
      }
      if (*backup == '\0') continue;
      const fs::path kept = dir / "VRKNODE1.IMG~";
      EXPECT_EQ(ReadFile(kept), before) << "the backup does not hold the old bytes";
      struct stat b {}, i {};
      ASSERT_EQ(::stat(kept.c_str(), &b), 0);
      ASSERT_EQ(::stat(image.c_str(), &i), 0);
      EXPECT_EQ(b.st_mode & ~i.st_mode & 07777, 0u) << "the backup gives rights the image does not";
      if (b.st_uid == i.st_uid && b.st_gid == i.st_gid) {
        EXPECT_EQ(Identity(kept), identity) << "the backup is not the image as it was";
      } else {
        EXPECT_EQ(Output("getfacl -cpn '" + kept.string() + "' 2>/dev/null | grep -c '^user:[0-9]'"), "0\n");
      }
    }
  }
}

// The user 12345 and the group 100 are nobody the runners are (ACL entries only).
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreWay,
    ::testing::Values(
        // A directory that takes no new file: the user's own made read-only, or root's
        // 755 directory around the other user's image.
        WayCase{"ADirectoryThatTakesNoNewFile", IsRoot() ? "chown 0:0 @D; chmod 0755 @D" : "chmod 0555 @D",
                Way::InPlace, false, true, "", true},
        // A member of the image's group, in a set-group-ID directory: root's image stays
        // root's.
        WayCase{"AGroupWriterInASetgidDirectory", "chown 0:100 @D @I; chmod 2775 @D; chmod 0664 @I", Way::InPlace, true,
                false, "setpriv --reuid=65534 --regid=65534 --groups=100 "},
        WayCase{"AnAclOnTheImage", "setfacl -m u:12345:rw,g:100:r @I", Way::Renamed, false, false, ""},
        WayCase{"ADefaultAclOnTheDirectory", "setfacl -d -m u:12345:rw @D", Way::Renamed, false, false, ""},
        WayCase{"AnExtendedAttribute", "setfattr -n user.kobrax -v note @I", Way::Renamed, false, false, ""},
        WayCase{"ASecondHardLink", "ln @I @D/OTHER.IMG", Way::InPlace, false, false, ""}),
    testnames::PrintedName());

// A store in place whose writes fail (the fault library's write on the image, which
// has a second link): the first of the block's two stretches failing leaves the image
// as it was; the second failing has the first written back; the second and the write
// back both failing leaves part of the new bytes, which the message says (it used to
// say that the image might be stored and only not known to be on the disk), and the
// same store again makes the image whole.
TEST(StoreInPlace, AFailedWriteIsUndoneOrToldAsHalfDone) {
  struct Case {
    const char* name;
    int from, count;  // the failing writes of the image
    const char* said;
    bool torn;
  };
  for (const Case& c : {Case{"TheFirstStretch", 1, 1, "non riuscita: errore di input/output; il file", false},
                        Case{"TheSecondStretch", 2, 1, "non riuscita: errore di input/output; il file", false},
                        Case{"TheSecondAndItsUndoing", 2, -1, "a met\xC3\xA0: errore di input/output", true}}) {
    SCOPED_TRACE(c.name);
    Scratch s;
    const fs::path dir = s / "node", image = dir / "VRKNODE1.IMG";
    fs::create_directory(dir);
    ASSERT_EQ(Shell(Bin("kobrax-mkimage") + " '" + image.string() + "' >/dev/null"), 0);
    fs::create_hard_link(image, dir / "OTHER.IMG");
    const Bytes before = ReadFile(image);
    const std::string set = " --set call=IW9ZZZ port2.baud=1200";
    Outcome o = RunScript(s.Dir(), "cd '" + dir.string() + "'\n" + Under({"write", "*/VRKNODE1.IMG", c.from, "EIO", c.count}) +
                                       "export LC_ALL=C.UTF-8\nexec " + Bin("confnodo") + set);
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(o.status, 74) << o.err;
    EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "") << "change lines of a store that did not land";
    const Bytes now = ReadFile(image);
    if (!c.torn) {
      EXPECT_TRUE(now == before) << "not undone";
      continue;
    }
    EXPECT_EQ(CallSign(now), "IW9ZZZ") << "the first stretch was not written: no case of a torn store";
    EXPECT_EQ(Output("cd '" + dir.string() + "' && " + Bin("confnodo") + " --get port2.baud"), "9600\n");
    ASSERT_EQ(Shell("cd '" + dir.string() + "' && " + Bin("confnodo") + set + " >/dev/null"), 0);
    EXPECT_EQ(Output("cd '" + dir.string() + "' && " + Bin("confnodo") + " --get call port2.baud"), "IW9ZZZ\n1200\n");
  }
}

// On a file system that makes no file without a name (the fault library's
// KOBRAX_FAIL_TMPFILE), each new file has its hidden name from the start: a store and its
// backup land either way and leave nothing beside the image; a failing write of the new
// image removes its hidden file (its own, open), a full disk sends the store in place,
// and a kill leaves the hidden file, which no later store removes for its name. PREPCAR
// the same.
TEST(StoreWithoutFilesWithoutAName, LandsAndRemovesOnlyItsOwnHiddenFile) {
  struct Case {
    const char* name;
    bool secondLink;
    std::string args;
    FailingCalls fault;  // on the new image's hidden file, when its call is set
    int status;
    bool stored;
    bool leftHidden;
  };
  const std::string hidden = "*/.VRKNODE1.IMG.*";
  const std::vector<Case> cases{
      {"renamed", false, "", {}, 0, true, false},
      {"renamed, with --backup", false, " --backup", {}, 0, true, false},
      {"in place, with --backup", true, " --backup", {}, 0, true, false},
      {"a failing write", false, "", {"write", hidden, 1, "EIO"}, 74, false, false},
      {"a full disk", false, "", {"write", hidden, 1, "ENOSPC"}, 0, true, false},
      {"a kill", false, "", {"write", hidden, 1, "EIO", 1, SIGKILL}, 128 + SIGKILL, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    const fs::path dir = s / "node", image = dir / "VRKNODE1.IMG";
    fs::create_directory(dir);
    ASSERT_EQ(Shell(Bin("kobrax-mkimage") + " '" + image.string() + "' >/dev/null"), 0);
    const Bytes before = ReadFile(image);
    if (c.secondLink) fs::create_hard_link(image, dir / "OTHER.IMG");
    const std::string preload =
        (c.fault.call.empty() ? "export LD_PRELOAD='" + std::string(KOBRAX_FAILIO) + "'\n" : Under(c.fault)) +
        "export KOBRAX_FAIL_TMPFILE=1 LC_ALL=C.UTF-8\n";
    Outcome o = RunScript(s.Dir(), "cd '" + dir.string() + "'\n" + preload + "exec " + Bin("confnodo") + c.args +
                                       " --set call=IW9ZZZ");
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(CallSign(ReadFile(image)), c.stored ? "IW9ZZZ" : "IK0KBX");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name == "VRKNODE1.IMG" || name == "OTHER.IMG") continue;
      if (name == "VRKNODE1.IMG~" && !c.args.empty()) {
        EXPECT_EQ(ReadFile(e.path()), before);
        continue;
      }
      left.push_back(name);
    }
    if (!c.leftHidden) {
      EXPECT_TRUE(left.empty()) << "left beside the image: " << left.front();
      continue;
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".VRKNODE1.IMG.", 0), 0u) << left[0];
    o = RunScript(s.Dir(), "cd '" + dir.string() + "'\nexport KOBRAX_FAIL_TMPFILE=1 LD_PRELOAD='" +
                               std::string(KOBRAX_FAILIO) + "'\nexec " + Bin("confnodo") + " --set call=IW9ZZZ");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::exists(dir / left[0])) << "a file was removed for its name";
  }
  // PREPCAR's upload file.
  Scratch s;
  WriteFile(s / "X.IMG", Pattern(70000));
  Outcome o = RunScript(s.Dir(), "export KOBRAX_FAIL_TMPFILE=1 LD_PRELOAD='" + std::string(KOBRAX_FAILIO) + "'\nexec " +
                                     Bin("prepcar") + " X");
  EXPECT_EQ(o.status, 0) << o.err;
  for (const auto& e : fs::directory_iterator(s.Dir())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "X.IMG" || name == "X.UPL" || name == ".run.sh" || name == ".out" || name == ".err") << name;
  }
  EXPECT_GT(fs::file_size(s / "X.UPL"), 70000u);
}

}  // namespace
