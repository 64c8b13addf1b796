// The locks of a store in place: the writer waits for readers' shared locks, for no
// longer than its bound and not a moment less, and once it lets go a reader finds
// nothing held.
#include "platform/console/inplacelock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "paramname.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Whether a whole-file lock of `type` could be taken on `fd`'s file now.
bool Free(int fd, short type) {
  struct flock probe {};
  probe.l_type = type;
  probe.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
}

struct LockCase {
  const char* name;
  int readerHolds;  // milliseconds a reader keeps its lock from the start; -1 none, 0 all along
  bool taken;       // whether the writer gets its lock within its bound
};

std::ostream& operator<<(std::ostream& os, const LockCase& c) { return os << c.name; }

class WritersLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(WritersLock, WaitsForReadersWithinItsBound) {
  const LockCase& c = GetParam();
  char path[] = "/tmp/kobrax-inplacelock-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::unlink(path);
  ASSERT_EQ(::write(fd, "image", 5), 5);
  if (!Free(fd, F_WRLCK) && errno == EINVAL) GTEST_SKIP() << "no open file description locks here";

  // The reader's own open of the file, as another program's would be.
  const int reader = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::unique_ptr<ReadingHold> hold;
  if (c.readerHolds >= 0) hold = std::make_unique<ReadingHold>(reader);
  std::thread letGo;
  if (c.readerHolds > 0)
    letGo = std::thread([&] {
      std::this_thread::sleep_for(milliseconds(c.readerHolds));
      hold.reset();
    });

  constexpr int Bound = 1;  // seconds
  int lock = -1, error = 0;
  const Clock::time_point start = Clock::now();
  const bool taken = HoldForWriting(fd, Bound, lock, error);
  const auto waited = Clock::now() - start;
  if (letGo.joinable()) letGo.join();

  EXPECT_EQ(taken, c.taken);
  if (taken) {
    EXPECT_LT(waited, std::chrono::seconds(Bound)) << "the writer waited out its bound for a reader that had let go";
    EXPECT_FALSE(Free(reader, F_RDLCK)) << "readers are not kept out while the writer writes";
    LetGoOfWriting(lock, fd);
    EXPECT_EQ(lock, -1);
    EXPECT_TRUE(Free(reader, F_RDLCK)) << "the writer's lock was not let go";
  } else {
    EXPECT_EQ(error, ReadersHeldOn);
    EXPECT_EQ(lock, -1);
    // Its bound whole: a reader's lock of the moment may end within it.
    EXPECT_GE(waited, std::chrono::seconds(Bound)) << "the writer gave up before its bound";
    EXPECT_LT(waited, std::chrono::seconds(Bound + 2));
  }
  hold.reset();
  ::close(reader);
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Cases, WritersLock,
                         ::testing::Values(LockCase{"NoReader", -1, true},
                                           LockCase{"AReaderThatLetsGoSoon", 200, true},
                                           LockCase{"AReaderThatHoldsOnPastTheBound", 0, false}),
                         testnames::PrintedName());

}  // namespace
