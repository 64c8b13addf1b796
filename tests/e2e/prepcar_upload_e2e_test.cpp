// PREPCAR replaces its upload file whole or not at all. A full disk, a file size limit,
// a failing flush or close, a read error on the image and an ending signal in the
// middle of a run each end the run with an older upload file exactly as it was and
// no temporary file left; a good run puts the new file where the name leads.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "faultkit.h"
#include "platform/console/ioerror.h"
#include "reasons.h"

namespace {

using namespace faultkit;

// What a directory holds, hidden names too, leaving out the run's own files.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name != ".run.sh" && name != ".out" && name != ".err") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::int64_t Groups(std::size_t size) { return (static_cast<std::int64_t>(size) - 256) / 7 + 1; }

// The two console lines of a good run; the first alone when the run ends before the sum.
std::string Console(const Bytes& image, bool withSum) {
  std::int64_t groups = Groups(image.size());
  std::string out = std::to_string(groups) + "\n";
  if (!withSum) return out;
  std::uint32_t sum = 0;
  for (std::int64_t i = 0; i < 7 * groups; ++i) sum += image[static_cast<std::size_t>(i)];
  return out + std::to_string(static_cast<std::int32_t>(sum)) + "\n";
}

const std::string Prepcar = "exec " + Bin("prepcar") + " X";

// The upload file of `image`, from a run of its own that nothing disturbs.
Bytes GoodUpload(const Bytes& image) {
  Scratch clean;
  WriteFile(clean / "X.IMG", image);
  Outcome o = RunScript(clean.Dir(), Prepcar);
  EXPECT_EQ(o.status, 0) << o.err;
  return ReadFile(clean / "X.UPL");
}

// A scratch directory holding an image X.IMG and an older upload file X.UPL.
struct Stage {
  Scratch s;
  Bytes image;
  const Bytes older = Pattern(5000, 777);

  explicit Stage(std::size_t size) : image(Pattern(size)) {
    WriteFile(s / "X.IMG", image);
    WriteFile(s / "X.UPL", older);
  }
  // Both files as they were, and nothing beside them.
  void ExpectUntouched() const {
    EXPECT_EQ(ReadFile(s / "X.UPL"), older) << "the older upload file was changed";
    EXPECT_EQ(ReadFile(s / "X.IMG"), image);
    EXPECT_EQ(Entries(s.Dir()), (std::vector<std::string>{"X.IMG", "X.UPL"})) << "a temporary file was left";
  }
};

const std::string UploadFiles = "*/#*";  // the new upload file, which has no name until it is whole
const std::string Image = "*/X.IMG";

// --- Failures ------------------------------------------------------------------------

struct FailureCase {
  const char* what;
  std::size_t size;
  std::string before;  // the script's lines before the program starts
  const char* file;    // the file the report names
  int error;           // and its reason
  bool sumShown;       // the sum comes before the failure
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.what; }

class PrepcarFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PrepcarFailure, LeavesTheOlderUploadFileAsItWas) {
  const FailureCase& c = GetParam();
  Stage stage(c.size);
  Outcome o = RunScript(stage.s.Dir(), c.before + Prepcar);
  ASSERT_TRUE(o.ended) << "PREPCAR hangs";
  EXPECT_EQ(o.status, IoErrorStatus) << o.err;
  EXPECT_EQ(o.err, "PREPCAR: " + std::string(c.file) + ": " + reasons::Reason(c.error) + "\n");
  // The count comes before any group is written; the sum never stands for groups that
  // did not reach the file, nor for what was not read.
  EXPECT_EQ(o.out, Console(stage.image, c.sumShown));
  stage.ExpectUntouched();
}

FailingCalls Failing(const char* call, const std::string& file, int from, const char* error) {
  FailingCalls f;
  f.call = call;
  f.file = file;
  f.from = from;
  f.error = error;
  return f;
}

