// Whose symbolic links the programs follow, for a read as for a write: the caller's
// own and root's, never another user's, wherever the link is (a sticky directory
// everybody may write, or a directory of that user's own) and wherever on the way.
// A refused link is reported and nothing is read, made or changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <string>
#include <vector>

#include "faultkit.h"

namespace {

using namespace faultkit;

const std::string NotFollowed = "collegamento simbolico di un altro utente: non seguito";

// A program's run on the image (or the upload base name) at `name`.
struct Program {
  const char* what;
  std::string command;  // "@" stands for the name
  int refusedStatus;    // what a refused link ends with
  bool writes;          // true: the image is to change
  std::string Of(const std::string& name) const {
    std::string c = command;
    for (std::size_t at; (at = c.find('@')) != std::string::npos;) c.replace(at, 1, "'" + name + "'");
    return c;
  }
};

std::ostream& operator<<(std::ostream& os, const Program& p) { return os << p.what; }

const std::vector<Program> Programs = {
    {"Show", Bin("confnodo") + " --show --image @", 66, false},
    {"Get", Bin("confnodo") + " --get call --image @", 66, false},
    {"Check", Bin("confnodo") + " --check --image @", 66, false},
    {"Set", Bin("confnodo") + " --set alias=MILANO --image @", 66, true},
    {"Generator", Bin("kobrax-mkimage") + " @ --alias MILANO", 1, true},
    {"Prepcar", Bin("prepcar") + " @", 74, false},
};

Bytes SampleImage() { return sampleimage::Build(sampleimage::Config{}, ImageSize); }

// The link's name for the program: PREPCAR is given the name without ".IMG".
std::string Named(const Program& p, const fs::path& link) {
  std::string name = link.string();
  return std::string(p.what) == "Prepcar" ? name.substr(0, name.size() - 4) : name;
}

// --- Another user's link -------------------------------------------------------------

// Root's image, only root's to read, in root's directory `kept`; another user's link
// to it, in a sticky directory everybody may write, in that user's own directory, or
// their link on the way to `kept`. Each program, run by root, refuses it.
struct Where {
  const char* what;
  mode_t mode;      // of the directory the link is in
  bool theirs;      // the directory is the other user's
  bool onTheWay;    // the link leads to `kept`, the image's name goes on through it
};

std::ostream& operator<<(std::ostream& os, const Where& w) { return os << w.what; }

class AnotherUsersLink : public ::testing::TestWithParam<std::tuple<Program, Where>> {};

TEST_P(AnotherUsersLink, IsNotFollowedByRoot) {
  const auto& [program, where] = GetParam();
  Scratch s;
  std::optional<std::string> asUser = Unprivileged(s);
  if (!IsRoot() || !asUser) GTEST_SKIP() << "another user's link needs root to make and to be the caller";
  const fs::path kept = s / "kept", links = s / "links";
  fs::create_directory(kept);
  fs::create_directory(links);
  ASSERT_EQ(chmod(kept.c_str(), 0700), 0);
  const Bytes image = SampleImage();
  WriteFile(kept / "NODO.IMG", image);
  ASSERT_EQ(chmod((kept / "NODO.IMG").c_str(), 0600), 0);
  if (where.theirs) {
    ASSERT_EQ(chown(links.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(links.c_str(), where.mode), 0);
  const std::string to = where.onTheWay ? kept.string() : (kept / "NODO.IMG").string();
  const fs::path link = links / (where.onTheWay ? "via" : "NODO.IMG");
  ASSERT_EQ(Shell(*asUser + "ln -s '" + to + "' '" + link.string() + "'"), 0);
  const fs::path given = where.onTheWay ? link / "NODO.IMG" : link;

  Outcome o = RunScript(s.Dir(), "LANG=C.UTF-8 exec " + program.Of(Named(program, given)));
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, program.refusedStatus) << o.err;
  const std::string reason = std::string(program.what) == "Prepcar" || std::string(program.what) == "Generator"
                                 ? "collegamento simbolico di un altro utente: non seguito"
                                 : NotFollowed;
  EXPECT_NE(o.err.find(reason), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "") << "something of root's image was shown";
  EXPECT_EQ(ReadFile(kept / "NODO.IMG"), image);
  EXPECT_EQ(fs::status(kept / "NODO.IMG").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kept)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"NODO.IMG"}) << "something was made beside root's image";
  EXPECT_FALSE(fs::exists(links / "NODO.UPL"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnotherUsersLink,
    ::testing::Combine(::testing::ValuesIn(Programs),
                       ::testing::Values(Where{"InAStickyDirectory", 01777, false, false},
                                         Where{"InTheirOwnDirectory", 0755, true, false},
                                         Where{"OnTheWayInAStickyDirectory", 01777, false, true},
                                         Where{"OnTheWayInTheirOwnDirectory", 0755, true, true})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).what) + std::get<1>(info.param).what;
    });

