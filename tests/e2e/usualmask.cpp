// The files the tests make are read by the programs they run, root's tests running
// them as another user: they are made with the usual mask, 022, whatever mask the
// tests were started with (a test that is about the mask sets its own).
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class UsualMask : public ::testing::Environment {
 public:
  void SetUp() override { ::umask(022); }
};

[[maybe_unused]] ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new UsualMask);

}  // namespace
