// Where a name leads: through which links, and which links are not followed.
#include "platform/console/links.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/runprogram.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t Nobody = 65534;

// The scratch directory of the end-to-end tests (e2e/runprogram.h), with a place.
class LinksTest : public runprogram::ScratchTest {
 protected:
  void TearDown() override {
    ClosePlace(place_);
    ScratchTest::TearDown();
  }
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // The file the place names, by its device and inode, against a path's.
  bool PlaceIs(const fs::path& path) {
    struct stat placed {}, named {};
    return StatAt(place_, placed) && ::lstat(path.c_str(), &named) == 0 && placed.st_dev == named.st_dev &&
           placed.st_ino == named.st_ino;
  }

  FilePlace place_;
  int error_ = 0;
};

// Where a name leads: through links (relative, absolute, chains, up and down the
// tree, to nothing yet), and where it cannot.
TEST_F(LinksTest, APlaceIsWhereTheLinksLead) {
  fs::create_directories(dir_ / "a" / "b");
  Write(dir_ / "a" / "b" / "FILE", "x");
  fs::create_symlink("a/b/FILE", dir_ / "REL");
  fs::create_symlink(dir_ / "REL", dir_ / "ABS");
  fs::create_symlink("a", dir_ / "DIRLINK");
  fs::create_symlink("../b/../b/FILE", dir_ / "a" / "b" / "UPDOWN");
  fs::create_symlink("a/b/NEW", dir_ / "DANGLING");
  struct Case {
    fs::path given, leadsTo;
  };
  for (const Case& c : {Case{dir_ / "a" / "b" / "FILE", dir_ / "a" / "b" / "FILE"},
                        Case{dir_ / "REL", dir_ / "a" / "b" / "FILE"}, Case{dir_ / "ABS", dir_ / "a" / "b" / "FILE"},
                        Case{dir_ / "DIRLINK" / "b" / "FILE", dir_ / "a" / "b" / "FILE"},
                        Case{dir_ / "a" / "b" / "UPDOWN", dir_ / "a" / "b" / "FILE"},
                        Case{dir_ / "a" / "." / "b" / ".." / "b" / "FILE", dir_ / "a" / "b" / "FILE"}}) {
    ASSERT_TRUE(FindPlace(c.given, place_, error_)) << c.given << " " << error_;
    EXPECT_TRUE(PlaceIs(c.leadsTo)) << c.given;
  }
  ASSERT_TRUE(FindPlace(dir_ / "DANGLING", place_, error_));
  EXPECT_EQ(place_.name, "NEW");
  struct stat st {};
  EXPECT_FALSE(StatAt(place_, st)) << "nothing there yet";

  fs::create_symlink("LOOP", dir_ / "LOOP");
  EXPECT_FALSE(FindPlace(dir_ / "LOOP", place_, error_));
  EXPECT_EQ(error_, ELOOP);
  EXPECT_FALSE(FindPlace(dir_ / "NONE" / "FILE", place_, error_));
  EXPECT_EQ(error_, ENOENT);
  EXPECT_FALSE(FindPlace(dir_ / "a" / "b" / "FILE" / "X", place_, error_));
  EXPECT_EQ(error_, ENOTDIR);

  // A name that ends with a slash is a directory's, its own or through a link's.
  fs::create_symlink("a/b/FILE/", dir_ / "SLASHED");
  struct Refused {
    std::string given;
    int error;
  };
  for (const Refused& r : {Refused{(dir_ / "a" / "b" / "FILE").string() + "/", ENOTDIR},
                           Refused{(dir_ / "REL").string() + "/", ENOTDIR}, Refused{(dir_ / "SLASHED").string(), ENOTDIR},
                           Refused{(dir_ / "a" / "NEW").string() + "/", ENOENT}}) {
    EXPECT_FALSE(FindPlace(r.given, place_, error_)) << r.given;
    EXPECT_EQ(error_, r.error) << r.given;
  }
  ASSERT_TRUE(FindPlace((dir_ / "DIRLINK").string() + "/", place_, error_)) << error_;
  EXPECT_TRUE(PlaceIs(dir_ / "a"));
}