// --- The caller's own links and root's -----------------------------------------------

// A plain user (the caller when it is not root; nobody, through setpriv, when it is)
// reaches their own image through their own link, and through root's: every program
// reads or writes it as if named directly, and the link stays a link.
class AFollowedLink : public ::testing::TestWithParam<Program> {};

TEST_P(AFollowedLink, LeadsEveryProgramToTheImage) {
  const Program& program = GetParam();
  Scratch s;
  std::optional<std::string> asUser = Unprivileged(s);
  if (!asUser) GTEST_SKIP() << "no way to run as a plain user here";
  const fs::path home = s / "home";
  fs::create_directories(home / "real");
  const Bytes image = SampleImage();
  WriteFile(home / "real" / "NODO.IMG", image);
  if (IsRoot()) {
    ASSERT_EQ(Shell("chown -R 65534:65534 '" + home.string() + "'"), 0);
  }
  ASSERT_EQ(Shell(*asUser + "sh -c \"cd '" + home.string() + "' && ln -s real/NODO.IMG OWN.IMG && ln -s real/NODO.UPL OWN.UPL\""), 0);
  std::vector<std::string> names = {"OWN.IMG"};
  if (IsRoot()) {
    // Root's links, in the plain user's directory, are followed by the plain user too.
    fs::create_symlink("real/NODO.IMG", home / "ROOTS.IMG");
    fs::create_symlink("real/NODO.UPL", home / "ROOTS.UPL");
    names.push_back("ROOTS.IMG");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    WriteFile(home / "real" / "NODO.IMG", image);
    if (IsRoot()) {
      ASSERT_EQ(chown((home / "real" / "NODO.IMG").c_str(), 65534, 65534), 0);
    }
    fs::remove(home / "real" / "NODO.UPL");
    Outcome o = RunScript(home, "LANG=C.UTF-8 exec " + *asUser + program.Of(Named(program, home / name)));
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(home / name));
    const Bytes now = ReadFile(home / "real" / "NODO.IMG");
    if (program.writes) {
      EXPECT_NE(now, image) << "the image was not written";
    } else {
      EXPECT_EQ(now, image);
    }
    if (std::string(program.what) == "Show") {
      EXPECT_NE(o.out.find("call = IK0KBX"), std::string::npos) << o.out;
    }
    if (std::string(program.what) == "Prepcar") {
      EXPECT_TRUE(fs::is_regular_file(home / "real" / "NODO.UPL"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, AFollowedLink, ::testing::ValuesIn(Programs),
                         [](const auto& info) { return std::string(info.param.what); });

// --- Root's link, swapped by the directory's owner -----------------------------------

// Root's links in a directory of another user's, who swaps each, over and over, with a
// link of their own (renameat2's exchange, in a child of the test's run as that user)
// to root's secret image and to a file of root's beside it. Each program, run by root
// again and again meanwhile, follows root's link or refuses theirs, and never follows
// theirs for root's. (A link used to be looked at by its name and then read by its
// name: a third of root's --get runs showed the secret image's call sign.)
class ASwappedLink : public ::testing::TestWithParam<Program> {};

TEST_P(ASwappedLink, IsNeverFollowedForRoots) {
  const Program& program = GetParam();
  Scratch s;
  std::optional<std::string> asUser = Unprivileged(s);
  if (!IsRoot() || !asUser) GTEST_SKIP() << "another user's link needs root to make and to be the caller";
  const fs::path kept = s / "kept", theirs = s / "theirs", reference = s / "reference";
  for (const fs::path& d : {kept, theirs, reference}) fs::create_directory(d);
  ASSERT_EQ(chmod(kept.c_str(), 0755), 0);
  const Bytes image = SampleImage();
  sampleimage::Config secretConfig;
  secretConfig.call = "SECRET";
  // --check shows no call sign: the secret image is one it finds fault with.
  if (std::string(program.what) == "Check") secretConfig.ports[1].clock = 99;
  const Bytes secret = sampleimage::Build(secretConfig, ImageSize);
  const Bytes precious = Pattern(100, 7);
  WriteFile(kept / "SECRET.IMG", secret);
  WriteFile(kept / "SECRET.UPL", precious);
  for (const char* name : {"SECRET.IMG", "SECRET.UPL"}) {
    ASSERT_EQ(chmod((kept / name).c_str(), 0600), 0);
  }
  // What root's links lead to, and the upload PREPCAR makes of it.
  WriteFile(reference / "NODO.IMG", image);
  ASSERT_EQ(RunScript(reference, "exec " + Bin("prepcar") + " NODO").status, 0);
  const Bytes upload = ReadFile(reference / "NODO.UPL");
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 0755), 0);
  for (const char* ext : {".IMG", ".UPL"}) {
    fs::create_symlink(kept / (std::string("NODO") + ext), theirs / (std::string("NODO") + ext));
    fs::create_symlink(kept / (std::string("SECRET") + ext), theirs / (std::string("SWAP") + ext));
    ASSERT_EQ(lchown((theirs / (std::string("SWAP") + ext)).c_str(), 65534, 65534), 0);
  }

  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    const int d = ::open(theirs.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (;;) {
      if (::renameat2(d, "NODO.IMG", d, "SWAP.IMG", RENAME_EXCHANGE) != 0) ::_exit(errno == EINVAL ? 3 : 2);
      if (::renameat2(d, "NODO.UPL", d, "SWAP.UPL", RENAME_EXCHANGE) != 0) ::_exit(2);
    }
  }
  int followed = 0, refused = 0;
  for (int run = 0; run < 150 && !HasFailure(); ++run) {
    WriteFile(kept / "NODO.IMG", image);
    fs::remove(kept / "NODO.UPL");
    Outcome o = RunScript(s.Dir(), "LANG=C.UTF-8 exec " + program.Of(Named(program, theirs / "NODO.IMG")));
    ASSERT_TRUE(o.ended);
    (o.status == 0 ? followed : refused) += 1;
    EXPECT_TRUE(o.out.find("SECRET") == std::string::npos && o.out.find("port2.clock = 99") == std::string::npos)
        << "run " << run << " showed the secret image:\n" << o.out;
    EXPECT_EQ(ReadFile(kept / "SECRET.IMG"), secret) << "run " << run << " wrote the secret image";
    EXPECT_EQ(ReadFile(kept / "SECRET.UPL"), precious) << "run " << run << " replaced root's other file";
    if (std::string(program.what) == "Prepcar" && fs::exists(kept / "NODO.UPL")) {
      EXPECT_EQ(ReadFile(kept / "NODO.UPL"), upload) << "run " << run << " made the upload of the secret image";
    }
  }
  ::kill(swapper, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(swapper, &status, 0), swapper);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "this file system exchanges no names";
  EXPECT_TRUE(WIFSIGNALED(status)) << "the swapper stopped by itself, status " << status;
  // Both links were there for the runs to meet: the race was run.
  EXPECT_GT(followed, 0);
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, ASwappedLink, ::testing::ValuesIn(Programs),
                         [](const auto& info) { return std::string(info.param.what); });

// --- The files a program reads for its input -----------------------------------------

// A file a program reads besides the image: --apply's settings, Sfidar's PWD.TXT. Its
// link follows the image's rule: root's secret settings or key, only root's to read,
// behind another user's link in a sticky directory, must never reach an image or a
// terminal that user may read; the caller's own link, or /proc's (a shell's <(...)),
// leads to the file.
struct InputReader {
  const char* what;
  const char* linkName;  // in the directory the program is run in
  std::string script;    // "@" stands for the name given
  const char* secret;    // what the file holds
  const char* taken;     // what shows on standard output that it was read
};

std::ostream& operator<<(std::ostream& os, const InputReader& r) { return os << r.what; }

const std::vector<InputReader> InputReaders = {
    {"Apply", "common.conf",
     Bin("confnodo") + " --apply @ --image ../NODO.IMG && exec " + Bin("confnodo") + " --get alias --image ../NODO.IMG",
     "alias = SEGRET\n", "SEGRET"},
    {"SfidarKey", "PWD.TXT", "exec " + Bin("sfidar") + " 1 1 1 1 1", "10\n20\n30\n40\n50\n", "La risposta"},
};

// The shell opens the file, the caller's choice: the program reads it through /proc's
// links (/dev/stdin, /dev/fd/N), which lead to an open file, not to a name.
const std::vector<InputReader> ThroughProc = {
    {"ApplyDevFd", "common.conf",
     Bin("confnodo") + " --apply /dev/fd/3 --image ../NODO.IMG 3<@ && exec " + Bin("confnodo") +
         " --get alias --image ../NODO.IMG",
     "alias = SEGRET\n", "SEGRET"},
    {"ApplyDevStdin", "common.conf",
     Bin("confnodo") + " --apply /dev/stdin --image ../NODO.IMG <@ && exec " + Bin("confnodo") +
         " --get alias --image ../NODO.IMG",
     "alias = SEGRET\n", "SEGRET"},
};

struct LinkOwner {
  const char* what;
  bool another;  // nobody's link, with root the caller: refused; else the caller's own, followed
};

std::ostream& operator<<(std::ostream& os, const LinkOwner& o) { return os << o.what; }

class AnInputFilesLink : public ::testing::TestWithParam<std::tuple<InputReader, LinkOwner>> {};

TEST_P(AnInputFilesLink, FollowsTheImagesRule) {
  const auto& [reader, owner] = GetParam();
  Scratch s;
  std::optional<std::string> asUser = Unprivileged(s);
  if (owner.another && (!IsRoot() || !asUser)) GTEST_SKIP() << "another user's link needs root to make and to be the caller";
  const fs::path kept = s / "kept", links = s / "links";
  fs::create_directory(kept);
  fs::create_directory(links);
  ASSERT_EQ(chmod(kept.c_str(), 0700), 0);
  WriteText(kept / reader.linkName, reader.secret);
  ASSERT_EQ(chmod((kept / reader.linkName).c_str(), 0600), 0);
  ASSERT_EQ(chmod(links.c_str(), 01777), 0);
  const Bytes image = SampleImage();
  WriteFile(s / "NODO.IMG", image);
  const std::string to = (kept / reader.linkName).string();
  ASSERT_EQ(Shell((owner.another ? *asUser : std::string()) + "ln -s '" + to + "' '" + (links / reader.linkName).string() + "'"),
            0);
  std::string script = reader.script;
  for (std::size_t at; (at = script.find('@')) != std::string::npos;) script.replace(at, 1, reader.linkName);

  Outcome o = RunScript(links, "LANG=C.UTF-8 " + script);
  ASSERT_TRUE(o.ended);
  if (owner.another) {
    EXPECT_EQ(o.status, 74) << o.err;
    EXPECT_NE(o.err.find(NotFollowed), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find(reader.taken), std::string::npos) << "root's file was read:\n" << o.out;
    EXPECT_EQ(ReadFile(s / "NODO.IMG"), image) << "root's settings went into the image";
  } else {
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(reader.taken), std::string::npos) << o.out << o.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnInputFilesLink,
                         ::testing::Combine(::testing::ValuesIn(InputReaders),
                                            ::testing::Values(LinkOwner{"AnotherUsers", true}, LinkOwner{"TheCallers", false})),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).what) + std::get<1>(info.param).what;
                         });

INSTANTIATE_TEST_SUITE_P(ThroughProc, AnInputFilesLink,
                         ::testing::Combine(::testing::ValuesIn(ThroughProc), ::testing::Values(LinkOwner{"TheCallers", false})),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).what) + std::get<1>(info.param).what;
                         });

}  // namespace
