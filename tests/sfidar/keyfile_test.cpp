#include <gtest/gtest.h>

#include <ostream>

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sfidar/keyfile.h"
#include "paramname.h"

namespace {

// The lines a reader gives, reading while the file is not at its end (at most `limit`).
std::vector<std::string> Lines(const std::string& content, int limit = 100) {
  int fd = ::memfd_create("PWD.TXT", 0);
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
  // function that gives back a vector.
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::lseek(fd, 0, SEEK_SET);
  KeyFileReader reader(fd, "PWD.TXT");
  std::vector<std::string> lines;
  while (static_cast<int>(lines.size()) < limit && !reader.AtEnd()) lines.push_back(reader.ReadLine().Str());
  ::close(fd);
  return lines;
}

struct Case {
  const char* what;
  std::string content;
  std::vector<std::string> lines;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class KeyFileTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeyFileTest, ReadsTheLines) { EXPECT_EQ(Lines(GetParam().content), GetParam().lines) << GetParam().what; }

INSTANTIATE_TEST_SUITE_P(
    Contents, KeyFileTest,
    ::testing::Values(
        Case{"empty", "", {}},
        Case{"CR LF", "12\r\n34\r\n", {"12", "34"}},
        Case{"CR alone", "12\r34\r", {"12", "34"}},
        Case{"LF alone", "12\n34\n", {"12", "34"}},
        Case{"no end on the last line", "12\r\n34", {"12", "34"}},
        Case{"empty lines count", "\r\n\r\n5\r\n", {"", "", "5"}},
        Case{"CR CR is an empty line", "1\r\r2\r", {"1", "", "2"}},
        Case{"LF CR is two ends", "1\n\r2", {"1", "", "2"}},
        Case{"Ctrl-Z ends the file", "1\r\n2\x1A" "3\r\n4\r\n", {"1", "2"}},
        Case{"Ctrl-Z at a line start", "1\r\n\x1A" "2\r\n", {"1"}},
        Case{"Ctrl-Z alone", "\x1A", {}},
        Case{"blanks are kept", "  7 \r\n", {"  7 "}},
        Case{"other control characters are kept", std::string("1\t2\0" "3\r\n", 7), {std::string("1\t2\0" "3", 5)}},
        Case{"a long line keeps 255 characters", std::string(300, '7') + "\r\n8\r\n", {std::string(255, '7'), "8"}},
        Case{"a line over the read buffer", std::string(5000, ' ') + "9\r\n" + std::string(4094, 'x') + "\r\n1",
             {std::string(255, ' '), std::string(255, 'x'), "1"}}),
    testnames::PrintedName());

TEST(KeyFileReader, StopsReadingWhereTheCallerStops) {
  int fd = ::memfd_create("PWD.TXT", 0);
  std::string content = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n";
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::lseek(fd, 0, SEEK_SET);
  KeyFileReader reader(fd, "PWD.TXT");
  // AtEnd is asked before each line, as a caller's loop would do; asking must not use up any of
  // the line.
  for (int i = 1; i <= 5; ++i) {
    ASSERT_FALSE(reader.AtEnd());
    EXPECT_EQ(reader.ReadLine().Str(), std::to_string(i));
  }
  // The sixth line is still unread.
  EXPECT_FALSE(reader.AtEnd());
  ::close(fd);
}

TEST(KeyFileReader, ReadingAtTheEndGivesEmptyLines) {
  // Nothing is written, so the file is at its end from the start.
  int fd = ::memfd_create("PWD.TXT", 0);
  KeyFileReader reader(fd, "PWD.TXT");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine().Str(), "");
  EXPECT_TRUE(reader.AtEnd());
  ::close(fd);
}

}  // namespace
