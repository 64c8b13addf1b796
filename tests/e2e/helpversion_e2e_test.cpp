// --help and --version of the console programs, run as the sysop runs them: the text
// on standard output, status 0, no file touched; and every other command line still
// the program's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/runprogram.h"
#include "version.h"

namespace fs = std::filesystem;

namespace {

using runprogram::Outcome;

struct Program {
  const char* binary;    // as installed
  const char* name;      // as the program names itself
  const char* synopsis;  // the first line of --help
  std::vector<int> statuses;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.binary; }

const Program Programs[] = {
    {"prepcar", "PREPCAR", "Usage: prepcar NOMEFILE", {0, 20, 21, 65, 71, 74, 128}},
    {"sfidar", "Sfidar", "Usage: sfidar C1 C2 C3 C4 C5", {0, 20, 71, 74}},
    {"confnodo", "CONFNODO", "Usage: confnodo [--image FILE] [BACKUP]", {0, 1, 2, 3, 65, 66, 71, 74, 75, 128}},
    {"kobrax-mkimage", "kobrax-mkimage", "Usage: kobrax-mkimage FILE [--size N] [--kiss-port P] [--clock-port P=V]",
     {0, 1, 2, 74}},
};

class HelpVersionE2E : public runprogram::ScratchTest, public ::testing::WithParamInterface<Program> {
 protected:
  Outcome Run(const std::vector<std::string>& args, const char* lang = "C.UTF-8", const char* stdoutPath = nullptr) {
    return runprogram::RunProgram(GetParam().binary, dir_, args, lang, stdoutPath);
  }
  bool DirectoryEmpty() const {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string()[0] != '.') return false;
    return true;
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The statuses the text lists under "Exit status:", each at the start of its entry.
std::vector<int> ListedStatuses(const std::string& help) {
  std::vector<int> statuses;
  bool inside = false;
  for (const auto& line : Lines(help)) {
    if (line == "Exit status:") inside = true;
    else if (line.empty()) inside = false;
    else if (inside && line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ')
      statuses.push_back(std::stoi(line.substr(2)));
  }
  return statuses;
}

TEST_P(HelpVersionE2E, HelpTellsWhatItDoesItsFilesAndItsStatuses) {
  for (const char* lang : {"C.UTF-8", "C"}) {
    Outcome o = Run({"--help"}, lang);
    EXPECT_EQ(o.status, 0) << lang;
    EXPECT_EQ(o.err, "") << lang;
    std::vector<std::string> lines = Lines(o.out);
    ASSERT_FALSE(lines.empty()) << lang;
    EXPECT_EQ(lines.front(), GetParam().synopsis) << lang;
    EXPECT_NE(o.out.find("\nFiles: "), std::string::npos) << o.out;
    EXPECT_EQ(ListedStatuses(o.out), GetParam().statuses) << o.out;
    EXPECT_EQ(o.out.back(), '\n');
    for (const auto& line : lines) EXPECT_LE(line.size(), 80u) << line;
  }
  EXPECT_TRUE(DirectoryEmpty()) << "--help made or needed a file";
}

TEST_P(HelpVersionE2E, VersionIsTheNameAndTheToolSetsVersion) {
  Outcome o = Run({"--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, std::string(GetParam().name) + " (KOBRAX node tools) " KOBRAX_VERSION "\n");
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(DirectoryEmpty());
}

TEST_P(HelpVersionE2E, AConsoleThatCannotBeWrittenEndsWithTheIoErrorReport) {
  for (const char* option : {"--help", "--version"}) {
    Outcome o = Run({option}, "C.UTF-8", "/dev/full");
    EXPECT_EQ(o.status, 74) << option;
    EXPECT_EQ(o.err, std::string(GetParam().name) + ": standard output: spazio esaurito sul disco\n") << option;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, HelpVersionE2E, ::testing::ValuesIn(Programs),
                         [](const auto& info) {
                           std::string name = info.param.binary;
                           std::replace(name.begin(), name.end(), '-', '_');  // a test's name has no '-'
                           return name;
                         });

// Only a lone --help or --version is answered: anything else is handled as before.
struct OtherLine {
  const char* binary;
  std::vector<std::string> args;
  int status;
  std::string out;
};

void PrintTo(const OtherLine& c, std::ostream* os) {
  *os << c.binary;
  for (const auto& a : c.args) *os << ' ' << a;
}

class OtherCommandLinesE2E : public runprogram::ScratchTest, public ::testing::WithParamInterface<OtherLine> {};

TEST_P(OtherCommandLinesE2E, AreTheProgramsOwn) {
  const OtherLine& c = GetParam();
  Outcome o = runprogram::RunProgram(c.binary, dir_, c.args);
  EXPECT_EQ(o.status, c.status);
  EXPECT_EQ(o.out, c.out);
  EXPECT_EQ(o.err, "");
}

const std::string PrepcarUsage = "Immettere PREPCAR <nomefile> : input=.IMG output=.UPL\n";
const std::string SfidarUsage = "\nImmettere: Sfidar xxx xxx xxx xxx xxx\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, OtherCommandLinesE2E,
    ::testing::Values(
        // PREPCAR takes any other single argument as the image name.
        OtherLine{"prepcar", {"-h"}, 21, "Il file -h.IMG non \xC3\xA8 stato trovato\n"},
        OtherLine{"prepcar", {"--HELP"}, 21, "Il file --HELP.IMG non \xC3\xA8 stato trovato\n"},
        OtherLine{"prepcar", {"--help="}, 21, "Il file --help=.IMG non \xC3\xA8 stato trovato\n"},
        OtherLine{"prepcar", {"--help", "NODO"}, 20, PrepcarUsage},
        OtherLine{"prepcar", {"NODO", "--version"}, 20, PrepcarUsage},
        // Sfidar's usage line and status for any count but five.
        OtherLine{"sfidar", {"-h"}, 0, SfidarUsage},
        OtherLine{"sfidar", {"--help", "1"}, 0, SfidarUsage},
        OtherLine{"sfidar", {"1", "2", "3", "4", "--version", "6"}, 0, SfidarUsage},
        // Five arguments are a challenge, whatever they look like: PWD.TXT is looked for.
        OtherLine{"sfidar", {"--help", "2", "3", "4", "5"}, 20, "\nNon trovato il file PWD.TXT\n"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
