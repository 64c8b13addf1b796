/*
 * Checks how BoundedText keeps to its maximum: assigning and appending cut what does not fit,
 * while Insert refuses and leaves the text as it was. Positions count from 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

namespace {

TEST(BoundedText, AssigningKeepsTheFirstCharactersUpToTheMaximum) {
  struct Case {
    std::string assigned, kept;
  } cases[] = {{"", ""}, {"AB", "AB"}, {"ABCDEF", "ABCDEF"}, {"ABCDEFG", "ABCDEF"}, {"IK1ABC-15", "IK1ABC"}};
  for (const auto& c : cases) {
    BoundedText<6> t = c.assigned;
    EXPECT_EQ(t.Str(), c.kept) << c.assigned;
    EXPECT_LE(t.Length(), 6u);
    // The stored length follows the cut: 6 for "ABCDEFG", not 7.
    EXPECT_EQ(t.RawLength(), c.kept.size());
  }
}

TEST(BoundedText, AssigningFromALongerTextTypeCuts) {
  BoundedText<20> wide = "12345678901234";
  BoundedText<5> narrow = wide;
  EXPECT_EQ(narrow.Str(), "12345");
  Text general(std::string(300, 'x'));
  EXPECT_EQ(general.Length(), 255u);
}

TEST(BoundedText, AppendStopsAtTheMaximum) {
  BoundedText<4> t = "AB";
  // Two places are free, so C and D go in and only E is lost.
  t += "CDE";
  EXPECT_EQ(t.Str(), "ABCD");
  t += 'Z';
  EXPECT_EQ(t.Str(), "ABCD");
}

TEST(BoundedText, InsertShiftsTheRestAndRefusesWhenFull) {
  // A position equal to the length appends ("ABC" at 3), one beyond it is refused; a full text
  // refuses too, rather than push its last character out.
  struct Case {
    std::string start;
    std::size_t pos;
    bool inserted;
    std::string after;
  } cases[] = {
      {"", 0, true, "X"},       {"ABC", 0, true, "XABC"}, {"ABC", 1, true, "AXBC"},
      {"ABC", 3, true, "ABCX"}, {"ABC", 4, false, "ABC"}, {"ABCDE", 2, false, "ABCDE"},
  };
  for (const auto& c : cases) {
    BoundedText<5> t = c.start;
    EXPECT_EQ(t.Insert(c.pos, 'X'), c.inserted) << c.start << " at " << c.pos;
    EXPECT_EQ(t.Str(), c.after) << c.start << " at " << c.pos;
  }
}

TEST(BoundedText, EraseAndTruncate) {
  // Erasing at the length, where no character stands, changes nothing.
  struct Case {
    std::string start;
    std::size_t pos;
    std::string after;
  } cases[] = {{"ABC", 0, "BC"}, {"ABC", 1, "AC"}, {"ABC", 2, "AB"}, {"ABC", 3, "ABC"}, {"", 0, ""}};
  for (const auto& c : cases) {
    BoundedText<5> t = c.start;
    t.Erase(c.pos);
    EXPECT_EQ(t.Str(), c.after) << c.start << " at " << c.pos;
  }
  BoundedText<5> t = "ABCDE";
  // Truncate only shortens: 7 is beyond the five characters held.
  t.Truncate(7);
  EXPECT_EQ(t.Str(), "ABCDE");
  t.Truncate(2);
  EXPECT_EQ(t.Str(), "AB");
  t.Truncate(0);
  EXPECT_TRUE(t.IsEmpty());
}

TEST(BoundedText, ComparesByItsSignificantCharacters) {
  BoundedText<9> a = "SI";
  BoundedText<20> b = "SIX";
  // Whatever remains behind the new length must not count, nor the differing maximums 9 and 20.
  b.Truncate(2);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == "SI");
  EXPECT_FALSE(a == "S");
  EXPECT_FALSE(a == "SI ");
}

}  // namespace
