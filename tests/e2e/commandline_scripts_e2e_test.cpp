// What a sysop's scripts build on: output that is the same bytes in every locale (as
// cron runs it too), --get for one value, the JSON form, the command line's rules of
// repeated options and names, and the status of --dry-run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/commandlinerun.h"
#include "e2e/faultkit.h"
#include "e2e/localekit.h"
#include "e2e/runprogram.h"

namespace {

using namespace commandlinerun;

// The environments a script may run in: cron's empty one, no locale, an 8-bit
// locale's name, and UTF-8 installed or only named.
const char* const Environments[] = {"env -i", "env -i LANG=C", "env -i LC_ALL=POSIX", "env -i LANG=it_IT.ISO-8859-1",
                                    "env -i LANG=C.UTF-8", "env -i LANG=it_IT.UTF-8"};

// Adds two things to the command-line fixture: a run under a chosen environment with text on
// standard input, and an image full of awkward bytes. The parameterized suites below derive from
// it too, so a change to RunIn reaches nearly all the tests here.
class ScriptE2E : public CommandLineE2E {
 protected:
  // The environment string is a whole "env -i NAME=value" prefix, so the program sees the
  // variables named there and none of the test runner's own. Both strings are pasted into a shell
  // command unquoted: a caller must quote whatever the shell would split or expand, as the
  // parameterized tests do with single quotes.
  faultkit::Outcome RunIn(const std::string& environment, const std::string& args, const std::string& input = "") {
    // Written even when the input is empty, so that standard input is then an empty file and not
    // whatever the test runner has open; a program that reads it meets the end at once.
    faultkit::WriteText(dir_ / "input", input);
    // The name "input" is relative, so this counts on the script running in dir_. With exec, the
    // shell gives way to the command, and the status and output that come back are the program's.
    return faultkit::RunScript(dir_, "exec " + environment + " " + faultkit::Bin("confnodo") + " " + args + " < input");
  }

  // An image whose texts hold what the locale would spoil: code page 437 letters,
  // the bytes 0x80-0x9F that a terminal takes for C1 controls, controls, a backslash.
  Bytes MakeOddImage() {
    Bytes image = MakeImage("--clock-port 2=1 --baud 3=-5");
    // The first byte is the length, 6, and the six letters follow in code page 437. In UTF-8 they
    // take 2 bytes each except the last, which takes 3, as the expected texts below spell out.
    const std::string alias = "\x06\x80\x85\x9B\x9F\xE1\xFE";  // Ç à ¢ ƒ ß ■
    std::copy(alias.begin(), alias.end(), image.begin() + AliasAt);
    // The first slot is full: length 5, then A, ESC, [, 2, J and one space of padding. The second
    // has length 4 and is followed by whatever the image already held, beyond its length. The
    // literals are split because a hex escape takes in all the hex digits after it: "\x05A" would
    // be one character, not two.
    const std::string calls = "\x05" "A\x1B[2J " "\x04\x9B" "2J\x7F";  // two slots of 7
    std::copy(calls.begin(), calls.end(), image.begin() + TransparentAt);
    // The third slot, 14 bytes in: length 3, then a space, a backslash and a quotation mark. A
    // leading space and a backslash are what the text form must quote and escape to be read back
    // as the same value.
    image[TransparentAt + 7 * 2] = 3;
    image[TransparentAt + 7 * 2 + 1] = ' ', image[TransparentAt + 7 * 2 + 2] = '\\', image[TransparentAt + 7 * 2 + 3] = '"';
    faultkit::WriteFile(Image(), image);
    // A fixed time long past, 1000000000 seconds after the epoch, for both access and
    // modification. A run that rewrote the file with the same bytes would still move the
    // modification time, which comparing the bytes alone can't show.
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, Image().c_str(), times, 0);
    return image;
  }
};

// A std::string and not a char pointer, so that the case tables can join it to a literal with +.
// The letter è is spelled as its two UTF-8 bytes.
const std::string NothingWritten = "CONFNODO: nulla \xC3\xA8 stato scritto\n";

// Looks for what could act on a terminal: a control below 0x20 other than the newline, DEL, or a
// C1 control in UTF-8. U+0080 to U+009F are encoded as 0xC2 and a second byte of 0x80 to 0x9F, so
// C2 9B is found, while ¢, which is C2 A2, passes.
bool HasC1OrRawControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, where char is signed, a byte such as 0xC3 would be negative, count as less
    // than 0x20 and make accented letters look like controls.
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

// --- UTF-8 whatever the locale ------------------------------------------------------

