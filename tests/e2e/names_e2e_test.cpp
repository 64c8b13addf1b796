// Every program shows a file name by the one rule (platform/console/shownname.h): as
// typed, but none of its bytes can drive the terminal. A name with a window-title
// sequence, given to each program where it is reported (a file that cannot be made
// or found), comes back escaped on standard output and standard error alike.
#include <gtest/gtest.h>

#include <string>

#include "faultkit.h"

namespace {

using namespace faultkit;

struct NameCase {
  const char* what;
  std::string command;  // "@" stands for the name, quoted
  int status;
  std::string line;     // what the report says, "@" for the name as shown
};

std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << c.what; }

const std::string Hostile = "/nowhere/x\x1B]2;PWNED\x07";
const std::string Shown = "/nowhere/x\\x1B]2;PWNED\\x07";

std::string Put(std::string text, const std::string& name) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, name);
  return text;
}

class AHostileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(AHostileName, IsShownEscaped) {
  const NameCase& c = GetParam();
  Scratch s;
  for (const char* lang : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(lang);
    Outcome o = RunScript(s.Dir(), "LANG=" + std::string(lang) + " exec " + Put(c.command, "'" + Hostile + "'"));
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(o.status, c.status) << o.err;
    const std::string said = o.out + o.err;
    EXPECT_EQ(said.find('\x1B'), std::string::npos) << said;
    EXPECT_EQ(said.find('\x07'), std::string::npos) << said;
    EXPECT_NE(said.find(Put(c.line, Shown)), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, AHostileName,
    ::testing::Values(
        NameCase{"Generator", Bin("kobrax-mkimage") + " @", 1, "kobrax-mkimage: @: file o directory inesistente\n"},
        NameCase{"Prepcar", Bin("prepcar") + " @", 21, "@.IMG non "},
        NameCase{"ConfnodoShow", Bin("confnodo") + " --show --image @", 66, "Non trovato file @\n"},
        NameCase{"ConfnodoSet", Bin("confnodo") + " --set alias=X --image @", 66, "Non trovato file @\n"},
        NameCase{"ConfnodoApply", Bin("confnodo") + " --apply @", 74, "CONFNODO: @: file o directory inesistente\n"},
        NameCase{"ConfnodoUnknownOption", Bin("confnodo") + " --x@", 2, "opzione sconosciuta: --x@\n"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
