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

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
  // Runs `body` in a child process as the unprivileged user: its exit status (0 when
  // it returned 0), or -1 when it did not exit.
  static int AsNobody(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child == 0) {
      // Another user wholly: a login's supplementary groups (root's 0 among them) go too.
      if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) ::_exit(2);
      ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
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
  ASSERT_EQ(AsNobody([&] {
              FilePlace place;
              NewCopy copy;
              int error = 0;
              struct stat before {};
              if (!FindPlace(theirs, place, error) || !StatAt(place, before)) return 3;
              if (!CreateBeside(place, &before, 0, copy, error) || !PutInPlace(place, copy, error)) return 4;
              return 0;
            }),
            0);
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

// A copy has no name while it is written, so that a copy not put in place leaves
// nothing; one that may not replace a name that appeared meanwhile does not.
TEST_F(ReplaceFileTest, ACopyNotPutInPlaceLeavesNothing) {
  ASSERT_TRUE(FindPlace(dir_ / "FILE", place_, error_));
  NewCopy copy;
  ASSERT_TRUE(CreateBeside(place_, nullptr, 0600, copy, error_));
  EXPECT_EQ(copy.name, "") << "a file system without files without a name here?";
  EXPECT_EQ(Entries(), 0u);
  Write(dir_ / "FILE", "came meanwhile");
  EXPECT_FALSE(PutInPlace(place_, copy, error_, true));
  EXPECT_EQ(error_, EEXIST);
  EXPECT_FALSE(copy.placed);
  RemoveCopy(place_, copy);
  EXPECT_EQ(Read(dir_ / "FILE"), "came meanwhile");
  EXPECT_EQ(Entries(), 1u);
}

// Nothing is removed for its name: files that look like the copies of a writer killed
// long ago (held or not, old or new) stay, whoever made them. The new copy is held by
// its writer from the start.
TEST_F(ReplaceFileTest, FilesThatLookLikeCopiesAreNeverRemoved) {
  Write(dir_ / "FILE", "old");
  const std::vector<std::string> lookAlikes{".FILE.AAAAAA", ".FILE.BBBBBB", ".FILE.before", ".FILE~.CCCCCC", ".FILE.DD"};
  for (const std::string& name : lookAlikes) Write(dir_ / name, "left");
  const timespec past[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  for (const std::string& name : lookAlikes) ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / name).c_str(), past, 0), 0);
  ASSERT_TRUE(FindPlace(dir_ / "FILE", place_, error_));
  struct stat old {};
  ASSERT_TRUE(StatAt(place_, old));
  NewCopy copy;
  ASSERT_TRUE(CreateBeside(place_, &old, 0, copy, error_));
  const std::string self = "/proc/self/fd/" + std::to_string(copy.fd);
  int other = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the copy is not held by its writer";
  ::close(other);
  ASSERT_EQ(::write(copy.fd, "new", 3), 3);
  ASSERT_TRUE(PutInPlace(place_, copy, error_)) << error_;
  ::close(copy.fd);
  EXPECT_EQ(Read(dir_ / "FILE"), "new");
  for (const std::string& name : lookAlikes) EXPECT_EQ(Read(dir_ / name), "left") << name;
  EXPECT_EQ(Entries(), 1u + lookAlikes.size());
}

// LinkInPlace gives an open file a second name whole, over what was there.
TEST_F(ReplaceFileTest, AnOpenFileGetsASecondNameWhole) {
  Write(dir_ / "FILE", "the file");
  Write(dir_ / "FILE~", "older");
  int fd = ::open((dir_ / "FILE").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(FindPlace(dir_ / "FILE~", place_, error_));
  bool placed = false;
  ASSERT_TRUE(LinkInPlace(place_, fd, placed, error_)) << error_;
  EXPECT_TRUE(placed);
  ::close(fd);
  EXPECT_TRUE(fs::equivalent(dir_ / "FILE", dir_ / "FILE~"));
  EXPECT_EQ(Entries(), 2u);
}

// MakeSame makes a copy the old file in all but its bytes, or says it cannot: its
// ACL, other extended attributes and mode exactly, none of the directory's default
// ACL; another owner only where the caller may give it. MakeNoFreer gives what it
// can and never a right the old file does not give.
TEST_F(ReplaceFileTest, ACopyIsTheOldFileInAllButItsBytesOrSaysSo) {
  if (std::system("command -v setfacl >/dev/null 2>&1") != 0) GTEST_SKIP() << "setfacl (acl) is not installed";
  const fs::path file = dir_ / "FILE";
  Write(file, "old");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  const std::string quoted = "'" + file.string() + "'";
  if (std::system(("setfacl -m u:65534:rw " + quoted + " 2>/dev/null && setfacl -d -m u:65534:r '" + dir_.string() +
                   "' && setfattr -n user.kobrax -v note " + quoted + " 2>/dev/null")
                      .c_str()) != 0)
    GTEST_SKIP() << "this file system takes no ACL or user attribute";
  int old = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old, 0);
  struct stat before {};
  ASSERT_EQ(::fstat(old, &before), 0);
  ASSERT_TRUE(FindPlace(file, place_, error_));
  auto acl = [](const fs::path& path) {
    std::string out;
    if (FILE* p = ::popen(("getfacl -cpn '" + path.string() + "' 2>/dev/null; getfattr -d '" + path.string() +
                           "' 2>/dev/null | grep -v '^#'")
                              .c_str(),
                          "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
      ::pclose(p);
    }
    return out;
  };
  const std::string want = acl(file);
  ASSERT_NE(want.find("user:65534:rw-"), std::string::npos) << want;

  NewCopy copy;
  ASSERT_TRUE(CreateCopy(place_, 0, copy, error_)) << error_;
  ASSERT_TRUE(MakeSame(copy.fd, old, error_)) << error_;
  ASSERT_EQ(::write(copy.fd, "new", 3), 3);
  ASSERT_TRUE(PutInPlace(place_, copy, error_)) << error_;
  ::close(copy.fd);
  EXPECT_EQ(acl(file), want);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);

  // Without the old file's attributes (an old file of mode 0640 alone) the
  // directory's default ACL is taken away.
  struct stat plain = after;
  plain.st_mode = S_IFREG | 0640;
  ASSERT_TRUE(CreateCopy(place_, 0, copy, error_)) << error_;
  ASSERT_TRUE(MakeNoFreer(copy.fd, -1, plain, error_)) << error_;
  ASSERT_TRUE(PutInPlace(place_, copy, error_)) << error_;
  ::close(copy.fd);
  EXPECT_EQ(acl(file).find("65534"), std::string::npos) << acl(file);
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);

  if (::geteuid() != 0) {
    ::close(old);
    GTEST_SKIP() << "another owner's file needs root to make";
  }
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  // Another user, whom the ACL lets write root's file, cannot give a copy root's owner.
  EXPECT_EQ(AsNobody([&] {
              FilePlace place;
              NewCopy theirs;
              int error = 0;
              if (!FindPlace(file, place, error) || !CreateCopy(place, 0, theirs, error)) return 3;
              return MakeSame(theirs.fd, old, error) ? 4 : error == EPERM ? 0 : 5;
            }),
            0);
  ::close(old);
}

}  // namespace