TEST_F(ScriptE2E, ShowGetAndJsonAreTheSameBytesInEveryLocale) {
  Bytes image = MakeOddImage();
  // The letters of MakeOddImage in UTF-8: the byte 0x9B must come out as ¢ (C2 A2) and not as the
  // C1 control of that number.
  const std::string expectedAlias = "alias = \xC3\x87\xC3\xA0\xC2\xA2\xC6\x92\xC3\x9F\xE2\x96\xA0\n";
  for (const std::string args : {"--show", "--show --json", "--get alias transparent1 transparent3 port3.baud",
                                  "--get --json alias transparent1"}) {
    SCOPED_TRACE(args);
    std::string first;
    for (const char* environment : Environments) {
      SCOPED_TRACE(environment);
      faultkit::Outcome o = RunIn(environment, args);
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.err, "");
      EXPECT_FALSE(HasC1OrRawControl(o.out)) << o.out;
      // The output under the first environment becomes the measure for the other five, so the
      // comparison needs no expected text for the long forms; the checks after the loop pin down
      // parts of it.
      if (first.empty()) first = o.out;
      EXPECT_EQ(o.out, first) << "differs from " << Environments[0];
    }
    if (args == "--show") {
      // Thirteen bytes, not characters: à takes two of them, and the cut must fall after the space
      // that follows the colon.
      EXPECT_EQ(first.substr(0, 13), "# Identit\xC3\xA0: ");
      EXPECT_NE(first.find(expectedAlias), std::string::npos) << first;
      // ESC and DEL come out as \x1B and \x7F and the backslash is doubled, but a quotation mark
      // inside the text stands as it is: the third value reads as a space, two backslashes and two
      // quotation marks, the last one closing the text.
      EXPECT_NE(first.find("transparent1 = \"A\\x1B[2J\"\ntransparent2 = \"\xC2\xA2" "2J\\x7F\"\ntransparent3 = \" \\\\\"\"\n"),
                std::string::npos)
          << first;
    }
    // An rfind that may look at position 0 alone is a test for a prefix. It picks the plain --get
    // form and passes over "--get --json alias", whose output is an object.
    if (args.rfind("--get alias", 0) == 0) {
      // The name and " = " take 8 bytes, so substr(8) leaves the alias with its newline. The texts
      // keep the quotes and escapes they have in --show, and the negative baud word of port 3
      // comes out with its sign.
      EXPECT_EQ(first, expectedAlias.substr(8) + "\"A\\x1B[2J\"\n\" \\\\\"\"\n-5\n");
    }
  }
  ExpectUntouched(image);
}

// The round trip: both forms of --show, written in two environments and applied in six, 24 runs in
// all. There is no --dry-run, so these are real applies, and the check at the end also shows that
// an apply without changes leaves the file alone.
TEST_F(ScriptE2E, WhatShowWroteInOneLocaleAppliesInAnyOtherAsNoChange) {
  Bytes image = MakeOddImage();
  for (const char* shownIn : {"env -i", "env -i LANG=C.UTF-8"}) {
    for (const char* json : {"", " --json"}) {
      const std::string shown = RunIn(shownIn, std::string("--show") + json).out;
      for (const char* environment : Environments) {
        SCOPED_TRACE(std::string(shownIn) + json + " applied in " + environment);
        faultkit::Outcome applied = RunIn(environment, "--apply -", shown);
        EXPECT_EQ(applied.status, 0) << applied.err;
        // A value that lost a letter, an escape or its leading space on the way out or in would be
        // listed here as a change.
        EXPECT_EQ(applied.out, "") << "values reported as changed";
        EXPECT_EQ(applied.err, "");
      }
    }
  }
  ExpectUntouched(image);
}

TEST_F(ScriptE2E, ChangesAreUtf8InEveryLocale) {
  MakeOddImage();
  for (const char* environment : Environments) {
    // The new alias is given as UTF-8 bytes under an ISO-8859-1 locale name too, and must be read
    // as è there. The dry run keeps the old alias in the image, so each turn of the loop starts
    // from the same value.
    faultkit::Outcome changed = RunIn(environment, "--set alias=\xC3\xA8 --dry-run");
    EXPECT_EQ(changed.status, 3) << changed.err;
    EXPECT_EQ(changed.out, "alias: \xC3\x87\xC3\xA0\xC2\xA2\xC6\x92\xC3\x9F\xE2\x96\xA0 -> \xC3\xA8\n") << environment;
  }
}

// The system's own texts on standard error: UTF-8 where the locale names no set (cron's
// empty environment, C, POSIX), as standard output is; the locale's own set where it
// names one, installed or not; code page 437 only where the locale says so.
TEST_F(ScriptE2E, StandardErrorIsInTheLocalesSet) {
  MakeImage();
  const std::string locales = (dir_ / "locales").string();
  // MakeLocale's result is the reason a locale could not be made, and an empty string when it was.
  // LOCPATH then points the C library at this directory, so the system needs none of these locales
  // installed.
  const std::string latin1 = localekit::MakeLocale(locales, "it_IT", "ISO-8859-1", "it_IT");
  const std::string latin9 = localekit::MakeLocale(locales, "it_IT@euro", "ISO-8859-15", "it_IT@euro");
  const std::string latin2 = localekit::MakeLocale(locales, "pl_PL", "ISO-8859-2", "pl_PL");
  const std::string utf8 = "CONFNODO: key1 = x: il carattere \"x\" non \xC3\xA8 ammesso in questo campo\n"
                           "CONFNODO: nulla \xC3\xA8 stato scritto\n";
  // One text serves both ISO-8859-1 and ISO-8859-15, since è is the byte 0xE8 in both. The space
  // after the escape matters: a letter a to f there would be taken as part of the number.
  const std::string eightBit = "CONFNODO: key1 = x: il carattere \"x\" non \xE8 ammesso in questo campo\n"
                               "CONFNODO: nulla \xE8 stato scritto\n";
  // A set without a table of ours, which lacks è: the letter without its accent, not
  // UTF-8's two bytes that such a terminal or mail shows as two wrong characters.
  const std::string unaccented = "CONFNODO: key1 = x: il carattere \"x\" non e ammesso in questo campo\n"
                                 "CONFNODO: nulla e stato scritto\n";
  struct Case {
    std::string environment;
    std::string err;
    std::string missing;  // why the case cannot run here, else empty
  };
  // The variables follow the usual precedence: LC_ALL over LC_CTYPE over LANG. So LC_ALL=POSIX
  // with a UTF-8 LANG counts as naming no set, and LC_CTYPE decides in the case where LANG is C.
  // In code page 437, è is 0x8A.
  const Case cases[] = {
      {"env -i", utf8, ""},
      {"env -i LANG=C", utf8, ""},
      {"env -i LC_ALL=POSIX LANG=it_IT.UTF-8", utf8, ""},
      {"env -i LANG=C.UTF-8", utf8, ""},
      {"env -i LANG=it_IT.UTF-8", utf8, ""},  // named, perhaps not installed
      {"env -i LANG=it_IT.ISO-8859-1", eightBit, ""},
      {"env -i LC_CTYPE=it_IT.ISO-8859-15 LANG=C", eightBit, ""},
      // Installed: the set is the locale's own, though its name does not say it.
      {"env -i LOCPATH=" + locales + " LANG=it_IT", eightBit, latin1},
      {"env -i LOCPATH=" + locales + " LANG=it_IT@euro", eightBit, latin9},
      {"env -i LOCPATH=" + locales + " LANG=pl_PL", unaccented, latin2},
      {"env -i LANG=pl_PL.ISO-8859-2", unaccented, ""},
      {"env -i LANG=ru_RU.KOI8-R", unaccented, ""},
      {"env -i LANG=xx_YY.NOSUCHSET", utf8, ""},  // a set the C library does not know either
      {"env -i LANG=en_US.IBM437",
       "CONFNODO: key1 = x: il carattere \"x\" non \x8A ammesso in questo campo\nCONFNODO: nulla \x8A stato scritto\n", ""},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    // A locale that could not be made leaves out its own cases and no others; the reasons are
    // gathered for the end of the test.
    if (!c.missing.empty()) {
      skipped += c.environment + ": " + c.missing + "; ";
      continue;
    }
    // The refused value makes both messages appear, and each holds an è, the letter that tells the
    // sets apart.
    faultkit::Outcome refused = RunIn(c.environment, "--set key1=x");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, c.err);
  }
  // The euro sign, which Latin-1 lacks, in an argument typed under ISO-8859-15: no
  // character of code page 437, and named as typed.
  if (latin9.empty()) {
    faultkit::Outcome euro = RunIn("env -i LOCPATH=" + locales + " LANG=it_IT@euro", "--set alias=\xA4");
    EXPECT_EQ(euro.status, 1);
    // The byte 0xA4 alone is a UTF-8 continuation byte with nothing before it, so the argument is
    // refused as text that is not UTF-8, even in a locale where it is the euro sign. The message
    // gives the byte back as it came, and its own è is in the locale's set.
    EXPECT_EQ(euro.err, "CONFNODO: alias = \xA4: non \xE8 testo UTF-8\nCONFNODO: nulla \xE8 stato scritto\n");
  }
  // Comes last because GTEST_SKIP returns from the test. The cases that could run have run by now,
  // and a failure among them still counts as a failure, not as a skip.
  if (!skipped.empty()) GTEST_SKIP() << "not run: " << skipped;
}