// No data group (the final group is the first write), one block of groups, several.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrepcarFailure,
    ::testing::Values(
        FailureCase{"FullDiskWithoutDataGroups", 0, Under(Failing("write", UploadFiles, 1, "ENOSPC")), "X.UPL", ENOSPC, true},
        FailureCase{"FullDiskAt249Bytes", 249, Under(Failing("write", UploadFiles, 1, "ENOSPC")), "X.UPL", ENOSPC, true},
        FailureCase{"FullDiskInTheOnlyBlock", 1000, Under(Failing("write", UploadFiles, 1, "ENOSPC")), "X.UPL", ENOSPC, false},
        FailureCase{"FullDiskAtTheFirstBlock", 200000, Under(Failing("write", UploadFiles, 1, "ENOSPC")), "X.UPL", ENOSPC, false},
        FailureCase{"FullDiskAtTheSecondBlock", 200000, Under(Failing("write", UploadFiles, 2, "ENOSPC")), "X.UPL", ENOSPC, false},
        FailureCase{"QuotaHalfway", 1 << 20, Under(Failing("write", UploadFiles, 9, "EDQUOT")), "X.UPL", EDQUOT, false},
        FailureCase{"FileSizeLimit", 100000, "ulimit -f 20\n", "X.UPL", EFBIG, false},
        FailureCase{"FileSizeLimitWithXfszIgnored", 100000, "ulimit -f 20\ntrap '' XFSZ\n", "X.UPL", EFBIG, false},
        FailureCase{"FlushFails", 200000, Under(Failing("fsync", UploadFiles, 1, "EIO")), "X.UPL", EIO, true},
        FailureCase{"CloseFails", 200000, Under(Failing("close", UploadFiles, 1, "EIO")), "X.UPL", EIO, true},
        FailureCase{"ImageReadFailsAtOnce", 200000, Under(Failing("read", Image, 1, "EIO")), "X.IMG", EIO, false},
        FailureCase{"ImageReadFailsHalfway", 200000, Under(Failing("read", Image, 2, "EIO")), "X.IMG", EIO, false}),
    [](const auto& info) { return std::string(info.param.what); });

// --- Ending signals --------------------------------------------------------------------

struct SignalCase {
  const char* what;
  int signal;
  const char* call;  // the signal comes during this call on the upload file ...
  int from;          // ... the from-th of them
  bool ignoredAtStart;
};

std::ostream& operator<<(std::ostream& os, const SignalCase& c) { return os << c.what; }

class PrepcarSignal : public ::testing::TestWithParam<SignalCase> {};

