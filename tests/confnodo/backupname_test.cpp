// The backup's name as the GNU tools choose it: the control's words, the options
// against the environment, and the name among those of the directory.
#include "confnodo/backupname.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using C = BackupControl;

// A word counts when it is complete or when its letters start exactly one of the accepted words,
// in lower case only. "o" can only be off and "ne" only never, while "n" could be none, numbered,
// nil or never and so gives nothing. "numbers" runs past the common part of "numbered" and is no
// start of it.
TEST(BackupControlNamed, EveryWordAndEveryStartThatNamesOneAlone) {
  struct Case {
    const char* word;
    std::optional<C> control;
  };
  const Case cases[] = {
      {"none", C::None},        {"off", C::None},         {"numbered", C::Numbered}, {"t", C::Numbered},
      {"existing", C::Existing}, {"nil", C::Existing},    {"simple", C::Simple},     {"never", C::Simple},
      {"nu", C::Numbered},      {"ex", C::Existing},      {"s", C::Simple},          {"o", C::None},
      {"non", C::None},         {"ne", C::Simple},        {"ni", C::Existing},       {"n", std::nullopt},
      {"", std::nullopt},       {"NUMBERED", std::nullopt}, {"numbers", std::nullopt}, {"yes", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BackupControlNamed(c.word), c.control) << c.word;
}

// Each row runs one call of ChooseBackup, with null standing for an option or variable that is not
// there. An option wins over its variable, and a suffix option alone is enough to ask for a backup
// of the existing kind.
TEST(ChooseBackup, OptionsBeforeTheEnvironment) {
  struct Case {
    const char* name;
    bool asked;
    const char* control;
    const char* suffix;
    const char* versionControl;
    // Empty is not the same everywhere: an empty variable counts as unset, whereas an empty suffix
    // option is an error.
    const char* simpleSuffix;
    // No value means that no backup is wanted; C::None is the explicit "none" or "off" of a backup
    // that was asked for.
    std::optional<C> chosen;
    std::string suffixChosen;
    std::string error = {};
  };
  // A wrong word in the variable matters only when the variable decides: "bogus" is an error with
  // a backup asked for and no word given, and passes unnoticed when none is asked for.
  const Case cases[] = {
      {"NoBackup", false, nullptr, nullptr, "numbered", ".old", std::nullopt, ".old"},
      {"BackupAloneIsExisting", true, nullptr, nullptr, nullptr, nullptr, C::Existing, "~"},
      {"BackupAloneTakesVersionControl", true, nullptr, nullptr, "numbered", nullptr, C::Numbered, "~"},
      {"EmptyVersionControlIsUnset", true, nullptr, nullptr, "", nullptr, C::Existing, "~"},
      {"TheWordBeforeVersionControl", true, "simple", nullptr, "numbered", nullptr, C::Simple, "~"},
      {"NoneTurnsItOff", true, "off", nullptr, nullptr, nullptr, C::None, "~"},
      {"VersionControlNone", true, nullptr, nullptr, "none", nullptr, C::None, "~"},
      {"SuffixAsksForABackup", false, nullptr, ".bak", nullptr, nullptr, C::Existing, ".bak"},
      {"SuffixBeforeTheEnvironments", true, "simple", ".bak", nullptr, ".old", C::Simple, ".bak"},
      {"TheEnvironmentsSuffix", true, "simple", nullptr, nullptr, ".old", C::Simple, ".old"},
      {"AnEnvironmentSuffixWithASlashIsIgnored", true, nullptr, nullptr, nullptr, "/tmp/x", C::Existing, "~"},
      {"AnEmptyEnvironmentSuffixIsIgnored", true, nullptr, nullptr, nullptr, "", C::Existing, "~"},
      {"AnUnknownWord", true, "always", nullptr, nullptr, nullptr, std::nullopt, "~",
       "--backup: tipo di copia sconosciuto: always (none/off, numbered/t, existing/nil, simple/never)"},
      {"AnUnknownVersionControl", true, nullptr, nullptr, "bogus", nullptr, std::nullopt, "~",
       "VERSION_CONTROL: tipo di copia sconosciuto: bogus (none/off, numbered/t, existing/nil, simple/never)"},
      {"AnAmbiguousStart", true, "n", nullptr, nullptr, nullptr, std::nullopt, "~",
       "--backup: tipo di copia ambiguo: n (none/off, numbered/t, existing/nil, simple/never)"},
      {"AnUnknownVersionControlUnused", false, nullptr, nullptr, "bogus", nullptr, std::nullopt, "~"},
      {"ASuffixWithASlash", true, nullptr, "/../x", nullptr, nullptr, std::nullopt, "/../x",
       "--suffix dev'essere un testo senza /"},
      {"AnEmptySuffix", true, nullptr, "", nullptr, nullptr, std::nullopt, "", "--suffix senza il suffisso"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BackupChoice choice = ChooseBackup(c.asked, c.control, c.suffix, c.versionControl, c.simpleSuffix);
    EXPECT_EQ(choice.error, c.error);
    // A row with an error checks the message alone; its control and suffix columns are not
    // compared.
    if (!c.error.empty()) continue;
    EXPECT_EQ(choice.control, c.chosen);
    EXPECT_EQ(choice.suffix, c.suffixChosen);
  }
}

TEST(BackupName, AmongTheNamesOfTheDirectory) {
  struct Case {
    C control;
    std::vector<std::string> names;
    std::string backup;
  };
  // The simple backup already there does not count as a numbered one, so Existing still gives
  // "VRKNODE1.IMG~", a name that is taken.
  const std::vector<std::string> none{"VRKNODE1.IMG", "VRKNODE1.IMG~", "other"};
  // The numbers must be compared as numbers: as text 9 would come after 10, and the next name
  // would be the ~10~ that exists. The gap from 2 to 8 is not filled; the result is 10 + 1 = 11.
  const std::vector<std::string> numbered{"VRKNODE1.IMG", "VRKNODE1.IMG.~1~", "VRKNODE1.IMG.~9~", "VRKNODE1.IMG.~10~"};
  // Not numbered backups of this image: another file's, a zero, no digits, letters.
  const std::vector<std::string> lookAlikes{"VRKNODE1.IMG",      "X.IMG.~7~",        "VRKNODE1.IMG.~0~",
                                            "VRKNODE1.IMG.~~",   "VRKNODE1.IMG.~2a~", "VRKNODE1.IMG.~05~",
                                            "VRKNODE1.IMGA.~3~", "VRKNODE1.IMG.~3"};
  // With the look-alikes, Numbered must begin at 1: counting ~05~ would give 6, and counting the
  // ~7~ of X.IMG would give 8.
  const Case cases[] = {
      {C::None, numbered, ""},
      {C::Simple, numbered, "VRKNODE1.IMG~"},
      {C::Numbered, none, "VRKNODE1.IMG.~1~"},
      {C::Numbered, numbered, "VRKNODE1.IMG.~11~"},
      {C::Existing, none, "VRKNODE1.IMG~"},
      {C::Existing, numbered, "VRKNODE1.IMG.~11~"},
      {C::Existing, lookAlikes, "VRKNODE1.IMG~"},
      {C::Numbered, lookAlikes, "VRKNODE1.IMG.~1~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BackupName("VRKNODE1.IMG", c.control, "~", c.names), c.backup) << static_cast<int>(c.control);
  }
  EXPECT_EQ(BackupName("N.IMG", C::Simple, ".bak", {}), "N.IMG.bak");
  // The suffix serves simple names only: with ~4~ present, Existing goes on to ~5~ and leaves .bak
  // unused.
  EXPECT_EQ(BackupName("N.IMG", C::Existing, ".bak", {"N.IMG.~4~"}), "N.IMG.~5~");
}

TEST(BackupName, ReadsTheDirectoryItIsGiven) {
  // An array and not a pointer to a literal, since mkdtemp writes the final name over the X's.
  char pattern[] = "/tmp/kobrax-backupname-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  for (const char* name : {"VRKNODE1.IMG", "VRKNODE1.IMG.~2~", "VRKNODE1.IMG.~7~"}) std::ofstream(dir / name) << "x";
  // An O_PATH descriptor only marks the place and cannot be listed itself, so each listing needs
  // an open of its own, which meets the directory's mode of that moment.
  const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string backup;
  int error = 0;
  // The highest number present is 7, so the next is 8, although 1 and 3 to 6 are free.
  EXPECT_TRUE(BackupNameIn(fd, "VRKNODE1.IMG", C::Numbered, "~", backup, error));
  EXPECT_EQ(backup, "VRKNODE1.IMG.~8~");
  EXPECT_TRUE(BackupNameIn(fd, "VRKNODE1.IMG", C::Simple, "~", backup, error));
  EXPECT_EQ(backup, "VRKNODE1.IMG~");
  // Twice from the same descriptor: each reading starts at the directory's start.
  EXPECT_TRUE(BackupNameIn(fd, "VRKNODE1.IMG", C::Existing, "~", backup, error));
  EXPECT_EQ(backup, "VRKNODE1.IMG.~8~");
  // A directory that cannot be read gives no number that could be a backup's there.
  if (geteuid() != 0) {
    ::chmod(dir.c_str(), 0300);
    // Mode 0300 leaves the owner writing and searching but no reading, so the listing fails with
    // EACCES. Root would read it all the same, hence the condition around this part.
    EXPECT_FALSE(BackupNameIn(fd, "VRKNODE1.IMG", C::Numbered, "~", backup, error));
    EXPECT_EQ(error, EACCES);
    EXPECT_TRUE(BackupNameIn(fd, "VRKNODE1.IMG", C::Simple, "~", backup, error)) << "a simple backup needs no listing";
    ::chmod(dir.c_str(), 0700);
  }
  ::close(fd);
  // Removing the tree has to list the directory, so this comes after the mode is back at 0700.
  std::filesystem::remove_all(dir);
}

}  // namespace
