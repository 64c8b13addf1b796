// The file of values the editor could not store: where it is made, how, and that it
// never takes the place of another file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "confnodo/keptvalues.h"
#include "screen/scratchdir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::time_t When = 1799112600;  // 2027-01-05 01:30:00 UTC
const std::string Base = "VRKNODE1.IMG.da-applicare-20270105-013000";
const std::string Values = "# Identit\x85: Call\ncall = IW9ZZZ\nalias = CAS\x8A\n";  // code page 437
const std::string ValuesUtf8 = "# Identit\xC3\xA0: Call\ncall = IW9ZZZ\nalias = CAS\xC3\xA8\n";

class KeptValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    const char* home = std::getenv("HOME");
    if (home != nullptr) home_ = home, hadHome_ = true;
    fs::create_directory("home");
    ::setenv("HOME", (scratch_.Path() / "home").c_str(), 1);
    fs::create_directory("node");
    place_.directory = ::open("node", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    place_.name = "VRKNODE1.IMG";
    ASSERT_GE(place_.directory, 0);
  }
  void TearDown() override {
    if (place_.directory >= 0) ::close(place_.directory);
    if (hadHome_) ::setenv("HOME", home_.c_str(), 1);
    else ::unsetenv("HOME");
  }
  ScratchDirectory scratch_;
  FilePlace place_;
  std::string home_;
  bool hadHome_ = false;
};

TEST_F(KeptValuesTest, NameSaysWhatItIsAndWhen) { EXPECT_EQ(KeptValuesName("VRKNODE1.IMG", When), Base); }

// Beside the image, the caller's alone whatever the creation mask, named with the
// directory's full name (the current directory's files by their name alone), its
// text the values as UTF-8 under a comment that --apply skips.
TEST_F(KeptValuesTest, MadeBesideTheImageForTheCallerAlone) {
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    const mode_t before = ::umask(mask);
    const KeptValues kept = KeepValues(place_, "node/VRKNODE1.IMG", Values, When);
    ::umask(before);
    ASSERT_TRUE(kept.kept) << kept.error;
    const fs::path made = fs::canonical("node") / (Base + ".txt");
    EXPECT_EQ(kept.path, made.string());
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(ReadFile(made),
              "# CONFNODO: valori scritti nell'editor e non memorizzati in node/VRKNODE1.IMG\n"
              "# confnodo --apply questo_file --image node/VRKNODE1.IMG li memorizza\n" +
                  ValuesUtf8);
    fs::remove(made);
  }
  FilePlace here{::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "VRKNODE1.IMG"};
  const KeptValues kept = KeepValues(here, "VRKNODE1.IMG", Values, When);
  ::close(here.directory);
  EXPECT_EQ(kept.path, Base + ".txt");
}

// Whatever holds a name already (a file, a link to a file elsewhere, a link to
// nowhere) keeps it: the next number is taken, nothing is written through a link.
TEST_F(KeptValuesTest, ANameTakenIsNeverWrittenOverNorFollowed) {
  WriteFile("node/" + Base + ".txt", "someone's\n");
  WriteFile("target", "untouched\n");
  fs::create_symlink(fs::absolute("target"), "node/" + Base + "-2.txt");
  fs::create_symlink(fs::absolute("nowhere"), "node/" + Base + "-3.txt");
  const KeptValues kept = KeepValues(place_, "VRKNODE1.IMG", Values, When);
  ASSERT_TRUE(kept.kept);
  EXPECT_EQ(fs::path(kept.path).filename(), Base + "-4.txt");
  EXPECT_EQ(ReadFile("node/" + Base + ".txt"), "someone's\n");
  EXPECT_EQ(ReadFile("target"), "untouched\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status("nowhere")));
}

// A directory that takes no file (here one removed while held open, which root
// cannot write either): the home directory has it, named in full.
TEST_F(KeptValuesTest, InTheHomeDirectoryWhenTheImagesOneTakesNone) {
  fs::remove("node");
  const KeptValues kept = KeepValues(place_, "VRKNODE1.IMG", Values, When);
  ASSERT_TRUE(kept.kept) << kept.error;
  EXPECT_EQ(kept.path, (scratch_.Path() / "home" / (Base + ".txt")).string());
  EXPECT_NE(ReadFile(kept.path).find(ValuesUtf8), std::string::npos);
}

TEST_F(KeptValuesTest, NowhereToKeepThemIsToldWithTheCause) {
  fs::remove("node");
  fs::remove("home");
  const KeptValues kept = KeepValues(place_, "VRKNODE1.IMG", Values, When);
  EXPECT_FALSE(kept.kept);
  EXPECT_EQ(kept.error, ENOENT);
}

// A name with a line end and an escape sequence in it cannot end the comment and
// be read as an assignment, nor drive a terminal that shows the file.
TEST_F(KeptValuesTest, TheImageNameInTheCommentIsEscaped) {
  const KeptValues kept = KeepValues(place_, "x\ncall = EVIL\x1B]2;T\a", Values, When);
  ASSERT_TRUE(kept.kept);
  const std::string text = ReadFile(kept.path);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "# CONFNODO: valori scritti nell'editor e non memorizzati in x\\x0Acall = EVIL\\x1B]2;T\\x07\n");
  EXPECT_EQ(text.find("\ncall = EVIL"), std::string::npos);
}

}  // namespace