// A 1 MiB image is 19 blocks: the ninth write is halfway.
TEST_P(PrepcarSignal, EndsTheRunBeforeTheOlderUploadFileIsReplaced) {
  const SignalCase& c = GetParam();
  Stage stage(1 << 20);
  FailingCalls f = Failing(c.call, UploadFiles, c.from, "EIO");
  f.count = 1;
  f.signal = c.signal;
  std::string ignore = c.ignoredAtStart ? "trap '' " + std::string(sigabbrev_np(c.signal)) + "\n" : "";
  Outcome o = RunScript(stage.s.Dir(), ignore + Under(f) + Prepcar);
  ASSERT_TRUE(o.ended);
  if (c.ignoredAtStart) {
    // Started with the signal ignored (nohup): the run goes on to its end.
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, Console(stage.image, true));
    EXPECT_EQ(ReadFile(stage.s / "X.UPL"), GoodUpload(stage.image));
    EXPECT_EQ(Entries(stage.s.Dir()), (std::vector<std::string>{"X.IMG", "X.UPL"}));
    return;
  }
  EXPECT_EQ(o.status, 128 + c.signal) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, Console(stage.image, std::string(c.call) == "fsync"));
  stage.ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Cases, PrepcarSignal,
                         ::testing::Values(SignalCase{"InterruptHalfway", SIGINT, "write", 9, false},
                                           SignalCase{"TerminateHalfway", SIGTERM, "write", 9, false},
                                           SignalCase{"HangUpHalfway", SIGHUP, "write", 9, false},
                                           SignalCase{"QuitHalfway", SIGQUIT, "write", 9, false},
                                           SignalCase{"InterruptAtTheFirstBlock", SIGINT, "write", 1, false},
                                           SignalCase{"InterruptWhileFlushing", SIGINT, "fsync", 1, false},
                                           SignalCase{"HangUpIgnoredByNohup", SIGHUP, "write", 9, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// --- Where the new file goes -------------------------------------------------------------

// X.UPL is a symbolic link: the file it leads to is replaced (or created), the link
// stays, and the new file has the image's mode less the umask, and less what the file
// it replaced (the caller's own) did not allow.
struct LinkCase {
  const char* what;
  std::string link;  // where X.UPL leads ("@" stands for the scratch directory)
  bool targetExists;
};

std::ostream& operator<<(std::ostream& os, const LinkCase& c) { return os << c.what; }

class PrepcarThroughALink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(PrepcarThroughALink, ReplacesTheFileItLeadsTo) {
  const LinkCase& c = GetParam();
  Scratch s;
  const Bytes image = Pattern(70000);
  WriteFile(s / "X.IMG", image);
  ASSERT_EQ(chmod((s / "X.IMG").c_str(), 0664), 0);
  fs::create_directory(s / "sub");
  fs::create_symlink("sub/REAL.UPL", s / "A.UPL");  // a link on the way, for the chain
  if (c.targetExists) {
    WriteFile(s / "sub" / "REAL.UPL", Pattern(100, 3));
    ASSERT_EQ(chmod((s / "sub" / "REAL.UPL").c_str(), 0604), 0);
  }
  std::string link = c.link;
  if (link[0] == '@') link = s.Dir().string() + link.substr(1);
  fs::create_symlink(link, s / "X.UPL");

  Outcome o = RunScript(s.Dir(), "umask 022\n" + Prepcar);
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFile(s / "sub" / "REAL.UPL"), GoodUpload(image));
  struct stat st {};
  ASSERT_EQ(stat((s / "sub" / "REAL.UPL").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, c.targetExists ? 0604u : 0644u);
  EXPECT_EQ(fs::read_symlink(s / "X.UPL"), link) << "the link itself was replaced";
  EXPECT_EQ(Entries(s.Dir()), (std::vector<std::string>{"A.UPL", "X.IMG", "X.UPL", "sub"}));
  EXPECT_EQ(Entries(s / "sub"), std::vector<std::string>{"REAL.UPL"});
}

INSTANTIATE_TEST_SUITE_P(Links, PrepcarThroughALink,
                         ::testing::Values(LinkCase{"Relative", "sub/REAL.UPL", true},
                                           LinkCase{"Absolute", "@/sub/REAL.UPL", true},
                                           LinkCase{"ThroughAnotherLink", "A.UPL", true},
                                           LinkCase{"UpAndDown", "sub/../sub/REAL.UPL", true},
                                           LinkCase{"ToNothingYet", "sub/REAL.UPL", false}),
                         [](const auto& info) { return std::string(info.param.what); });

// --- A directory that everybody may write ----------------------------------------------

// In a sticky directory that every user may write, or in a directory of their own, a
// plain user plants a link where root's upload file is to go (or on the way to its
// directory): root's PREPCAR refuses it with the I/O error report, and neither the
// file it leads to (root's alone to read) nor anything beside it is created or
// replaced. A link root made there itself is followed. (It used to replace the file
// the link led to, even a file of /etc, whatever the kernel's rule; and in the
// user's own directory, which the kernel's rule leaves alone, it still did.)
struct SharedLinkCase {
  const char* what;
  const char* argument;    // PREPCAR's argument, in the shared directory
  bool plantedByAnother;   // the links made by another user (else by root)
  bool theirDirectory = false;  // the directory is that user's own, 0755, not sticky
};

std::ostream& operator<<(std::ostream& os, const SharedLinkCase& c) { return os << c.what; }

// Root's directory `kept` and beside it `shared`, sticky and everybody's, with the
// way to run as a plain user; false where that cannot be had (then skipped).
struct SharedDirectory {
  Scratch s;
  fs::path shared = s / "shared", kept = s / "kept";
  std::optional<std::string> asUser = Unprivileged(s);
  bool Made() {
    if (!IsRoot() || !asUser) return false;
    fs::create_directory(shared);
    fs::create_directory(kept);
    return chmod(shared.c_str(), 01777) == 0;
  }
};

class PrepcarInASharedDirectory : public ::testing::TestWithParam<SharedLinkCase> {};

TEST_P(PrepcarInASharedDirectory, FollowsOnlyTheCallersLinks) {
  const SharedLinkCase& c = GetParam();
  SharedDirectory d;
  if (!d.Made()) GTEST_SKIP() << "another user's link needs root to make and to be the caller";
  const fs::path &shared = d.shared, &kept = d.kept;
  const std::string& asUser = *d.asUser;
  const Bytes secret = Pattern(300, 5);
  WriteFile(kept / "SECRET", secret);  // root's file, which the link leads to
  ASSERT_EQ(chmod((kept / "SECRET").c_str(), 0600), 0);
  const Bytes image = Pattern(70000);
  WriteFile(kept / "NODO.IMG", image);
  ASSERT_EQ(chmod((kept / "NODO.IMG").c_str(), 0644), 0);  // for the plain user to copy
  ASSERT_EQ(chmod(kept.c_str(), 0755), 0);
  if (c.theirDirectory) {
    ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
  }
  // The links: the upload file's to root's file, one to nowhere in root's directory,
  // and one to root's directory, on the way to the upload file.
  const std::string links = "cd '" + shared.string() + "' && ln -s '" + (kept / "SECRET").string() +
                            "' NODO.UPL && ln -s '" + (kept / "NEW").string() + "' GONE.UPL && ln -s '" +
                            kept.string() + "' via && cp '" + (kept / "NODO.IMG").string() + "' NODO.IMG && cp NODO.IMG GONE.IMG";
  ASSERT_EQ(Shell((c.plantedByAnother ? asUser : std::string()) + "sh -c \"" + links + "\""), 0);
  if (!c.plantedByAnother) {
    ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);  // root: neither owner nor the directory's
  }

  Outcome o = RunScript(shared, Bin("prepcar") + " " + c.argument);
  ASSERT_TRUE(o.ended);
  // The link on the way is refused already for the image (read by the same rule).
  if (c.plantedByAnother) {
    EXPECT_EQ(o.status, IoErrorStatus) << o.err;
    EXPECT_NE(o.err.find("collegamento simbolico di un altro utente: non seguito"), std::string::npos) << o.err;
  }
  if (c.plantedByAnother) {
    EXPECT_EQ(ReadFile(kept / "SECRET"), secret) << "root's file was replaced through the link";
    EXPECT_FALSE(fs::exists(fs::symlink_status(kept / "NEW"))) << "a file was made where the link led";
    EXPECT_EQ(Entries(kept), (std::vector<std::string>{"NODO.IMG", "SECRET"}));
    struct stat st {};
    ASSERT_EQ(stat((kept / "SECRET").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  } else {
    EXPECT_EQ(o.status, 0) << o.err;
    const fs::path made = std::string(c.argument) == "GONE" ? kept / "NEW" : kept / "SECRET";
    EXPECT_EQ(ReadFile(made), GoodUpload(image));
  }
  EXPECT_EQ(Entries(shared), (std::vector<std::string>{"GONE.IMG", "GONE.UPL", "NODO.IMG", "NODO.UPL", "via"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrepcarInASharedDirectory,
                         ::testing::Values(SharedLinkCase{"AnotherUsersLinkToRootsFile", "NODO", true},
                                           SharedLinkCase{"AnotherUsersLinkToNowhere", "GONE", true},
                                           SharedLinkCase{"AnotherUsersLinkOnTheWay", "via/NODO", true},
                                           SharedLinkCase{"InTheirOwnDirectoryToRootsFile", "NODO", true, true},
                                           SharedLinkCase{"InTheirOwnDirectoryToNowhere", "GONE", true, true},
                                           SharedLinkCase{"InTheirOwnDirectoryOnTheWay", "via/NODO", true, true},
                                           SharedLinkCase{"RootsOwnLink", "NODO", false},
                                           SharedLinkCase{"RootsOwnLinkToNowhere", "GONE", false}),
                         [](const auto& info) { return std::string(info.param.what); });

// The image's name is no way in either: a plain user's NODO.IMG that is a link to a
// file only root may read would have root's PREPCAR copy that file, encoded, into a
// NODO.UPL everybody may read. It is refused with the I/O error report, nothing made;
// root's own link there is followed. (With the kernel's rule off it used to be read.)
TEST(PrepcarInASharedDirectory, TheImageIsReadThroughNoLinkOfAnotherUser) {
  SharedDirectory d;
  if (!d.Made()) GTEST_SKIP() << "another user's link needs root to make and to be the caller";
  const fs::path &shared = d.shared, &kept = d.kept;
  const std::string& asUser = *d.asUser;
  const Bytes secret = Pattern(70000, 9);
  WriteFile(kept / "SECRET", secret);
  ASSERT_EQ(chmod((kept / "SECRET").c_str(), 0600), 0);
  ASSERT_EQ(Shell(asUser + "ln -s '" + (kept / "SECRET").string() + "' '" + (shared / "NODO.IMG").string() + "'"), 0);
  Outcome o = RunScript(shared, Bin("prepcar") + " NODO");
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, IoErrorStatus) << o.err;
  EXPECT_NE(o.err.find("NODO.IMG: collegamento simbolico di un altro utente: non seguito"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(Entries(shared), (std::vector<std::string>{"NODO.IMG"}));

  fs::remove(shared / "NODO.IMG");
  fs::create_symlink(kept / "SECRET", shared / "NODO.IMG");  // root's own
  o = RunScript(shared, Bin("prepcar") + " NODO");
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFile(shared / "NODO.UPL"), GoodUpload(secret));
}

// --- Files beside the upload file --------------------------------------------------------

// No file is removed for its name: files named like a temporary upload file
// (".NODO.UPL." and six characters), old and held by nobody, the sysop's own or another
// user's in a sticky directory, are all there after a good run and after a failed one,
// as they were. (They used to be removed as what a killed run had left.)
TEST(PrepcarUpload, RemovesNoFileForItsName) {
  Scratch s;
  std::optional<std::string> asUser = Unprivileged(s);
  const fs::path dir = s / "d";
  fs::create_directory(dir);
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  const Bytes image = Pattern(70000);
  WriteFile(dir / "NODO.IMG", image);
  std::vector<std::string> lookAlikes = {".NODO.UPL.AAAAAA", ".NODO.UPL.before", ".NODO.UPL.BBBBBB"};
  for (const std::string& name : lookAlikes) WriteText(dir / name, name);
  if (IsRoot() && asUser) {
    ASSERT_EQ(Shell(*asUser + "sh -c \"echo theirs > '" + (dir / ".NODO.UPL.CCCCCC").string() + "'\""), 0);
    lookAlikes.push_back(".NODO.UPL.CCCCCC");
  }
  for (const std::string& name : lookAlikes) {
    ASSERT_EQ(Shell("touch -d '-1 hour' '" + (dir / name).string() + "'"), 0);
  }
  const auto expectThere = [&](const char* after) {
    for (const std::string& name : lookAlikes) {
      EXPECT_TRUE(fs::exists(dir / name)) << name << " removed " << after;
    }
  };
  Outcome good = RunScript(dir, Bin("prepcar") + " NODO");
  ASSERT_TRUE(good.ended);
  EXPECT_EQ(good.status, 0) << good.err;
  expectThere("by a good run");
  Outcome failed = RunScript(dir, Under(Failing("write", UploadFiles, 1, "ENOSPC")) + "exec " + Bin("prepcar") + " NODO");
  ASSERT_TRUE(failed.ended);
  EXPECT_EQ(failed.status, IoErrorStatus) << failed.err;
  expectThere("by a failed run");
  std::vector<std::string> expected = lookAlikes;
  expected.insert(expected.end(), {"NODO.IMG", "NODO.UPL"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(dir), expected) << "a run left a file of its own";
}

// --- Whose the upload file is, and who may read it --------------------------------------

// The upload file holds the whole image: it is the caller's, and nobody may read or
// change it who could not the image. Its group and the others get the image's rights
// at most (less the umask, never execute), an ACL entry of the image comes along with
// no more than it gives there, and neither an older upload file of another user's
// (its owner, its 0666) nor the directory's default ACL gives anybody more. (Root's
// upload of a 0600 image used to stay another user's and 0666 over their empty file
// in a sticky directory, and a default ACL made it readable by that ACL's user.)
struct RightsCase {
  const char* what;
  mode_t imageMode;
  std::string imageAcl;      // setfacl -m for the image ("" none)
  std::string directoryAcl;  // setfacl -d -m for the directory ("" none)
  enum Older { None, CallersOwn, AnotherUsers } older = None;
  mode_t olderMode = 0;
  const char* umask = "022";
  mode_t mode;              // the upload file's
  std::string acl;          // and its ACL, as getfacl -cEn gives it
  bool plainCaller = false;  // PREPCAR run by the plain user, on an image whose group is root's
};

std::ostream& operator<<(std::ostream& os, const RightsCase& c) { return os << c.what; }

class PrepcarRights : public ::testing::TestWithParam<RightsCase> {};

const std::string OwnerOnly = "user::rw-\ngroup::---\nother::---\n";

TEST_P(PrepcarRights, AreTheImagesAtMost) {
  const RightsCase& c = GetParam();
  Scratch s;
  std::optional<std::string> asUser = Unprivileged(s);
  const bool anotherUser = c.older == RightsCase::AnotherUsers || c.plainCaller;
  if (anotherUser && (!IsRoot() || !asUser)) GTEST_SKIP() << "another user's file needs root to make";
  if (Shell("command -v setfacl >/dev/null && command -v getfacl >/dev/null") != 0)
    GTEST_SKIP() << "setfacl and getfacl are missing (package acl)";
  const fs::path dir = s / "d";
  fs::create_directory(dir);
  if (Shell("setfacl -m u:65534:r '" + dir.string() + "' 2>/dev/null && setfacl -b '" + dir.string() + "'") != 0)
    GTEST_SKIP() << "no ACLs on this file system";
  const Bytes image = Pattern(70000);
  WriteFile(dir / "NODO.IMG", image);
  ASSERT_EQ(chmod((dir / "NODO.IMG").c_str(), c.imageMode), 0);
  if (!c.imageAcl.empty()) {
    ASSERT_EQ(Shell("setfacl -m " + c.imageAcl + " '" + (dir / "NODO.IMG").string() + "'"), 0);
  }
  if (c.plainCaller) {
    ASSERT_EQ(chown((dir / "NODO.IMG").c_str(), 65534, 0), 0);
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  }
  if (c.older == RightsCase::AnotherUsers) {
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    ASSERT_EQ(Shell(*asUser + "sh -c \"umask 0; : > '" + (dir / "NODO.UPL").string() + "'\""), 0);
  } else if (c.older == RightsCase::CallersOwn) {
    WriteFile(dir / "NODO.UPL", Pattern(100, 3));
    ASSERT_EQ(chmod((dir / "NODO.UPL").c_str(), c.olderMode), 0);
  }
  if (!c.directoryAcl.empty()) {
    ASSERT_EQ(Shell("setfacl -d -m " + c.directoryAcl + " '" + dir.string() + "'"), 0);
  }

  Outcome o = RunScript(dir, std::string("umask ") + c.umask + "\nexec " + (c.plainCaller ? *asUser : "") +
                                 Bin("prepcar") + " NODO");
  ASSERT_TRUE(o.ended);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFile(dir / "NODO.UPL"), GoodUpload(image));
  struct stat st {};
  ASSERT_EQ(lstat((dir / "NODO.UPL").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, c.plainCaller ? 65534u : geteuid()) << "the upload file is not the caller's";
  EXPECT_EQ(st.st_gid, c.plainCaller ? 65534u : getegid());
  EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << (st.st_mode & 07777);
  EXPECT_EQ(Output("getfacl -cEn '" + (dir / "NODO.UPL").string() + "' | sed '/^$/d'"), c.acl);
  // And indeed, where another user can be had: the plain user, not the caller, named in
  // no entry, with no rights for the others, reads nothing of it.
  if (IsRoot() && asUser && !c.plainCaller && (c.mode & 04) == 0 && c.acl.find(":65534:") == std::string::npos) {
    EXPECT_NE(Shell(*asUser + "head -c1 '" + (dir / "NODO.UPL").string() + "' >/dev/null 2>&1"), 0)
        << "the plain user reads the upload file";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepcarRights,
    ::testing::Values(
        RightsCase{"AnotherUsersEmptyUploadInAStickyDirectory", 0600, "", "", RightsCase::AnotherUsers, 0, "022", 0600,
                   OwnerOnly},
        RightsCase{"TheDirectorysDefaultAclOnA0600Image", 0600, "", "u:65534:rw,g:65534:rw,o::rw", RightsCase::None, 0,
                   "022", 0600, OwnerOnly},
        RightsCase{"TheDirectorysDefaultAclOnA0640Image", 0640, "", "u:65534:rw", RightsCase::None, 0, "022", 0640,
                   "user::rw-\ngroup::r--\nother::---\n"},
        RightsCase{"AnEntryOfTheImagesAclComesAlong", 0640, "u:65534:r", "", RightsCase::None, 0, "0", 0640,
                   "user::rw-\nuser:65534:r--\ngroup::r--\nmask::r--\nother::---\n"},
        RightsCase{"TheImagesAclUnderTheUmask", 0660, "u:65534:rwx", "", RightsCase::None, 0, "027", 0640,
                   "user::rw-\nuser:65534:rw-\ngroup::rw-\nmask::r--\nother::---\n"},
        RightsCase{"TheImagesAclOverTheDirectorysDefault", 0600, "u:65533:r", "u:65534:rw", RightsCase::None, 0, "0",
                   0640, "user::rw-\nuser:65533:r--\ngroup::---\nmask::r--\nother::---\n"},
        RightsCase{"AnExecutableImageGivesNoExecute", 0755, "", "", RightsCase::None, 0, "022", 0644,
                   "user::rw-\ngroup::r--\nother::r--\n"},
        RightsCase{"TheCallersOwnOlderUploadNarrows", 0644, "", "", RightsCase::CallersOwn, 0640, "022", 0640,
                   "user::rw-\ngroup::r--\nother::---\n"},
        RightsCase{"AGroupTheCallerIsNotInGetsNothing", 0640, "", "", RightsCase::None, 0, "022", 0600, OwnerOnly,
                   true}),
    [](const auto& info) { return std::string(info.param.what); });

// On a file system that keeps no ACL nor any extended attribute (ramfs, in a mount
// namespace of the test's own, as root), the image's mode alone says what the upload
// file may allow. (The run used to end with "Operation not supported", no upload made.)
struct NoAclCase {
  const char* what;
  mode_t imageMode;
  const char* umask;
  const char* mode;  // the upload file's, as stat -c %a gives it
};

std::ostream& operator<<(std::ostream& os, const NoAclCase& c) { return os << c.what; }

class PrepcarRightsWithoutAcls : public ::testing::TestWithParam<NoAclCase> {};

TEST_P(PrepcarRightsWithoutAcls, AreTheImagesModeAtMost) {
  const NoAclCase& c = GetParam();
  if (!IsRoot()) GTEST_SKIP() << "a file system of its own needs root to mount";
  Scratch s;
  const fs::path bare = s / "bare";
  fs::create_directory(bare);
  const Bytes image = Pattern(70000);
  WriteFile(s / "NODO.IMG", image);
  ASSERT_EQ(chmod((s / "NODO.IMG").c_str(), c.imageMode), 0);
  const std::string out = s.Dir().string();
  WriteText(s / "bare.sh", "mount -t ramfs none '" + bare.string() + "' || exit 99\ncd '" + bare.string() +
                               "'\ncp -p '" + out + "/NODO.IMG' .\nsetfattr -n user.x -v 1 NODO.IMG 2>/dev/null && exit 99\n" +
                               "umask " + c.umask + "\n" + Bin("prepcar") + " NODO > '" + out + "/out' 2> '" + out +
                               "/err'\necho $? > '" + out + "/status'\ncp NODO.UPL '" + out +
                               "/NODO.UPL'\nstat -c %a NODO.UPL > '" + out + "/mode'\n");
  const int status = Shell("unshare -m sh '" + (s / "bare.sh").string() + "'");
  if (status == 99 || !fs::exists(s / "status")) GTEST_SKIP() << "no file system without attributes could be mounted here";
  EXPECT_EQ(ReadText(s / "status"), "0\n") << ReadText(s / "err");
  EXPECT_EQ(ReadFile(s / "NODO.UPL"), GoodUpload(image));
  EXPECT_EQ(ReadText(s / "mode"), std::string(c.mode) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, PrepcarRightsWithoutAcls,
                         ::testing::Values(NoAclCase{"OwnerOnly", 0600, "022", "600"},
                                           NoAclCase{"TheGroupReads", 0640, "0", "640"},
                                           NoAclCase{"UnderTheUmask", 0666, "027", "640"},
                                           NoAclCase{"NoExecute", 0755, "022", "644"}),
                         [](const auto& info) { return std::string(info.param.what); });

// A good run over an older file leaves only the new one, with the older one's mode.
TEST(PrepcarUpload, AnOlderUploadFileIsReplacedWhole) {
  Stage stage(200000);
  ASSERT_EQ(chmod((stage.s / "X.UPL").c_str(), 0600), 0);
  Outcome o = RunScript(stage.s.Dir(), Prepcar);
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, Console(stage.image, true));
  EXPECT_EQ(ReadFile(stage.s / "X.UPL"), GoodUpload(stage.image));
  EXPECT_EQ(fs::status(stage.s / "X.UPL").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Entries(stage.s.Dir()), (std::vector<std::string>{"X.IMG", "X.UPL"}));
}

}  // namespace
