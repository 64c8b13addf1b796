// A file replaced whole: the new copy's owner and permissions, and what the old file's
// other names and readers see.
#include "platform/console/replacefile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr uid_t Nobody = 65534;

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kobrax-replacefile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    ClosePlace(place_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Writes `text` as the new copy beside the place's file and puts it in place.
  void Replace(const std::string& text, const struct stat* old) {
    NewCopy copy;
    int error = 0;
    ASSERT_TRUE(CreateBeside(place_, old, 0644, copy, error)) << error;
    ASSERT_EQ(::write(copy.fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_TRUE(PutInPlace(place_, copy, error)) << error;
    ::close(copy.fd);
  }
  std::size_t Entries() { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
  FilePlace place_;
  int error_ = 0;
};

// The new copy gets the old file's permissions and owner, and a name of its own.
TEST_F(ReplaceFileTest, TheNewCopyHasTheOldFilesModeAndOwner) {
  Write(dir_ / "FILE", "old");
  ASSERT_EQ(::chmod((dir_ / "FILE").c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir_ / "FILE").c_str(), Nobody, Nobody), 0);
  }
  ASSERT_TRUE(FindPlace(dir_ / "FILE", place_, error_));
  struct stat old {};
  ASSERT_TRUE(StatAt(place_, old));
  const mode_t mask = ::umask(077);  // the old file's mode, whatever the mask
  Replace("new", &old);
  ::umask(mask);
  struct stat now {};
  ASSERT_TRUE(StatAt(place_, now));
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  EXPECT_EQ(now.st_uid, old.st_uid);
  EXPECT_EQ(now.st_gid, old.st_gid);
  EXPECT_NE(now.st_ino, old.st_ino);
  EXPECT_EQ(Read(dir_ / "FILE"), "new");
  EXPECT_EQ(Entries(), 1u) << "the copy's name is gone";

  // Where the group cannot be kept, the group's rights are not given to another one.
  if (!root) GTEST_SKIP() << "the other owner's case needs root";
  const fs::path theirs = dir_ / "THEIRS";
  Write(theirs, "old");
  ASSERT_EQ(::chmod(theirs.c_str(), 0664), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user wholly: a login's supplementary groups (root's 0 among them) go too.
    if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) ::_exit(2);
    FilePlace place;
    NewCopy copy;
    int error = 0;
    struct stat before {};
    if (!FindPlace(theirs, place, error) || !StatAt(place, before)) ::_exit(3);
    if (!CreateBeside(place, &before, 0, copy, error) || !PutInPlace(place, copy, error)) ::_exit(4);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat after {};
  ASSERT_EQ(::stat(theirs.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, Nobody);
  EXPECT_EQ(after.st_gid, Nobody);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
}

// The old file lives on where something still holds it: a reader that had it open
// reads the old bytes to the end, and a second hard link keeps them.
TEST_F(ReplaceFileTest, ReadersAndOtherLinksKeepTheOldFile) {
  Write(dir_ / "FILE", "old bytes");
  fs::create_hard_link(dir_ / "FILE", dir_ / "OTHER");
  int reader = ::open((dir_ / "FILE").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(FindPlace(dir_ / "FILE", place_, error_));
  struct stat old {};
  ASSERT_TRUE(StatAt(place_, old));
  Replace("new bytes", &old);
  char buffer[32] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 9);
  EXPECT_EQ(std::string(buffer), "old bytes");
  ::close(reader);
  EXPECT_EQ(Read(dir_ / "FILE"), "new bytes");
  EXPECT_EQ(Read(dir_ / "OTHER"), "old bytes");
}

// A copy not put in place leaves nothing; one that may not replace a name that
// appeared meanwhile does not.
TEST_F(ReplaceFileTest, ACopyNotPutInPlaceLeavesNothing) {
  ASSERT_TRUE(FindPlace(dir_ / "FILE", place_, error_));
  NewCopy copy;
  ASSERT_TRUE(CreateBeside(place_, nullptr, 0600, copy, error_));
  EXPECT_EQ(copy.name.rfind(".FILE.", 0), 0u) << copy.name;
  EXPECT_EQ(Entries(), 1u);
  Write(dir_ / "FILE", "came meanwhile");
  EXPECT_FALSE(PutInPlace(place_, copy, error_, true));
  EXPECT_EQ(error_, EEXIST);
  RemoveCopy(place_, copy);
  EXPECT_EQ(Read(dir_ / "FILE"), "came meanwhile");
  EXPECT_EQ(Entries(), 1u);
}

// A copy that a writer killed outright left behind is removed by the next one; a copy
// that its writer still holds, one just made, and any other name are left alone.
TEST_F(ReplaceFileTest, ACopyLeftBehindByAKilledWriterIsRemoved) {
  Write(dir_ / "FILE", "old");
  for (const char* name : {".FILE.AAAAAA", ".FILE.BBBBBB", ".FILE.CCCCCC", ".FILE.DD", ".OTHER.EEEEEE"})
    Write(dir_ / name, "left");
  const timespec past[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
  for (const char* name : {".FILE.AAAAAA", ".FILE.BBBBBB", ".FILE.DD", ".OTHER.EEEEEE"})
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / name).c_str(), past, 0), 0);
  int held = ::open((dir_ / ".FILE.BBBBBB").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);  // its writer still at work
  ASSERT_TRUE(FindPlace(dir_ / "FILE", place_, error_));
  NewCopy copy;
  ASSERT_TRUE(CreateBeside(place_, nullptr, 0600, copy, error_));
  EXPECT_FALSE(fs::exists(dir_ / ".FILE.AAAAAA"));
  for (const char* name : {".FILE.BBBBBB", ".FILE.CCCCCC", ".FILE.DD", ".OTHER.EEEEEE"})
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  // The new copy is held by its writer from the start.
  int other = ::open((dir_ / copy.name).c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  ::close(held);
  RemoveCopy(place_, copy);
}

}  // namespace
