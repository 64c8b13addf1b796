// The image as CONFNODO holds it: one session at a time, and a lock that goes with
// the session however it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "confnodo/imagefile.h"
#include "platform/console/inplacelock.h"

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
    for (ImageFile* image : {&first_, &second_}) {
      if (image->fd >= 0) ::close(image->fd);
      ClosePlace(image->place);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t Entries() { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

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

// The store puts a whole new image in place of the open one where it can be the image
// in all but its bytes: the lock goes with it, a reader of the old one keeps the old
// bytes. An image with a second hard link is stored in place: both names see the new
// bytes, and the image stays the same file.
TEST_F(ImageFileTest, AStoreReplacesTheWholeImageAndKeepsItsLock) {
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  int reader = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(OpenImage(first_, path_.c_str()), ImageOpen::Opened);
  ASSERT_EQ(StoreImage(first_, [](ImageFile& copy) { return ::write(copy.fd, "new", 3) == 3; }), ImageStore::Stored);
  EXPECT_EQ(first_.stored, ImageFile::Way::Renamed);
  EXPECT_EQ(Read(path_), "new");
  char c = 0;
  EXPECT_EQ(::pread(reader, &c, 1, 69999), 1);
  EXPECT_EQ(c, 'x');
  ::close(reader);
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(StillNamed(first_)) << "the session holds the new image";
  EXPECT_EQ(OpenImage(second_, path_.c_str()), ImageOpen::Locked);
  CloseImage(first_);
  EXPECT_EQ(OpenImage(second_, path_.c_str()), ImageOpen::Opened);
  CloseImage(second_);
  EXPECT_EQ(Entries(), 1u);

  fs::create_hard_link(path_, dir_ / "OTHER.IMG");
  struct stat before {};
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);
  ASSERT_EQ(OpenImage(first_, path_.c_str()), ImageOpen::Opened);
  ASSERT_EQ(StoreImage(first_, [](ImageFile& copy) { return ::write(copy.fd, "two", 3) == 3; }), ImageStore::Stored);
  EXPECT_EQ(first_.stored, ImageFile::Way::InPlace);
  EXPECT_EQ(Read(path_), "two");
  EXPECT_EQ(Read(dir_ / "OTHER.IMG"), "two");
  struct stat now {};
  ASSERT_EQ(::stat(path_.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, before.st_ino);
  EXPECT_EQ(OpenImage(second_, path_.c_str()), ImageOpen::Locked);
  EXPECT_EQ(Entries(), 2u);
}

// A store in place of bytes of another length (the generator's whole image) makes the
// image that length: longer, then shorter, the same file under both names.
TEST_F(ImageFileTest, AStoreInPlaceTakesTheNewLength) {
  fs::create_hard_link(path_, dir_ / "OTHER.IMG");
  for (const std::string& bytes : {std::string(90000, 'y') + "end", std::string("short")}) {
    ASSERT_EQ(OpenImage(first_, path_.c_str()), ImageOpen::Opened);
    ASSERT_EQ(StoreImage(first_, [&](ImageFile& copy) {
                return ::write(copy.fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
              }),
              ImageStore::Stored);
    EXPECT_EQ(first_.stored, ImageFile::Way::InPlace);
    CloseImage(first_);
    EXPECT_EQ(Read(path_), bytes);
    EXPECT_EQ(Read(dir_ / "OTHER.IMG"), bytes);
  }
}

// A store in place waits while a reader holds its shared lock.
TEST_F(ImageFileTest, AStoreInPlaceWaitsForItsReaders) {
  fs::create_hard_link(path_, dir_ / "OTHER.IMG");
  int reader = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto hold = std::make_unique<ReadingHold>(reader);
  ASSERT_EQ(OpenImage(first_, path_.c_str()), ImageOpen::Opened);
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    hold.reset();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(StoreImage(first_, [](ImageFile& copy) { return ::write(copy.fd, "new", 3) == 3; }), ImageStore::Stored);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << "the store did not wait";
  letGo.join();
  EXPECT_EQ(Read(path_), "new");
  ::close(reader);
}

// A store that cannot be written whole, or whose image was replaced meanwhile, leaves
// the image exactly as it was and nothing beside it.
TEST_F(ImageFileTest, AStoreThatFailsLeavesTheImageAsItWas) {
  ASSERT_EQ(OpenImage(first_, path_.c_str()), ImageOpen::Opened);
  EXPECT_EQ(StoreImage(first_,
                       [](ImageFile& copy) {
                         (void)!::write(copy.fd, "half", 4);
                         copy.failed = true;
                         copy.error = ENOSPC;
                         return false;
                       }),
            ImageStore::Failed);
  EXPECT_EQ(first_.error, ENOSPC);
  EXPECT_EQ(Read(path_), std::string(70000, 'x'));
  EXPECT_EQ(Entries(), 1u);

  std::ofstream(dir_ / "NEW.IMG") << "theirs";
  bool written = false;
  ASSERT_EQ(StoreImage(first_,
                       [&](ImageFile& copy) {
                         fs::rename(dir_ / "NEW.IMG", path_);  // another program, while ours writes
                         return written = ::write(copy.fd, "ours", 4) == 4;
                       }),
            ImageStore::Replaced);
  EXPECT_TRUE(written);
  EXPECT_EQ(Read(path_), "theirs");
  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(StoreImage(first_, [](ImageFile&) { return true; }), ImageStore::Replaced);
}

// The whole-image writer of the sample generator: makes a missing image, replaces one
// whole keeping its mode, and leaves one that another session holds alone.
TEST_F(ImageFileTest, AWholeImageIsMadeOrReplacedButNeverUnderAnEditor) {
  const std::uint8_t bytes[] = {1, 2, 3};
  int error = 0;
  const std::string made = (dir_ / "MADE.IMG").string();
  const mode_t mask = ::umask(022);
  EXPECT_EQ(WriteWholeImage(made.c_str(), bytes, error), ImageWrite::Written);
  ::umask(mask);
  EXPECT_EQ(Read(made), "\x01\x02\x03");
  EXPECT_EQ(fs::status(made).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
  EXPECT_EQ(WriteWholeImage(path_.c_str(), bytes, error), ImageWrite::Written);
  EXPECT_EQ(Read(path_), "\x01\x02\x03");
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(OpenImage(first_, path_.c_str()), ImageOpen::Opened);
  const std::uint8_t other[] = {9};
  EXPECT_EQ(WriteWholeImage(path_.c_str(), other, error), ImageWrite::Locked);
  EXPECT_EQ(Read(path_), "\x01\x02\x03");
  EXPECT_EQ(WriteWholeImage((dir_ / "NO" / "X.IMG").c_str(), other, error), ImageWrite::Failed);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(Entries(), 2u);
}

// Neither a writer nor a reader follows a link that another user may have planted:
// another user's link to root's image is opened neither for a store nor for a read.
TEST_F(ImageFileTest, NoLinkOfAnotherUserIsFollowed) {
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  fs::create_symlink(path_, shared / "VRKNODE1.IMG");
  ASSERT_EQ(OpenImage(first_, (shared / "VRKNODE1.IMG").c_str()), ImageOpen::Opened) << "the caller's own link";
  CloseImage(first_);
  ASSERT_EQ(OpenImage(first_, (shared / "VRKNODE1.IMG").c_str(), ImageAccess::Read), ImageOpen::Opened);
  CloseImage(first_);
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
  ASSERT_EQ(::lchown((shared / "VRKNODE1.IMG").c_str(), 65534, 65534), 0);
  for (ImageAccess access : {ImageAccess::ReadWrite, ImageAccess::Read}) {
    EXPECT_EQ(OpenImage(first_, (shared / "VRKNODE1.IMG").c_str(), access), ImageOpen::NotFound);
    EXPECT_EQ(first_.error, ForeignLink);
    EXPECT_EQ(first_.fd, -1);
  }
}

// A reader takes no lock: it opens an image an editor holds, and never keeps a writer out.
TEST_F(ImageFileTest, AReaderNeitherWaitsNorLocks) {
  ASSERT_EQ(OpenImage(first_, path_.c_str()), ImageOpen::Opened);
  EXPECT_EQ(OpenImage(second_, path_.c_str(), ImageAccess::Read), ImageOpen::Opened);
  CloseImage(first_);
  EXPECT_EQ(OpenImage(first_, path_.c_str()), ImageOpen::Opened);
}

}  // namespace