// --- --get ----------------------------------------------------------------------------

TEST_F(ScriptE2E, GetPrintsTheValuesAloneInTheOrderAsked) {
  Bytes image = MakeImage();
  // "call" is asked for twice and "transparent2" is empty, to show that the output has one line
  // per name asked: a script can count lines, and an empty value is an empty line.
  Outcome o = Run({"--get", "port2.baud", "call", "transparent2", "port4.kiss", "cpu_speed", "call"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "9600\nIK0KBX\n\nNO\n9830400\nIK0KBX\n");
  EXPECT_EQ(o.err, "");
  // As a script takes one value, and gives it back.
  faultkit::Outcome script = faultkit::RunScript(
      dir_, "export LANG=C.UTF-8\nc=" + faultkit::Bin("confnodo") +
                "\ncall=$(\"$c\" --get call) && echo \"[$call]\" && \"$c\" --set \"alias=$(\"$c\" --get alias)\" --dry-run; echo $?");
  // The command substitution drops the newline that --get writes, so the brackets close right
  // after the call. The 0 is the status of the last command in the chain, the dry run that sets
  // the alias to the value just read.
  EXPECT_EQ(script.out, "[IK0KBX]\n0\n") << script.err;
  // One known name between the command and two unknown ones: nothing is printed for "call", so the
  // names are checked before any value goes out, and both unknown names are reported in one run.
  Outcome unknown = Run({"--get", "call", "port5.baud", "kiss"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "CONFNODO: nome sconosciuto: port5.baud; forse port1.baud, port2.baud, port3.baud o port4.baud?\n"
                         "CONFNODO: nome sconosciuto: kiss; forse port1.kiss, port2.kiss, port3.kiss o port4.kiss?\n");
  ExpectUntouched(image);
}

// --- --show NAME... ------------------------------------------------------------------

TEST_F(ScriptE2E, ShowWithNamesShowsTheirLinesInTheOrderAsked) {
  Bytes image = MakeImage();
  Outcome o = Run({"--show", "port2.baud", "call", "transparent1"});
  EXPECT_EQ(o.status, 0) << o.err;
  // An empty value ends at the equals sign with no space after it, and the line still reads back
  // as an empty text.
  EXPECT_EQ(o.out, "port2.baud = 9600\ncall = IK0KBX\ntransparent1 =\n");
  EXPECT_EQ(Run({"--show", "--json", "port3.kiss"}).out, "{\n  \"port3.kiss\": false\n}\n");
  // What it shows applies back as no change.
  faultkit::Outcome back = RunIn("env -i", "--apply -", o.out);
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, "");
  Outcome unknown = Run({"--show", "port1.bauds"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  // The near misses are ranked, not just listed: with the port number right there is one
  // suggestion, while "port5.baud" above gets all four ports.
  EXPECT_EQ(unknown.err, "CONFNODO: nome sconosciuto: port1.bauds; forse port1.baud?\n");
  ExpectUntouched(image);
}

// --- The sysop's words for a flag -------------------------------------------------------

TEST_F(ScriptE2E, AFlagTakesTheWordsASysopTypes) {
  Bytes image = MakeImage();
  struct Case {
    const char* value;
    bool yes;
  };
  const Case cases[] = {{"SI", true},   {"si", true},   {"Si", true},    {"yes", true}, {"YES", true}, {"True", true},
                        {"true", true}, {"on", true},   {"ON", true},    {"1", true},   {"NO", false}, {"no", false},
                        {"No", false},  {"false", false}, {"FALSE", false}, {"off", false}, {"Off", false}, {"0", false},
                        // sì as an Italian types it, Ì too (code page 437 has no capital of it)
                        {"s\xC3\xAC", true}, {"S\xC3\x8C", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Outcome o = Run({"--set", std::string("port2.ignoredcd=") + c.value, "--dry-run"});
    // The flag is NO in the image, so the status tells how the word was read: yes is a change (3),
    // no is none (0), and a word not understood would be a refusal (1).
    EXPECT_EQ(o.status, c.yes ? 3 : 0) << o.err;
    EXPECT_EQ(o.out, c.yes ? "port2.ignoredcd: NO -> SI\n" : "");
    EXPECT_EQ(o.err, "");
  }
  // In a file too, and JSON's own booleans.
  faultkit::Outcome file = RunIn("env -i", "--apply - --dry-run", "port2.ignoredcd = on\nport4.ignoredcd = Yes\n");
  EXPECT_EQ(file.status, 3) << file.err;
  EXPECT_EQ(file.out, "port2.ignoredcd: NO -> SI\nport4.ignoredcd: NO -> SI\n");
  faultkit::Outcome json = RunIn("env -i", "--apply - --dry-run", "{\"port2.ignoredcd\": true, \"port1.kiss\": false}");
  EXPECT_EQ(json.status, 3) << json.err;
  // The flag of port 1 is already false in the image, so it is accepted and left out of the
  // report.
  EXPECT_EQ(json.out, "port2.ignoredcd: NO -> SI\n");
  ExpectUntouched(image);
}

// --- Layers -------------------------------------------------------------------------------

// Shared settings, then a node's own: each --apply file in order, a later one's value
// winning, and --set after them all.
struct LayerCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // standard input
  int status;
  std::string out;
  // The default lets the cases that expect nothing on standard error leave the field out.
  std::string err = {};
};

// GoogleTest finds this by the type's namespace, so it must stay in the same one as LayerCase.
// Without it a parameter would be shown as a dump of its bytes.
void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

class Layers : public ScriptE2E, public ::testing::WithParamInterface<LayerCase> {};

// The layers are folded together first and the result is compared with the image once. In
// CommonThenNode port1.baud goes to 4800 and then to 1200, which the image has already, so the
// report doesn't mention it.
TEST_P(Layers, ApplyInOrderLaterWins) {
  const LayerCase& c = GetParam();
  Bytes image = MakeImage();
  faultkit::WriteText(dir_ / "common.conf", "# shared by every node\nalias = COMUNE\nkey1 = 2\nport1.baud = 4800\n");
  faultkit::WriteText(dir_ / "n1.conf", "alias = NODO1\nkey2 = 7\nport1.baud = 1200\n");
  faultkit::WriteText(dir_ / "n1.json", "{\"alias\": \"NODO1J\", \"port3.kiss\": true}");
  faultkit::WriteText(dir_ / "twice.conf", "key3 = 1\nkey3 = 2\n");
  std::string args;
  // Single quotes keep spaces and empty values such as "transparent1=" whole for the shell. An
  // argument with a single quote of its own would end the quoting, so the cases must not hold one.
  for (const std::string& a : c.args) args += " '" + a + "'";
  // The dry run comes after the case's own arguments, which also shows that an option may follow
  // the names of --set. A change then gives status 3 and the image stays as it was.
  faultkit::Outcome o = RunIn("env -i LANG=C.UTF-8", args + " --dry-run", c.input);
  EXPECT_EQ(o.status, c.status) << o.err;
  EXPECT_EQ(o.out, c.out);
  EXPECT_EQ(o.err, c.err);
  ExpectUntouched(image);
}

// A name may come again in a later layer but not twice within one: the two files that set alias
// are fine, while key3 twice in twice.conf or key1 twice in --set is refused. A bad value isn't
// rescued by a later layer that sets the same name. The report follows the image's order, not the
// arguments': "key1=9", "alias=SET" lists alias first.
INSTANTIATE_TEST_SUITE_P(
    Files, Layers,
    ::testing::Values(
        LayerCase{"CommonThenNode", {"--apply", "common.conf", "--apply", "n1.conf"}, "", 3,
                  "alias: KOBRAX -> NODO1\nkey1: 3 -> 2\nkey2: 1 -> 7\n"},
        LayerCase{"NodeThenCommon", {"--apply", "n1.conf", "--apply", "common.conf"}, "", 3,
                  "alias: KOBRAX -> COMUNE\nkey1: 3 -> 2\nkey2: 1 -> 7\nport1.baud: 1200 -> 4800\n"},
        LayerCase{"SetAfterEveryFile", {"--set", "key1=9", "alias=SET", "--apply", "common.conf", "--apply", "n1.conf"}, "", 3,
                  "alias: KOBRAX -> SET\nkey1: 3 -> 9\nkey2: 1 -> 7\n"},
        LayerCase{"StandardInputAsALayer", {"--apply", "common.conf", "--apply", "-"}, "alias = STDIN\n", 3,
                  "alias: KOBRAX -> STDIN\nkey1: 3 -> 2\nport1.baud: 1200 -> 4800\n"},
        LayerCase{"LinesThenJson", {"--apply", "common.conf", "--apply", "n1.json"}, "", 3,
                  "alias: KOBRAX -> NODO1J\nkey1: 3 -> 2\nport1.baud: 1200 -> 4800\nport3.kiss: NO -> SI\n"},
        LayerCase{"TheSameFileTwice", {"--apply", "n1.conf", "--apply", "n1.conf"}, "", 3,
                  "alias: KOBRAX -> NODO1\nkey2: 1 -> 7\n"},
        LayerCase{"BackToTheImagesValue", {"--apply", "common.conf", "--set", "alias=KOBRAX", "key1=3", "port1.baud=1200"},
                  "", 0, ""},
        // A transparent call set by one layer and given back by the next is no change.
        LayerCase{"TransparentCallUndone", {"--apply", "-", "--set", "transparent1="}, "transparent1 = IR3AB\n", 0, ""},
        LayerCase{"ANameTwiceInOneFile", {"--apply", "common.conf", "--apply", "twice.conf"}, "", 1,
                  "", "CONFNODO: twice.conf:2: key3: nome gi\xC3\xA0 dato alla riga 1\n" + std::string(NothingWritten)},
        LayerCase{"ANameTwiceInSet", {"--apply", "common.conf", "--set", "key1=4", "key1=5"}, "", 1,
                  "", "CONFNODO: key1: nome dato due volte\n" + std::string(NothingWritten)},
        LayerCase{"ARefusalInAnEarlierLayerStands", {"--apply", "-", "--set", "key1=4"}, "key1 = x\n", 1, "",
                  "CONFNODO: standard input:1: key1 = x: il carattere \"x\" non \xC3\xA8 ammesso in questo campo\n" +
                      std::string(NothingWritten)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- JSON -----------------------------------------------------------------------------

TEST_F(ScriptE2E, ShowJsonIsOneObjectOfTypedValuesInTheOrderOfShow) {
  Bytes image = MakeImage();
  Outcome o = Run({"--show", "--json"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.rfind("{\n  \"call\": \"IK0KBX\",\n  \"alias\": \"KOBRAX\",\n  \"key1\": 3,\n", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("  \"transparent3\": \"\",\n  \"transparent4\": \"\"\n}\n"), std::string::npos) << o.out;
  // The ordered type keeps the members as they stand in the text. Plain nlohmann::json sorts its
  // keys, and the comparison of names below would then say nothing about the order written.
  const nlohmann::ordered_json shown = nlohmann::ordered_json::parse(o.out);
  ASSERT_TRUE(shown.is_object());
  // The same names in the same order as the text form, each value of its kind.
  std::vector<std::string> names;
  // Steps from line start to line start and takes the name up to the first space: "call = IK0KBX"
  // gives "call". The text must end with a newline, since that is what brings the position to the
  // size and ends the loop; a find that fails gives npos, and npos + 1 is 0, the start again.
  for (std::size_t at = 0; at < GeneratedShown.size(); at = GeneratedShown.find('\n', at) + 1)
    if (GeneratedShown[at] != '#') names.push_back(GeneratedShown.substr(at, GeneratedShown.find(' ', at) - at));
  std::vector<std::string> keys;
  for (const auto& member : shown.items()) keys.push_back(member.key());
  EXPECT_EQ(keys, names);
  // The library compares by type as well: the text "9600" does not equal 9600, nor does 0 equal
  // false. So these lines check the kind of each value along with the value.
  EXPECT_EQ(shown["port2.baud"], 9600);
  EXPECT_EQ(shown["cpu_speed"], 9830400);
  EXPECT_EQ(shown["port1.kiss"], false);
  EXPECT_EQ(shown["call"], "IK0KBX");
  EXPECT_EQ(shown["transparent1"], "");
  Outcome get = Run({"--get", "--json", "port3.kiss", "call"});
  // With names the object follows the order asked, so the flag comes before the call, the other
  // way round from the full listing.
  EXPECT_EQ(get.out, "{\n  \"port3.kiss\": false,\n  \"call\": \"IK0KBX\"\n}\n");
  ExpectUntouched(image);
}

TEST_F(ScriptE2E, JsonEditedByJqIsApplied) {
  if (faultkit::Shell("command -v jq >/dev/null") != 0) GTEST_SKIP() << "jq is not installed (tools/install-deps.sh)";
  MakeImage();
  const std::string c = faultkit::Bin("confnodo");
  // The whole object goes through jq and back, but just the three edited values are reported. The
  // last command reads them from the image again, which shows that the apply wrote them. The call
  // typed in small letters is stored in capitals.
  faultkit::Outcome o = faultkit::RunScript(
      dir_, "set -e\nexport LANG=C.UTF-8\n" + c + " --show --json | jq '.\"port1.baud\" = 4800 | .\"port3.kiss\" = true"
                " | .transparent1 = \"ir3ab\"' | " + c + " --apply -\n" + c + " --get port1.baud port3.kiss transparent1");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "port1.baud: 1200 -> 4800\nport3.kiss: NO -> SI\ntransparent1: \"\" -> IR3AB\n4800\nSI\nIR3AB\n");
}

// --- The change report ------------------------------------------------------------------

// --set and --apply with --json: one object that says whether the image changed (or,
// with --dry-run, would) and each value before and after, typed as --show --json types it.
struct ReportCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // standard input
  int status;
  const char* report;  // the whole of standard output
  // True for a run that must change the file; false for a dry run or for values the image already
  // has.
  bool written;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class Reports : public ScriptE2E, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(Reports, SayWhatChangedAsJson) {
  const ReportCase& c = GetParam();
  Bytes image = MakeImage();
  std::string args;
  for (const std::string& a : c.args) args += " '" + a + "'";
  faultkit::Outcome o = RunIn("env -i LANG=C.UTF-8", args + " --json", c.input);
  EXPECT_EQ(o.status, c.status) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, c.report);
  const nlohmann::ordered_json report = nlohmann::ordered_json::parse(o.out);
  // Whatever the case, the flag must agree with the list, so a script may test either one.
  EXPECT_EQ(report["changed"], !report["changes"].empty());
  if (c.written) {
    // Needed beside the report, which on its own would look the same if the program announced the
    // changes without saving them.
    EXPECT_NE(runprogram::ReadBytes(Image()), image) << "nothing was written";
    // The same again is no change, and says so.
    faultkit::Outcome again = RunIn("env -i LANG=C.UTF-8", args + " --json", c.input);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "{\n  \"changed\": false,\n  \"changes\": {}\n}\n");
  } else {
    ExpectUntouched(image);
  }
}

const char* const NoChange = "{\n  \"changed\": false,\n  \"changes\": {}\n}\n";

// A change that is saved gives status 0, the same change in a dry run gives 3, and "changed" is
// true for both. SetTheSameValues types kobrax in small letters: the text is put in capitals
// before the comparison, so it equals KOBRAX. The members come in the image's order, alias before
// port1.baud, though the arguments had them the other way round.
INSTANTIATE_TEST_SUITE_P(
    ChangeReport, Reports,
    ::testing::Values(
        ReportCase{"SetChanges", {"--set", "port1.baud=4800", "alias=MILANO", "key2=8"}, "", 0,
                   "{\n  \"changed\": true,\n  \"changes\": {\n"
                   "    \"alias\": {\n      \"old\": \"KOBRAX\",\n      \"new\": \"MILANO\"\n    },\n"
                   "    \"key2\": {\n      \"old\": 1,\n      \"new\": 8\n    },\n"
                   "    \"port1.baud\": {\n      \"old\": 1200,\n      \"new\": 4800\n    }\n  }\n}\n",
                   true},
        ReportCase{"SetAFlag", {"--set", "port3.kiss=SI"}, "", 0,
                   "{\n  \"changed\": true,\n  \"changes\": {\n"
                   "    \"port3.kiss\": {\n      \"old\": false,\n      \"new\": true\n    }\n  }\n}\n",
                   true},
        ReportCase{"SetTheSameValues", {"--set", "alias=kobrax", "port1.baud=1200"}, "", 0, NoChange, false},
        ReportCase{"DryRunWouldChange", {"--set", "key1=7", "--dry-run"}, "", 3,
                   "{\n  \"changed\": true,\n  \"changes\": {\n"
                   "    \"key1\": {\n      \"old\": 3,\n      \"new\": 7\n    }\n  }\n}\n",
                   false},
        ReportCase{"DryRunNoChange", {"--set", "key1=3", "--dry-run"}, "", 0, NoChange, false},
        ReportCase{"ApplyLines", {"--apply", "-"}, "call = ik0zz\ncpu_speed = 4915200\n", 0,
                   "{\n  \"changed\": true,\n  \"changes\": {\n"
                   "    \"call\": {\n      \"old\": \"IK0KBX\",\n      \"new\": \"IK0ZZ\"\n    },\n"
                   "    \"cpu_speed\": {\n      \"old\": 9830400,\n      \"new\": 4915200\n    }\n  }\n}\n",
                   true},
        ReportCase{"ApplyJsonDryRun", {"--apply", "-", "--dry-run"}, "{\"port2.ignoredcd\": true}", 3,
                   "{\n  \"changed\": true,\n  \"changes\": {\n"
                   "    \"port2.ignoredcd\": {\n      \"old\": false,\n      \"new\": true\n    }\n  }\n}\n",
                   false},
        ReportCase{"ApplyNoChange", {"--apply", "-"}, "{\"call\": \"IK0KBX\"}", 0, NoChange, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With --json the refusal is still plain text on standard error and no object is written, so a
// script must look at the status before it parses standard output.
TEST_F(ScriptE2E, ARefusedValueReportsNothingOnStandardOutput) {
  Bytes image = MakeImage();
  faultkit::Outcome o = RunIn("env -i LANG=C.UTF-8", "--set key1=x --json");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "CONFNODO: key1 = x: il carattere \"x\" non \xC3\xA8 ammesso in questo campo\n"
                   "CONFNODO: nulla \xC3\xA8 stato scritto\n");
  ExpectUntouched(image);
}

// Each case runs with its input on standard input and writes nothing: refused, or a
// dry run, or only read.
class Refusals : public ScriptE2E, public ::testing::WithParamInterface<StatusCase> {};

// Serves two tables, Json and Options. The fields of a case are name, arguments, status, standard
// error, standard input and standard output, and the last two may be left out. The cases with
// status 3 are dry runs, so the image must be untouched for them as well.
TEST_P(Refusals, WriteNothingAndSayWhy) {
  const StatusCase& c = GetParam();
  Bytes image = MakeImage();
  std::string args;
  for (const std::string& a : c.args) args += " '" + a + "'";
  faultkit::Outcome o = RunIn("env -i LANG=C.UTF-8", args, c.input);
  EXPECT_EQ(o.status, c.status);
  EXPECT_EQ(o.err, c.err);
  EXPECT_EQ(o.out, c.out);
  ExpectUntouched(image);
}

// Status 1 is a value refused, 2 a name not known or a text that is not JSON. Numbers are judged
// as written: 48e2 equals 4800 but is refused for its form, and the 23 digits are reported whole,
// not rounded to a double. Lines are counted from the start of the input: in BrokenJson the BOM's
// line is 1 and the brace's is 2, so the error is on 4. The same name twice is refused even with
// the same value.
INSTANTIATE_TEST_SUITE_P(
    Json, Refusals,
    ::testing::Values(
        StatusCase{"NumberForAText", {"--apply", "-"}, 1,
                   "CONFNODO: standard input:1: alias = 123: in JSON dev'essere un testo\n" + NothingWritten,
                   "{\"alias\": 123}"},
        StatusCase{"TextForANumber", {"--apply", "-"}, 1,
                   "CONFNODO: standard input:2: port1.baud = 4800: in JSON dev'essere un numero intero\n" + NothingWritten,
                   "{\n\"port1.baud\": \"4800\"}"},
        StatusCase{"TextForAFlag", {"--apply", "-"}, 1,
                   "CONFNODO: standard input:1: port3.kiss = SI: in JSON dev'essere true o false\n" + NothingWritten,
                   "{\"port3.kiss\": \"SI\"}"},
        StatusCase{"FlagForANumber", {"--apply", "-"}, 1,
                   "CONFNODO: standard input:1: key1 = true: in JSON dev'essere un numero intero\n" + NothingWritten,
                   "{\"key1\": true}"},
        StatusCase{"Fraction", {"--apply", "-"}, 1,
                   "CONFNODO: standard input:1: port1.baud = 4800.5: non \xC3\xA8 un numero intero\n" + NothingWritten,
                   "{\"port1.baud\": 4800.5}"},
        StatusCase{"Exponent", {"--apply", "-"}, 1,
                   "CONFNODO: standard input:1: port1.baud = 48e2: non \xC3\xA8 un numero intero\n" + NothingWritten,
                   "{\"port1.baud\": 48e2}"},
        StatusCase{"BeyondSixtyFourBits", {"--apply", "-"}, 1,
                   "CONFNODO: standard input:1: port1.baud = 99999999999999999999999: \xC3\xA8 pi\xC3\xB9 lungo di 6 "
                   "caratteri\n" + NothingWritten,
                   "{\"port1.baud\": 99999999999999999999999}"},
        StatusCase{"Null", {"--apply", "-"}, 1,
                   "CONFNODO: standard input:1: call = null: in JSON dev'essere un testo\n" + NothingWritten,
                   "{\"call\": null}"},
        StatusCase{"Array", {"--apply", "-"}, 1,
                   "CONFNODO: standard input:1: key1 = [...]: in JSON dev'essere un numero intero\n" + NothingWritten,
                   "{\"key1\": [1, {\"a\": 2}], \"key2\": 4}"},
        StatusCase{"DuplicateKey", {"--apply", "-"}, 1,
                   "CONFNODO: standard input:4: alias: nome gi\xC3\xA0 dato alla riga 2\n" + NothingWritten,
                   "{\n  \"alias\": \"MILANO\",\n  \"key1\": 2,\n  \"alias\": \"TORINO\"\n}\n"},
        StatusCase{"UnknownName", {"--apply", "-"}, 2,
                   "CONFNODO: standard input:1: nome sconosciuto: port5.baud; forse port1.baud, port2.baud, port3.baud o "
                   "port4.baud?\n",
                   "{\"alias\": \"MILANO\", \"port5.baud\": 1200}"},
        StatusCase{"BrokenJson", {"--apply", "-"}, 2,
                   "CONFNODO: standard input:4: non \xC3\xA8 JSON valido, a: \"key1\": }\n" + UsageHint,
                   "\xEF\xBB\xBF\n {\n\"alias\": \"MILANO\",\n\"key1\": }"},
        StatusCase{"TextAfterTheObject", {"--apply", "-"}, 2,
                   "CONFNODO: standard input:2: non \xC3\xA8 JSON valido, a: \"MILANO\"}<U+000A>a\n" + UsageHint,
                   "{\"alias\": \"MILANO\"}\nalias = TORINO\n"},
        StatusCase{"DuplicateLine", {"--apply", "-"}, 1,
                   "CONFNODO: standard input:5: alias: nome gi\xC3\xA0 dato alla riga 2\n" + NothingWritten,
                   "# node\nalias = MILANO\nkey1 = 2\n\nalias = MILANO\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptE2E, JsonTextsKeepEveryByte) {
  // A JSON value with a code page 437 letter escaped and as it stands, the object after a BOM.
  MakeImage("--kiss-port 3");
  // Port 3 already has its flag set by the option above, so the true given here is no change and
  // is missing from the report. The literal is split before the A, which would otherwise be read
  // as one more hex digit.
  faultkit::Outcome o = RunIn("env -i", "--apply -",
                              "\xEF\xBB\xBF {\"transparent1\": \"\\u00c7\xC3\x87" "A\", \"key5\": 9, \"port3.kiss\": true}");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "key5: 5 -> 9\ntransparent1: \"\" -> \xC3\x87\xC3\x87" "A\n");
  Bytes image = runprogram::ReadBytes(Image());
  // Both spellings of Ç become the one byte 0x80. The length byte is 6, the whole slot, and not
  // the 3 characters given; the value printed below still ends at the A.
  EXPECT_EQ(std::string(image.begin() + TransparentAt, image.begin() + TransparentAt + 4), "\x06\x80\x80" "A");
  // A control the image holds is escaped; one a value brings is refused, as no key types it.
  image[TransparentAt + 1] = 0x01;
  faultkit::WriteFile(Image(), image);
  EXPECT_EQ(RunIn("env -i", "--get --json transparent1").out, "{\n  \"transparent1\": \"\\u0001\xC3\x87" "A\"\n}\n");
  o = RunIn("env -i", "--apply -", "{\"transparent2\": \"\\u0001B\"}");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "CONFNODO: standard input:1: transparent2 = \\x01B: il carattere di codice 1 non \xC3\xA8 ammesso in questo campo\n"
                   "CONFNODO: nulla \xC3\xA8 stato scritto\n");
}

// --- The command line -----------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Options, Refusals,
    ::testing::Values(
        StatusCase{"SetTwice", {"--set", "key1=2", "--set", "alias=MILANO", "--dry-run"}, 3, "", "",
                   "alias: KOBRAX -> MILANO\nkey1: 3 -> 2\n"},
        StatusCase{"SetAttachedAndAfterOtherOptions", {"--set=alias=MILANO", "--dry-run", "key1=2"}, 3, "", "",
                   "alias: KOBRAX -> MILANO\nkey1: 3 -> 2\n"},
        StatusCase{"GetTwice", {"--get", "call", "--get=alias"}, 0, "", "",
                   "IK0KBX\nKOBRAX\n"},
        StatusCase{"DoubleDashEndsTheOptions", {"--get", "call", "--", "--show"}, 2,
                   "CONFNODO: nome sconosciuto: --show\n"},
        StatusCase{"DoubleDashBeforeTheAssignments", {"--dry-run", "--set", "--", "alias=MILANO"}, 3, "", "",
                   "alias: KOBRAX -> MILANO\n"},
        StatusCase{"HelpAfterDoubleDashIsNoOption", {"--check", "--", "--help"}, 2,
                   "CONFNODO: argomento inatteso: --help\n" + UsageHint},
        StatusCase{"TheSameImageTwice", {"--image", "VRKNODE1.IMG", "--get", "call", "--image=VRKNODE1.IMG"}, 0, "", "",
                   "IK0KBX\n"},
        StatusCase{"TwoImages", {"--image", "VRKNODE1.IMG", "--show", "--image", "NODO2.IMG"}, 2,
                   "CONFNODO: --image data due volte, con due nomi diversi\n" + UsageHint},
        StatusCase{"StandardInputTwice", {"--apply", "-", "--apply", "a.conf", "--apply=-"}, 2,
                   "CONFNODO: --apply - data due volte: lo standard input si legge una volta sola\n" + UsageHint},
        StatusCase{"SameNameTwiceInSet", {"--set", "alias=MILANO", "key1=2", "alias=MILANO"}, 1,
                   "CONFNODO: alias: nome dato due volte\n" + NothingWritten},
        StatusCase{"GetAndSet", {"--get", "call", "--set", "alias=MILANO"}, 2,
                   "CONFNODO: una sola tra --show, --get, --check e --set o --apply (che vanno insieme)\n" + UsageHint},
        StatusCase{"GetWithoutNames", {"--get", "--json"}, 2,
                   "CONFNODO: --get senza NOME\n" + UsageHint},
        StatusCase{"JsonWithCheck", {"--check", "--json"}, 2,
                   "CONFNODO: --json va con --show, --get, --set o --apply\n" + UsageHint},
        StatusCase{"JsonWithTheEditor", {"--json"}, 2,
                   "CONFNODO: --json va con --show, --get, --set o --apply\n" + UsageHint},
        StatusCase{"DryRunWithGet", {"--get", "call", "--dry-run"}, 2,
                   "CONFNODO: --dry-run va con --set o --apply\n" + UsageHint},
        StatusCase{"AValueForAnOptionWithout", {"--show=all"}, 2,
                   "CONFNODO: opzione sconosciuta: --show=all\n" + UsageHint},
        StatusCase{"ADashAloneIsNoOption", {"--check", "-"}, 2,
                   "CONFNODO: argomento inatteso: -\n" + UsageHint}),
    [](const auto& info) { return std::string(info.param.name); });

// --- --dry-run --------------------------------------------------------------------------

TEST_F(ScriptE2E, DryRunTellsByItsStatusWhetherAnythingWouldChange) {
  Bytes image = MakeImage();
  // The image's own listing, kept as the reference file: applied at once it must be no change, and
  // after a later edit it tells what has drifted.
  faultkit::WriteText(dir_ / "nodo1.conf", Run({"--show"}).out);
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // The four statuses side by side: 0 nothing would change, 3 something would, 1 a value refused,
  // 2 a name unknown. The clock speed is kept in steps of 1600: 9830400 is 6144 steps, and 9830401
  // comes to the same 6144, so one more hertz is no change.
  for (const Case& c : std::vector<Case>{{{"--apply", "nodo1.conf", "--dry-run"}, 0},
                                         {{"--set", "alias=kobrax", "port1.baud=1200", "--dry-run"}, 0},
                                         {{"--set", "cpu_speed=9830401", "--dry-run"}, 0},  // the same steps of 1600
                                         {{"--set", "alias=MILANO", "--dry-run"}, 3},
                                         {{"--set", "key1=x", "--dry-run"}, 1},
                                         {{"--set", "port5.baud=1", "--dry-run"}, 2}}) {
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(Run(c.args).status, c.status);
  }
  // Must come before the next step, which writes to the image for real.
  ExpectUntouched(image);
  // Drift detection: the image changed behind the file's back.
  ASSERT_EQ(Run({"--set", "port2.txdelay=30"}).status, 0);
  const std::string c = faultkit::Bin("confnodo");
  // The status is saved in s first, since the test in brackets sets $? anew. The report reads from
  // the image's value to the file's, so 30 -> 25 is what applying the file would do.
  faultkit::Outcome drift = faultkit::RunScript(
      dir_, "export LANG=C.UTF-8\n" + c + " --apply nodo1.conf --dry-run --image VRKNODE1.IMG; s=$?; [ $s -eq 3 ] && echo drift=$s");
  EXPECT_EQ(drift.out, "port2.txdelay: 30 -> 25\ndrift=3\n");
  // The documents' test for status 3 alone: a missing image (66) is no drift.
  faultkit::Outcome missing = faultkit::RunScript(
      dir_, "export LANG=C.UTF-8\n" + c + " --apply nodo1.conf --dry-run --image NONE.IMG; s=$?; [ $s -eq 3 ] && echo drift=$s; echo $s");
  EXPECT_EQ(missing.out, "66\n");
  // Without --dry-run a change is status 0, as before.
  EXPECT_EQ(Run({"--apply", "nodo1.conf"}).status, 0);
}

}  // namespace