// A link is followed only when the caller or root made it, wherever it is: the
// caller's own and root's (the system's /bin among them) are, another user's is not,
// in a sticky directory or out of it, in their own directory or the caller's, as the
// last name or on the way, nor through a link of the caller's that leads to it.
TEST_F(LinksTest, ALinkIsFollowedOnlyWhenTheCallerOrRootMadeIt) {
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  Write(dir_ / "TARGET", "x");
  fs::create_symlink(dir_ / "TARGET", shared / "MINE");
  ASSERT_TRUE(FindPlace(shared / "MINE", place_, error_)) << "the caller's own link";
  EXPECT_TRUE(PlaceIs(dir_ / "TARGET"));
  struct stat bin {};
  if (::lstat("/bin", &bin) == 0 && S_ISLNK(bin.st_mode) && bin.st_uid == 0) {
    ASSERT_TRUE(FindPlace("/bin/sh", place_, error_)) << "root's link, for anybody: " << error_;
    EXPECT_TRUE(PlaceIs(fs::canonical("/bin/sh")));
  }
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";

  // Where another user's links are, and the mode and owner of that directory.
  struct Place {
    const char* what;
    mode_t mode;
    uid_t owner;
  };
  for (const Place& where : {Place{"sticky, everybody's", 01777, 0}, Place{"sticky, theirs", 01777, Nobody},
                             Place{"their own", 0755, Nobody}, Place{"everybody's, not sticky", 0777, 0},
                             Place{"the caller's", 0755, 0}}) {
    SCOPED_TRACE(where.what);
    const fs::path theirs = dir_ / "theirs";
    fs::remove_all(theirs);
    fs::create_directory(theirs);
    fs::create_symlink(dir_ / "TARGET", theirs / "LINK");
    fs::create_symlink(dir_ / "NOWHERE", theirs / "DANGLING");
    fs::create_symlink(dir_, theirs / "DIR");
    for (const char* link : {"LINK", "DANGLING", "DIR"})
      ASSERT_EQ(::lchown((theirs / link).c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chown(theirs.c_str(), where.owner, where.owner), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), where.mode), 0);
    fs::remove(dir_ / "VIA");
    fs::create_symlink("theirs/LINK", dir_ / "VIA");  // the caller's, leading to theirs
    for (const fs::path& given : {theirs / "LINK", theirs / "DANGLING", theirs / "DIR" / "TARGET", dir_ / "VIA"}) {
      EXPECT_FALSE(FindPlace(given, place_, error_)) << given;
      EXPECT_EQ(error_, ForeignLink) << given;
      EXPECT_EQ(OpenFollowingTheRule(given, O_RDONLY, error_), -1) << given;
      EXPECT_EQ(error_, ForeignLink) << given;
    }
  }

  // A plain user follows their own links and root's, and no other user's.
  fs::create_directory(dir_ / "plain");
  fs::create_symlink(dir_ / "TARGET", dir_ / "plain" / "OWN");
  fs::create_symlink(dir_ / "TARGET", dir_ / "plain" / "ROOTS");
  fs::create_symlink(dir_ / "TARGET", dir_ / "plain" / "OTHERS");
  ASSERT_EQ(::lchown((dir_ / "plain" / "OWN").c_str(), Nobody, Nobody), 0);
  ASSERT_EQ(::lchown((dir_ / "plain" / "OTHERS").c_str(), Nobody - 1, Nobody - 1), 0);
  for (const fs::path& open : {dir_, dir_ / "plain"}) ASSERT_EQ(::chmod(open.c_str(), 0755), 0);  // whatever the umask
  ASSERT_EQ(::chmod((dir_ / "TARGET").c_str(), 0644), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) ::_exit(2);
    int error = 0;
    for (const char* followed : {"OWN", "ROOTS"}) {
      int fd = OpenFollowingTheRule((dir_ / "plain" / followed).string(), O_RDONLY, error);
      if (fd < 0) ::_exit(3);
      ::close(fd);
    }
    if (OpenFollowingTheRule((dir_ / "plain" / "OTHERS").string(), O_RDONLY, error) >= 0 || error != ForeignLink)
      ::_exit(4);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the plain user's run: " << status;
}

}  // namespace
