// Where a name leads: through which links, and which links are not followed.
#include "platform/console/links.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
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
}

// In a sticky directory everybody may write, a link is followed only when it is the
// caller's or the directory owner's; elsewhere any link is.
TEST_F(LinksTest, ALinkAnotherUserMayHavePlantedIsNotFollowed) {
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  Write(dir_ / "TARGET", "x");
  fs::create_symlink(dir_ / "TARGET", shared / "MINE");
  ASSERT_TRUE(FindPlace(shared / "MINE", place_, error_)) << "the caller's own link";
  EXPECT_TRUE(PlaceIs(dir_ / "TARGET"));
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";

  fs::create_symlink(dir_ / "TARGET", shared / "THEIRS");
  ASSERT_EQ(::lchown((shared / "THEIRS").c_str(), Nobody, Nobody), 0);
  fs::create_symlink(dir_ / "NOWHERE", shared / "THEIRS-DANGLING");
  ASSERT_EQ(::lchown((shared / "THEIRS-DANGLING").c_str(), Nobody, Nobody), 0);
  fs::create_directory(dir_ / "elsewhere");
  fs::create_symlink("../shared/THEIRS", dir_ / "elsewhere" / "VIA");  // the caller's, leading to theirs
  for (const char* name : {"shared/THEIRS", "shared/THEIRS-DANGLING", "elsewhere/VIA"}) {
    EXPECT_FALSE(FindPlace(dir_ / name, place_, error_)) << name;
    EXPECT_EQ(error_, ForeignLink) << name;
  }
  fs::create_symlink(dir_, shared / "DIR");  // a link on the way to a directory counts too
  ASSERT_EQ(::lchown((shared / "DIR").c_str(), Nobody, Nobody), 0);
  EXPECT_FALSE(FindPlace(shared / "DIR" / "TARGET", place_, error_));
  EXPECT_EQ(error_, ForeignLink);

  // The directory's owner may plant links there; and a directory that is not sticky,
  // or not writable by all, is no shared one.
  ASSERT_EQ(::chown(shared.c_str(), Nobody, Nobody), 0);
  EXPECT_TRUE(FindPlace(shared / "THEIRS", place_, error_));
  ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
  for (mode_t mode : {0777, 01775}) {
    ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
    EXPECT_TRUE(FindPlace(shared / "THEIRS", place_, error_)) << std::oct << mode;
    EXPECT_TRUE(PlaceIs(dir_ / "TARGET"));
  }
}

}  // namespace
