// CONFNODO's command line as read, before anything runs: the modes and what they
// take, the layers of --apply and --set, and the backup's options against the
// environment (set and cleared by the test itself).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "confnodo/commandline.h"

namespace {

using Mode = CommandLine::Mode;

// Table rows fill these fields by position, so a field added in the middle shifts the values of
// the rows below. A row may stop early: TheEditor gives only name, args and mode, and the defaults
// stand for the rest.
struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  Mode mode;
  std::vector<std::string> applyFiles = {};
  std::vector<std::string> assignments = {};
  std::vector<std::string> names = {};
  // Empty both for --backup=none and when no backup option is given, even if VERSION_CONTROL is
  // set, as in TheEnvironmentAloneAsksNothing.
  std::optional<BackupControl> backup = std::nullopt;
  // Independent of backup: that same row expects .orig here while backup stays empty.
  std::string suffix = "~";
  // Compared whole, not searched for: with the stray key1=2 the expected text stops after the
  // colon and its space, without the operand.
  std::string error = {};
  const char* versionControl = nullptr;  // VERSION_CONTROL for the case
  const char* simpleSuffix = nullptr;    // SIMPLE_BACKUP_SUFFIX for the case
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ParseCase's namespace; a
// failure then prints the row's name.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ReadsWhatTheSysopMeant) {
  const ParseCase& c = GetParam();
  // A null value removes the variable, so one inherited from the shell cannot change a row's
  // result.
  auto set = [](const char* name, const char* value) {
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  };
  set("VERSION_CONTROL", c.versionControl);
  set("SIMPLE_BACKUP_SUFFIX", c.simpleSuffix);
  // The program name takes argv[0], so TheEditor, with no args, still passes a count of 1.
  std::vector<const char*> argv{"confnodo"};
  // The pointers borrow from the row's own strings, which outlive the call. No null pointer
  // follows the last one, so the count alone marks the end.
  for (const std::string& a : c.args) argv.push_back(a.c_str());
  const CommandLine cl = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  // Cleared before the checks, because the return for Mode::Wrong would otherwise leave both
  // variables set for later tests.
  unsetenv("VERSION_CONTROL");
  unsetenv("SIMPLE_BACKUP_SUFFIX");
  EXPECT_EQ(cl.mode, c.mode) << cl.error;
  EXPECT_EQ(cl.error, c.error);
  // A refused line is held only to its mode and error. The empty lists and "~" in those rows just
  // fill the positions before error.
  if (c.mode == Mode::Wrong) return;
  // Vector equality checks order too: common.conf, n1.conf and - must come out as they were given.
  EXPECT_EQ(cl.applyFiles, c.applyFiles);
  EXPECT_EQ(cl.assignments, c.assignments);
  EXPECT_EQ(cl.names, c.names);
  EXPECT_EQ(cl.backup, c.backup);
  EXPECT_EQ(cl.suffix, c.suffix);
}

// --set with --apply is the one mix allowed, and it yields Mode::Apply.
const std::string OneMode = "una sola tra --show, --get, --check e --set o --apply (che vanno insieme)";

// The lambda at the end makes each row's name part of its test's name, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Parse,
    ::testing::Values(
        ParseCase{"TheEditor", {}, Mode::Editor},
        ParseCase{"ShowWithNames", {"--show", "call", "port1.baud"}, Mode::Show, {}, {}, {"call", "port1.baud"}},
        ParseCase{"LayersInOrder", {"--apply", "common.conf", "--apply=n1.conf", "--apply", "-"}, Mode::Apply,
                  {"common.conf", "n1.conf", "-"}},
        ParseCase{"SetBeforeApplyIsStillAfterIt", {"--set", "key1=2", "--apply", "a.conf", "alias=X"}, Mode::Apply,
                  {"a.conf"}, {"key1=2", "alias=X"}},
        ParseCase{"SetAlone", {"--set", "key1=2"}, Mode::Set, {}, {"key1=2"}},
        ParseCase{"StandardInputTwice", {"--apply", "-", "--apply", "-"}, Mode::Wrong, {}, {}, {}, std::nullopt, "~",
                  "--apply - data due volte: lo standard input si legge una volta sola"},
        ParseCase{"ApplyWithGet", {"--apply", "a.conf", "--get", "call"}, Mode::Wrong, {}, {}, {}, std::nullopt, "~", OneMode},
        ParseCase{"ApplyWithAStrayOperand", {"--apply", "a.conf", "key1=2"}, Mode::Wrong, {}, {}, {}, std::nullopt, "~",
                  "argomento inatteso: "},
        ParseCase{"BackupAlone", {"--set", "a=1", "--backup"}, Mode::Set, {}, {"a=1"}, {}, BackupControl::Existing},
        ParseCase{"BackupWord", {"--set", "a=1", "--backup=t"}, Mode::Set, {}, {"a=1"}, {}, BackupControl::Numbered},
        ParseCase{"BackupFromTheEnvironment", {"--backup"}, Mode::Editor, {}, {}, {}, BackupControl::Numbered, "~", "",
                  "numbered"},
        ParseCase{"BackupNone", {"--backup=none"}, Mode::Editor, {}, {}, {}, std::nullopt},
        ParseCase{"SuffixAlone", {"--suffix", ".bak"}, Mode::Editor, {}, {}, {}, BackupControl::Existing, ".bak"},
        ParseCase{"SuffixFromTheEnvironment", {"--backup=simple"}, Mode::Editor, {}, {}, {}, BackupControl::Simple, ".orig",
                  "", nullptr, ".orig"},
        ParseCase{"TheEnvironmentAloneAsksNothing", {"--show"}, Mode::Show, {}, {}, {}, std::nullopt, ".orig", "",
                  "numbered", ".orig"},
        ParseCase{"TwoWords", {"--backup=simple", "--backup=t"}, Mode::Wrong, {}, {}, {}, std::nullopt, "~",
                  "--backup data due volte, con due tipi diversi"},
        ParseCase{"TheSameWordTwice", {"--backup=t", "--backup=t", "--backup"}, Mode::Editor, {}, {}, {},
                  BackupControl::Numbered},
        // A word after a space is no word of --backup's: refused with the way to join it.
        ParseCase{"ABackupWordAfterASpaceIsNoWord", {"--set", "a=1", "--backup", "t"}, Mode::Wrong, {}, {}, {},
                  std::nullopt, "~", "il tipo di copia va unito con =: --backup="},
        ParseCase{"AnAssignmentAfterBackup", {"--set", "--backup", "a=1"}, Mode::Set, {}, {"a=1"}, {},
                  BackupControl::Existing},
        ParseCase{"SuffixWithoutValue", {"--suffix"}, Mode::Wrong, {}, {}, {}, std::nullopt, "~", "--suffix senza il suffisso"},
        ParseCase{"BackupWithShow", {"--show", "--backup"}, Mode::Wrong, {}, {}, {}, std::nullopt, "~",
                  "--backup e --suffix vanno con --set, --apply o l'editor"},
        ParseCase{"JsonWithApply", {"--apply", "a.conf", "--json"}, Mode::Apply, {"a.conf"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
