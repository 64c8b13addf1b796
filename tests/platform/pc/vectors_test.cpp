/*
 * Checks that the hook and block vectors are kept in environment variables, and that the block
 * vector's value is a descriptor number through which the same shared memory can be mapped again.
 * Tests set a vector through its function or write the variable by hand, then look at what the
 * query and mapping calls make of it. The environment belongs to the whole process, so the fixture
 * clears both variables before and after each test.
 */
#include "platform/pc/vectors.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void MarkingHandler(std::uint8_t) {}

class VectorsTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    ClearHookVector();
    ClearBlockVector();
  }
};

TEST_F(VectorsTest, HookVectorIsSeenThroughTheEnvironment) {
  EXPECT_FALSE(HookVectorSet());
  SetHookVector(MarkingHandler);
  EXPECT_TRUE(HookVectorSet());
  EXPECT_EQ(HookVectorHandler(), &MarkingHandler);
  const char* value = std::getenv(HookVectorVariable);
  ASSERT_NE(value, nullptr);
  EXPECT_NE(value[0], '\0');
  ClearHookVector();
  EXPECT_FALSE(HookVectorSet());
  EXPECT_EQ(HookVectorHandler(), nullptr);
  EXPECT_EQ(std::getenv(HookVectorVariable), nullptr);
}

TEST_F(VectorsTest, AnEmptyVariableCountsAsAnEmptyVector) {
  setenv(HookVectorVariable, "", 1);
  setenv(BlockVectorVariable, "", 1);
  EXPECT_FALSE(HookVectorSet());
  EXPECT_FALSE(BlockVectorSet());
}

TEST_F(VectorsTest, TheBlockReachedThroughTheVectorIsTheSameMemory) {
  std::uint8_t* block = AllocateSharedBlock(10);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(block[i], 0);
  SetBlockVector(block);
  EXPECT_TRUE(BlockVectorSet());
  std::uint8_t* mapped = MapBlockVector(10);
  ASSERT_NE(mapped, nullptr);
  EXPECT_NE(mapped, block);  // a second mapping of the one block
  block[0] = 1;
  EXPECT_EQ(mapped[0], 1);
  mapped[9] = 'x';
  EXPECT_EQ(block[9], 'x');
  FreeSharedBlock(mapped);
  FreeSharedBlock(block);
}

TEST_F(VectorsTest, TheBlockSurvivesIntoAProgramStartedFromThisOne) {
  std::uint8_t* block = AllocateSharedBlock(10);
  ASSERT_NE(block, nullptr);
  SetBlockVector(block);
  int fd = std::atoi(std::getenv(BlockVectorVariable));
  // F_GETFD gives -1 for a number that is not open, so 0 or more also shows that the variable
  // names a live descriptor.
  int flags = fcntl(fd, F_GETFD);
  ASSERT_GE(flags, 0);
  EXPECT_EQ(flags & FD_CLOEXEC, 0) << "a started program would not inherit the block";

  // A real exec: the shell writes through the inherited descriptor.
  std::string command = "printf Z | dd of=/dev/fd/" + std::to_string(fd) +
                        " bs=1 seek=5 conv=notrunc status=none";
  // With bs=1, seek=5 puts the Z at offset 5; conv=notrunc keeps dd from cutting the block short
  // when it opens it.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(block[5], 'Z');
  FreeSharedBlock(block);
}

TEST_F(VectorsTest, VectorsThatLeadNowhereMapNothing) {
  int closed = dup(0);
  ASSERT_GE(closed, 0);
  close(closed);
  char smallFile[] = "/tmp/vectors_test_XXXXXX";
  int small = mkstemp(smallFile);
  ASSERT_GE(small, 0);
  // Three bytes are fewer than the ten asked for below: the descriptor is open but cannot back the
  // block.
  ASSERT_EQ(write(small, "abc", 3), 3);
  unlink(smallFile);

  std::string cases[] = {"abc", "-1", "12x", "99999999999", std::to_string(closed), std::to_string(small)};
  for (const auto& value : cases) {
    setenv(BlockVectorVariable, value.c_str(), 1);
    // Being set takes only a non-empty value; whether it leads to a block shows when it is mapped.
    EXPECT_TRUE(BlockVectorSet()) << value;
    EXPECT_EQ(MapBlockVector(10), nullptr) << value;
  }
  close(small);
}

TEST_F(VectorsTest, FreeingTheOwnersBlockReleasesItsDescriptor) {
  std::uint8_t* block = AllocateSharedBlock(10);
  ASSERT_NE(block, nullptr);
  SetBlockVector(block);
  // The number has to be read before ClearBlockVector removes the variable.
  int fd = std::atoi(std::getenv(BlockVectorVariable));
  ClearBlockVector();
  EXPECT_FALSE(BlockVectorSet());
  FreeSharedBlock(block);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

}  // namespace
