#include <gtest/gtest.h>

#include <ostream>

#include <cctype>
#include <cstdint>
#include <string>

#include "common/texttolong.h"

namespace {

struct Case {
  std::string text;
  std::int32_t value;
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TextToLongTest : public ::testing::TestWithParam<Case> {};

TEST_P(TextToLongTest, ConvertsTheWholeTextOrGivesZero) {
  EXPECT_EQ(TextToLong(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextToLongTest,
    ::testing::Values(
        // plain decimal, signs and leading blanks
        Case{"0", 0}, Case{"7", 7}, Case{"1200", 1200}, Case{"0009600", 9600}, Case{"+42", 42},
        Case{"-42", -42}, Case{"   15", 15}, Case{"  -3", -3}, Case{" +$10", 16},
        // the 32-bit limits of decimal numbers: the magnitude is judged before the sign
        Case{"2147483647", 2147483647}, Case{"-2147483647", -2147483647}, Case{"2147483648", 0},
        Case{"-2147483648", 0}, Case{"4294967296", 0}, Case{"99999999999999999999", 0},
        Case{"00000000002147483647", 2147483647},
        // hexadecimal after "$", either case, all 32 bits usable
        Case{"$0", 0}, Case{"$1F", 31}, Case{"$1f", 31}, Case{"$aBcD", 0xABCD}, Case{"$7FFFFFFF", 2147483647},
        Case{"$80000000", INT32_MIN}, Case{"$FFFFFFFF", -1}, Case{"$ffffffff", -1}, Case{"-$1", -1},
        Case{"-$FFFFFFFF", 1}, Case{"$100000000", 0}, Case{"$000000000FF", 255}, Case{"$G", 0},
        Case{"$", 0}, Case{"-$", 0}, Case{"$ 1", 0}, Case{"0x1F", 0},
        // anything that is not exactly a number
        Case{"", 0}, Case{"    ", 0}, Case{"+", 0}, Case{"-", 0}, Case{"--1", 0}, Case{"+-1", 0},
        Case{"1 ", 0}, Case{"12  ", 0}, Case{"1.5", 0}, Case{"1E3", 0}, Case{"1e3", 0}, Case{"12a", 0},
        Case{"- 1", 0}, Case{"\t1", 0}, Case{"1,000", 0}, Case{std::string("1\0", 2), 0}, Case{"SI", 0}),
    // Each character said, so that texts that differ in a sign or a blank differ in name.
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name;
      for (char c : info.param.text) {
        switch (c) {
          case ' ': name += "_"; break;
          case '\t': name += "Tab"; break;
          case '\0': name += "Nul"; break;
          case '+': name += "Plus"; break;
          case '-': name += "Minus"; break;
          case '$': name += "Dollar"; break;
          case '.': name += "Dot"; break;
          case ',': name += "Comma"; break;
          default:
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
            else name += "Char" + std::to_string(static_cast<unsigned char>(c));
        }
      }
      return name.empty() ? std::string("Empty") : name;
    });

}  // namespace
