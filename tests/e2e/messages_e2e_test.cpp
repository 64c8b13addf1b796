// The programs' messages on standard error are Italian and in the locale's own
// character set: UTF-8 where the locale names none (cron's empty environment, C,
// POSIX), ISO-8859-1 where it names that set, installed or not, and UTF-8 in a UTF-8
// locale; the same line from each program, the system's reason included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/faultkit.h"
#include "e2e/localekit.h"
#include "e2e/runprogram.h"

namespace {

namespace fs = std::filesystem;

class MessagesE2E : public runprogram::ScratchTest {};

TEST_F(MessagesE2E, EveryProgramsReportIsItalianInTheLocalesSet) {
  // Each program meets a directory where it wants a file: "è una directory".
  ASSERT_EQ(faultkit::Shell(faultkit::Bin("kobrax-mkimage") + " '" + (dir_ / "X.IMG").string() + "' >/dev/null"), 0);
  fs::create_directory(dir_ / "X.UPL");
  fs::create_directory(dir_ / "D");
  struct Program {
    std::string command;
    std::string line;  // before the reason
  };
  const Program programs[] = {
      {faultkit::Bin("confnodo") + " --apply D --image X.IMG", "CONFNODO: D: "},
      {faultkit::Bin("prepcar") + " X", "PREPCAR: X.UPL: "},
      {faultkit::Bin("kobrax-mkimage") + " D", "kobrax-mkimage: D: "},
  };
  const std::string locales = (dir_ / "locales").string();
  const std::string latin1 = localekit::MakeLocale(locales, "it_IT", "ISO-8859-1", "it_IT");
  struct Environment {
    std::string environment;
    std::string e;  // è in its set
    bool installed = true;
  };
  const Environment environments[] = {
      {"env -i", "\xC3\xA8"},
      {"env -i LANG=C", "\xC3\xA8"},
      {"env -i LC_ALL=POSIX", "\xC3\xA8"},
      {"env -i LANG=C.UTF-8", "\xC3\xA8"},
      {"env -i LANG=it_IT.ISO-8859-1", "\xE8"},
      {"env -i LOCPATH=" + locales + " LANG=it_IT", "\xE8", latin1.empty()},
  };
  std::string skipped;
  for (const Environment& e : environments) {
    if (!e.installed) {
      skipped = e.environment + ": " + latin1;
      continue;
    }
    for (const Program& p : programs) {
      SCOPED_TRACE(e.environment + " " + p.command);
      faultkit::Outcome o = faultkit::RunScript(dir_, "exec " + e.environment + " " + p.command);
      EXPECT_NE(o.status, 0);
      EXPECT_EQ(o.err, p.line + e.e + " una directory\n");
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "not run: " << skipped;
}

// The refusal of a terminal, said without one, in the locale's set too.
TEST_F(MessagesE2E, TheEditorWithoutATerminalSaysSoInItalian) {
  ASSERT_EQ(faultkit::Shell(faultkit::Bin("kobrax-mkimage") + " '" + (dir_ / "VRKNODE1.IMG").string() + "' >/dev/null"), 0);
  for (const char* environment : {"env -i", "env -i LANG=it_IT.ISO-8859-1", "env -i LANG=C.UTF-8"}) {
    faultkit::Outcome o = faultkit::RunScript(dir_, std::string("exec ") + environment + " TERM=xterm " +
                                                        faultkit::Bin("confnodo") + " </dev/null");
    EXPECT_EQ(o.status, 1) << environment;
    EXPECT_EQ(o.err, "CONFNODO: standard input e standard output devono essere un terminale\n") << environment;
  }
}

}  // namespace
