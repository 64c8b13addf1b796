// Sfidar as the sysop runs it: the real program in a scratch directory with a key
// file (or none), its console lines and its exit status.
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/runprogram.h"
#include "paramname.h"

namespace fs = std::filesystem;

namespace {

using runprogram::Outcome;

// Runs Sfidar in `dir`; stdout goes to `stdoutPath` when given.
Outcome RunSfidar(const fs::path& dir, const std::vector<std::string>& args, const char* lang = "C.UTF-8",
                  const char* stdoutPath = nullptr) {
  // The default C.UTF-8 is what makes the expected texts hold the accented letter as the two bytes
  // C3 A8. With a null stdoutPath the console lines come back in Outcome::out.
  return runprogram::RunProgram("sfidar", dir, args, lang, stdoutPath);
}

// Expected with status 0 whether or not PWD.TXT exists: a wrong argument count is reported before
// a missing key file matters.
const std::string UsageOutput = "\nImmettere: Sfidar xxx xxx xxx xxx xxx\n";
const std::string NotFoundOutput = "\nNon trovato il file PWD.TXT\n";
// Comes with status 0, unlike the 20 of a missing file, so only the text tells a short key from an
// answer.
const std::string ShortKeyOutput =
    "\nErrore nel file della chiave PWD.TXT\n"
    "Tale file deve contenere 5 righe distinte, ciascuna della quali\n"
    "contiene uno dei 5 numeri componenti la chiave\n";
std::string Answer(const std::string& total) { return "\nLa risposta \xC3\xA8 " + total + "\n"; }

// With the key 1 to 5 this gives 15: each key number is multiplied by its challenge number, and
// the product is added when the challenge number is odd and subtracted when it is even, so 1 - 4 +
// 9 - 16 + 25. The parity of the number decides, not its position.
const std::vector<std::string> Challenge = {"1", "2", "3", "4", "5"};

struct Case {
  const char* what;
  std::optional<std::string> keyFile;  // none: no PWD.TXT
  std::vector<std::string> args;
  int status;
  std::string out;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failure would dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class SfidarScratch : public runprogram::ScratchTest {
 protected:
  // Binary mode keeps CR, LF and Ctrl-Z as given. The temporary stream closes at the end of the
  // statement, so the file is complete before the program starts.
  void WriteKeyFile(const std::string& content) { std::ofstream(dir_ / "PWD.TXT", std::ios::binary) << content; }
};

// Only this suite takes parameters; the plain tests below use SfidarScratch directly, since
// GetParam has no value outside a TEST_P.
class SfidarE2E : public SfidarScratch, public ::testing::WithParamInterface<Case> {};

TEST_P(SfidarE2E, AnswersOrSaysWhy) {
  const Case& c = GetParam();
  // An empty string still creates a file, of no length, and leads to the short key report; only
  // nullopt leads to status 20.
  if (c.keyFile) WriteKeyFile(*c.keyFile);
  Outcome o = RunSfidar(dir_, c.args);
  EXPECT_EQ(o.status, c.status) << c.what;
  EXPECT_EQ(o.out, c.out) << c.what;
  // Usage and key file errors belong on standard output too, so standard error stays empty in
  // failing cases as well.
  EXPECT_EQ(o.err, "") << c.what;
}

const std::string Key12345 = "1\r\n2\r\n3\r\n4\r\n5\r\n";

// In the long cases 254 zeros and one digit fill the 255 characters, so the final 9 is the 256th
// and must drop out: 7, not 79. The wrapping product is 65537 * 65537 = 4295098369, less 2^32 =
// 131073. The Ctrl-Z literal is split because "\x1A5" would be read as one hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, SfidarE2E,
    ::testing::Values(
        Case{"no arguments", Key12345, {}, 0, UsageOutput},
        Case{"four arguments", Key12345, {"1", "2", "3", "4"}, 0, UsageOutput},
        Case{"six arguments", Key12345, {"1", "2", "3", "4", "5", "6"}, 0, UsageOutput},
        Case{"usage without a key file", std::nullopt, {"1"}, 0, UsageOutput},
        Case{"no key file", std::nullopt, Challenge, 20, NotFoundOutput},
        Case{"1 to 5", Key12345, Challenge, 0, Answer("15")},
        Case{"CR alone", "1\r2\r3\r4\r5\r", Challenge, 0, Answer("15")},
        Case{"LF alone", "1\n2\n3\n4\n5\n", Challenge, 0, Answer("15")},
        Case{"no end on the fifth line", "1\r\n2\r\n3\r\n4\r\n5", Challenge, 0, Answer("15")},
        Case{"lines after the fifth are not read", Key12345 + "junk\r\n99\r\n", Challenge, 0, Answer("15")},
        Case{"an empty key file", "", Challenge, 0, ShortKeyOutput},
        Case{"four lines", "1\r\n2\r\n3\r\n4\r\n", Challenge, 0, ShortKeyOutput},
        Case{"Ctrl-Z after four lines", "1\r\n2\r\n3\r\n4\r\n\x1A" "5\r\n", Challenge, 0, ShortKeyOutput},
        Case{"an empty line counts as 0", "1\r\n\r\n3\r\n4\r\n5\r\n", Challenge, 0, Answer("19")},
        Case{"a blank after the digits counts as 0", "1\r\n2 \r\n3\r\n4\r\n5\r\n", Challenge, 0, Answer("19")},
        Case{"blanks before the digits", "  1\r\n  2\r\n3\r\n4\r\n5\r\n", Challenge, 0, Answer("15")},
        Case{"hex keys", "$1\r\n$2\r\n$3\r\n$4\r\n$a\r\n", Challenge, 0, Answer("40")},
        Case{"a challenge not a number", Key12345, {"1", "2", "x", "4", "5"}, 0, Answer("6")},
        Case{"a zero challenge", Key12345, {"0", "2", "3", "4", "5"}, 0, Answer("14")},
        Case{"negative odd challenge adds", Key12345, {"-1", "0", "0", "0", "0"}, 0, Answer("-1")},
        Case{"negative even challenge subtracts", Key12345, {"-2", "0", "0", "0", "0"}, 0, Answer("2")},
        Case{"a product beyond 32 bits wraps", "65537\r\n0\r\n0\r\n0\r\n0\r\n", {"65537", "0", "0", "0", "0"}, 0,
             Answer("131073")},
        Case{"the total wraps to negative", "2147483647\r\n1\r\n0\r\n0\r\n0\r\n", {"1", "1", "0", "0", "0"}, 0,
             Answer("-2147483648")},
        Case{"a long key line keeps its first 255 characters",
             std::string(254, '0') + "7" + "9\r\n0\r\n0\r\n0\r\n0\r\n", {"1", "0", "0", "0", "0"}, 0, Answer("7")},
        Case{"a long challenge number keeps its first 255 characters", Key12345,
             {std::string(254, '0') + "3" + "9", "0", "0", "0", "0"}, 0, Answer("3")}),
    testnames::PrintedName());

using SfidarE2EFailures = SfidarScratch;

// The answer in the locale's own set: UTF-8 where it names none (C), Latin-1 where
// it names that, code page 437 only where it says so.
TEST_F(SfidarE2EFailures, TheAnswerIsInTheLocalesSet) {
  WriteKeyFile(Key12345);
  // Hides the outer Case inside this test only.
  struct Case {
    const char* lang;
    const char* out;
  };
  for (const Case& c : {Case{"C", "\nLa risposta \xC3\xA8 15\n"}, Case{"it_IT.ISO-8859-1", "\nLa risposta \xE8 15\n"},
                        Case{"en_US.CP437", "\nLa risposta \x8A 15\n"}}) {
    Outcome o = RunSfidar(dir_, Challenge, c.lang);
    EXPECT_EQ(o.status, 0) << c.lang;
    EXPECT_EQ(o.out, c.out) << c.lang;
  }
}

// A UTF-8 locale that this machine may not have installed still names UTF-8.
TEST_F(SfidarE2EFailures, AUtf8LocaleNameCountsWhereTheLocaleIsNotInstalled) {
  WriteKeyFile(Key12345);
  // The made-up kobrax_XX leaves only the name to go by, and its spelling "utf8" has to count like
  // "UTF-8".
  for (const char* lang : {"it_IT.UTF-8", "en_US.UTF-8", "kobrax_XX.utf8"}) {
    Outcome o = RunSfidar(dir_, Challenge, lang);
    EXPECT_EQ(o.status, 0) << lang;
    EXPECT_EQ(o.out, "\nLa risposta \xC3\xA8 15\n") << lang;
  }
}

TEST_F(SfidarE2EFailures, ADirectoryIsNoKeyFile) {
  // On Linux a directory can be opened for reading and fails only at the read, so a check of the
  // open alone would take it for an empty key file.
  fs::create_directory(dir_ / "PWD.TXT");
  Outcome o = RunSfidar(dir_, Challenge);
  EXPECT_EQ(o.status, 20);
  EXPECT_EQ(o.out, NotFoundOutput);
}

TEST_F(SfidarE2EFailures, AConsoleThatCannotBeWrittenEndsWithTheIoErrorReport) {
  WriteKeyFile(Key12345);
  // /dev/full opens normally and fails each write with "no space left", so the error can only show
  // when the output is written or flushed.
  Outcome o = RunSfidar(dir_, Challenge, "C.UTF-8", "/dev/full");
  EXPECT_EQ(o.status, 74);
  EXPECT_EQ(o.err, "Sfidar: standard output: spazio esaurito sul disco\n");
}

}  // namespace
