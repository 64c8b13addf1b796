// The image as CONFNODO holds it: one session at a time, and a lock that goes with
// the session however it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "confnodo/imagefile.h"

namespace fs = std::filesystem;

namespace {

class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kobrax-imagefile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "VRKNODE1.IMG").string();
    std::ofstream(path_, std::ios::binary) << std::string(70000, 'x');
  }
  void TearDown() override {
    for (ImageFile* image : {&first_, &second_})
      if (image->fd >= 0) ::close(image->fd);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
  std::string path_;
  ImageFile first_, second_;
};

TEST_F(ImageFileTest, ASecondSessionIsRefusedUntilTheFirstCloses) {
  ASSERT_EQ(OpenImage(first_, path_.c_str()), ImageOpen::Opened);
  // The same process counts as another session: the lock is the open file's.
  EXPECT_EQ(OpenImage(second_, path_.c_str()), ImageOpen::Locked);
  EXPECT_EQ(second_.fd, -1) << "a refused session keeps nothing open";
  CloseImage(first_);
  EXPECT_EQ(OpenImage(second_, path_.c_str()), ImageOpen::Opened);
}

// Any program that takes the same kind of lock on the image sees it held, and a
// program of ours that holds it keeps CONFNODO out.
TEST_F(ImageFileTest, TheLockIsTheOneOtherProgramsTake) {
  ASSERT_EQ(OpenImage(first_, path_.c_str()), ImageOpen::Opened);
  int other = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_SH | LOCK_NB), 0);
  CloseImage(first_);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(OpenImage(second_, path_.c_str()), ImageOpen::Locked);
  ::close(other);
}

// A session killed while it holds the image leaves no lock behind.
TEST_F(ImageFileTest, AKilledSessionLeavesNoLock) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ImageFile held;
    if (OpenImage(held, path_.c_str()) != ImageOpen::Opened) ::_exit(1);
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  char c = 0;
  ::close(ready[1]);
  bool holding = ::read(ready[0], &c, 1) == 1;
  if (holding) {
    EXPECT_EQ(OpenImage(second_, path_.c_str()), ImageOpen::Locked);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(holding) << "the session did not open the image";
  EXPECT_EQ(OpenImage(second_, path_.c_str()), ImageOpen::Opened);
  ::close(ready[0]);
}

// What other programs may do to the name while the image is open, and whether the
// name then still leads to it.
struct NameCase {
  const char* name;
  void (*change)(const fs::path& image);
  bool stillNamed;
};

const NameCase NameCases[] = {
    {"Untouched", [](const fs::path&) {}, true},
    {"WrittenInPlace", [](const fs::path& image) { std::ofstream(image, std::ios::in | std::ios::out) << "y"; }, true},
    {"RenamedOver",
     [](const fs::path& image) {
       std::ofstream(image.string() + ".new") << "new";
       fs::rename(image.string() + ".new", image);
     },
     false},
    {"RenamedAway", [](const fs::path& image) { fs::rename(image, image.string() + ".old"); }, false},
    {"Removed", [](const fs::path& image) { fs::remove(image); }, false},
    {"RemovedWithAnotherName",
     [](const fs::path& image) {
       fs::create_hard_link(image, image.string() + ".link");
       fs::remove(image);
     },
     false},
};

class ImageName : public ImageFileTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ImageName, StillLeadsToTheOpenImageOnlyWhileNobodyMovedIt) {
  ASSERT_EQ(OpenImage(first_, path_.c_str()), ImageOpen::Opened);
  GetParam().change(path_);
  EXPECT_EQ(StillNamed(first_), GetParam().stillNamed);
}

INSTANTIATE_TEST_SUITE_P(Changes, ImageName, ::testing::ValuesIn(NameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A name that is a link to the image leads to it as long as the link does.
TEST_F(ImageFileTest, ALinkToTheImageStillLeadsToIt) {
  const std::string link = (dir_ / "LINK.IMG").string();
  fs::create_symlink(path_, link);
  ASSERT_EQ(OpenImage(first_, link.c_str()), ImageOpen::Opened);
  EXPECT_TRUE(StillNamed(first_));
  fs::remove(link);
  fs::create_symlink(dir_ / "elsewhere", link);
  EXPECT_FALSE(StillNamed(first_));
}

TEST_F(ImageFileTest, WhatCannotBeOpenedForWritingIsNotFound) {
  EXPECT_EQ(OpenImage(first_, (dir_ / "NONE.IMG").c_str()), ImageOpen::NotFound);
  EXPECT_FALSE(fs::exists(dir_ / "NONE.IMG"));
  fs::create_directory(dir_ / "DIR.IMG");
  EXPECT_EQ(OpenImage(first_, (dir_ / "DIR.IMG").c_str()), ImageOpen::NotFound);
  EXPECT_EQ(first_.fd, -1);
}

}  // namespace
