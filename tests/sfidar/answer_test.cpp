#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <cstdint>

#include "sfidar/answer.h"
#include "paramname.h"

namespace {

struct Case {
  const char* what;
  std::array<std::int32_t, 5> challenges, keys;
  std::int32_t total;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class AnswerTest : public ::testing::TestWithParam<Case> {};

TEST_P(AnswerTest, AddsOddAndSubtractsEvenProducts) {
  ChallengeAnswer answer;
  for (std::size_t i = 0; i < 5; ++i) answer.Add(GetParam().challenges[i], GetParam().keys[i]);
  EXPECT_EQ(answer.Total(), GetParam().total) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, AnswerTest,
    ::testing::Values(
        Case{"nothing", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0},
        Case{"1 to 5 with themselves", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 1 - 4 + 9 - 16 + 25},
        Case{"odd adds", {3, 0, 0, 0, 0}, {7, 9, 9, 9, 9}, 21},
        Case{"even subtracts", {4, 0, 0, 0, 0}, {7, 9, 9, 9, 9}, -28},
        Case{"zero contributes nothing", {0, 1, 0, 0, 0}, {1000, 2, 0, 0, 0}, 2},
        Case{"odd negative adds its negative product", {-3, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, -15},
        Case{"even negative subtracts", {-4, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, 20},
        Case{"negative key", {5, 6, 0, 0, 0}, {-2, -3, 0, 0, 0}, -10 + 18},
        Case{"a product wraps", {65537, 0, 0, 0, 0}, {65537, 0, 0, 0, 0}, 131073},  // 2^32 + 2^17 + 1
        Case{"the total wraps to negative", {2147483647, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, INT32_MIN},
        Case{"the smallest number", {INT32_MIN, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}, INT32_MIN},
        Case{"large numbers", {100001, 200002, 300003, 400004, 500005}, {99, 98, 97, 96, 95},
             static_cast<std::int32_t>(100001u * 99u - 200002u * 98u + 300003u * 97u - 400004u * 96u +
                                       500005u * 95u)}),
    testnames::PrintedName());

}  // namespace
