// CONFNODO's options as a script runs them: no terminal, the configuration on
// standard output, errors on standard error, the image compared byte for byte and
// its modification time kept when nothing is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "e2e/commandlinerun.h"
#include "e2e/faultkit.h"
#include "e2e/runprogram.h"
#include "version.h"

namespace fs = std::filesystem;

namespace {

using namespace commandlinerun;

// --- --show and --apply -------------------------------------------------------------

TEST_F(CommandLineE2E, ShowPrintsEveryValueInTheOrderOfTheDialogs) {
  Bytes image = MakeImage();
  Outcome o = Run({"--show"});
  EXPECT_EQ(o.status, 0) << o.err;
  // The whole output is compared with one expected text, so the order of the settings, the spacing
  // around the equals signs and the quoting are all fixed here. A new or renamed setting has to be
  // reflected in GeneratedShown too.
  EXPECT_EQ(o.out, GeneratedShown);
  EXPECT_EQ(o.err, "");
  ExpectUntouched(image);
}

// The round trip through text has to be exact even for bytes the program would not write itself:
// --show must print enough for --apply to recognise each value as unchanged, and --apply must then
// leave the stored bytes alone instead of normalising them.
TEST_F(CommandLineE2E, ShowThenApplyOfItsOutputChangesNothing) {
  // Values that are odd in the dialogs' eyes too: a short call sign, blanks in front,
  // a negative baud rate, a flag byte that is neither 0 nor 1, a clock of 0 and 1.
  Bytes image = MakeImage("--call AB --clock-port 2=1 --baud 3=-5");
  // Port records are 21 bytes apart, so index 3 is port 4 and its flag lies at 63 + 15 = 78 bytes
  // from PortsAt. A 5 is shown as SI; applying SI must count as no change, because storing a plain
  // 1 over the 5 would make the final byte comparison fail.
  image[PortsAt + 21 * 3 + 15] = 5;                                  // port 4's IgnoreDcd
  // A transparent slot is 7 bytes, one length byte followed by up to six characters. The 3 is the
  // length and the characters go into the next three bytes; the rest of the slot keeps what the
  // generated image had there.
  image[TransparentAt] = 3;                                          // " XY" in the first slot
  image[TransparentAt + 1] = ' ', image[TransparentAt + 2] = 'X', image[TransparentAt + 3] = 'Y';
  // Controls that would break the line or drive the terminal, and backslashes.
  const std::string controls = "\x05" "A\nB\x1B\\", backslashes = "\x05 \\x41";
  // The second slot starts at offset 7 and the third at 14. Both texts carry a length byte of 5:
  // the first holds A, a newline, B, code 27 and a backslash, the second a blank, a backslash, x,
  // 4 and 1. The first literal is split after its length because the A that follows would
  // otherwise be read as another hex digit of the escape.
  std::copy(controls.begin(), controls.end(), image.begin() + TransparentAt + 7);
  std::copy(backslashes.begin(), backslashes.end(), image.begin() + TransparentAt + 14);
  faultkit::WriteFile(Image(), image);
  timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  // Writing the file has just given it a fresh modification time. It is set back to a fixed moment
  // in the past, so that a later write shows in the time even when it puts the same bytes back.
  utimensat(AT_FDCWD, Image().c_str(), times, 0);

  for (const char* lang : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(lang);
    Outcome shown = Run({"--show"}, lang);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("transparent1 = \" XY\"\n"), std::string::npos) << shown.out;
    // Control bytes come out as \xHH and a backslash is doubled, which keeps the value on one line
    // and lets it be read back without doubt. In the third slot the stored backslash, x, 4, 1 is
    // therefore shown with two backslashes; with one, --apply would have no way to tell it from
    // the escape for the letter A.
    EXPECT_NE(shown.out.find("transparent2 = \"A\\x0AB\\x1B\\\\\"\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("transparent3 = \" \\\\x41\"\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("port3.baud = -5\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("port4.ignoredcd = SI\n"), std::string::npos) << shown.out;
    faultkit::WriteText(dir_ / "node.conf", shown.out);
    Outcome applied = Run({"--apply", "node.conf"}, lang);
    EXPECT_EQ(applied.status, 0) << applied.err;
    // An empty report together with status 0 means that no setting was found different. A value
    // that --show printed inexactly would appear here as a change, by name, which says more than
    // the byte comparison below.
    EXPECT_EQ(applied.out, "") << "values reported as changed";
    EXPECT_EQ(applied.err, "");
    ExpectUntouched(image);
  }
  // The same round trip through standard input. The inner run of --show has ended and its output
  // is complete before --apply starts, so this does not cover the two running at once.
  faultkit::Outcome piped = RunWithInput("--apply -", Run({"--show"}).out);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "");
  ExpectUntouched(image);
}

TEST_F(CommandLineE2E, ApplyWaitingForItsInputLeavesTheImageFree) {
  // As in `confnodo --show | sed ... | confnodo --apply -`: the --show of the same image
  // runs while --apply already waits on its input.
  MakeImage();
  const std::string confnodo = faultkit::Bin("confnodo");
  // The named pipe fixes the order. Opening descriptor 3 for writing lets the waiting --apply get
  // past its own open. The loop then waits until the process is really confnodo, not the shell
  // about to start it, and is asleep on its input; it gives up with status 90 after 1200 naps of
  // 0.05 seconds, 60 in all, inside the 90 allowed to the script. Closing descriptor 3 gives
  // --apply its end of input; left open, the wait would not end.
  faultkit::Outcome o = faultkit::RunScript(dir_,
                                            "export LANG=C.UTF-8\n"
                                            "mkfifo in\n" +
                                                confnodo + " --apply - < in > apply.out 2> apply.err & apply=$!\n"
                                                "exec 3> in\n"
                                                "n=0\n"
                                                "until [ \"$(cat /proc/$apply/comm)\" = confnodo ] &&"
                                                " [ \"$(cut -d' ' -f3 /proc/$apply/stat)\" = S ]; do\n"
                                                "  n=$((n + 1)); [ $n -gt 1200 ] && exit 90; sleep 0.05\n"
                                                "done\n" +
                                                confnodo + " --show > shown; echo show=$?\n"
                                                "sed 's/^alias = .*/alias = MILANO/' shown >&3; exec 3>&-\n"
                                                "wait $apply; echo apply=$?\n"
                                                "cat apply.out apply.err\n",
                                            std::chrono::seconds(90));
  EXPECT_EQ(o.status, 0) << o.err;
  // The script's own status is that of its last command, cat, so the two programs report theirs
  // through the echoed lines. If --apply took the image's lock before reading its input, its
  // effect on --show would appear in the first of them.
  EXPECT_EQ(o.out, "show=0\napply=0\nalias: KOBRAX -> MILANO\n") << o.err;
  EXPECT_NE(Run({"--show"}).out.find("\nalias = MILANO\n"), std::string::npos);
}

TEST_F(CommandLineE2E, ApplyReadsCommentsBlankLinesCrLfAndQuotes) {
  Bytes image = MakeImage();
  // Line ends are mixed on purpose, CR LF and bare LF, and one line holds nothing but blanks. The
  // unquoted alias has blanks on both sides, which are dropped; the quoted value has one in front,
  // which must survive. Setting port3.kiss is needed as well, since transparent calls are refused
  // when no port is in KISS.
  const std::string file =
      "# a comment\r\n\r\n   \n  # indented comment\nalias =   milano  \r\nport3.kiss=si\n"
      "transparent2 = \" ab\"\nport1.txdelay = 255\n";
  faultkit::WriteText(dir_ / "node.conf", file);
  Outcome o = Run({"--apply", "node.conf"});
  // The report below is not in the order of the file: port1.txdelay comes last in node.conf but is
  // reported before port3.kiss and transparent2, as --show orders the settings.
  EXPECT_EQ(o.status, 0) << o.err;
  // Each value as the image now holds it.
  EXPECT_EQ(o.out, "alias: KOBRAX -> MILANO\nport1.txdelay: 25 -> 255\nport3.kiss: NO -> SI\n"
                   "transparent2: \"\" -> \" AB\"\n");
  // The stored slot has length 6, not 3: the value is padded with blanks to the width of the
  // field. The expected string is given its size of 7 explicitly, one length byte and six
  // characters.
  Bytes after = runprogram::ReadBytes(Image());
  EXPECT_EQ(std::string(after.begin() + TransparentAt + 7, after.begin() + TransparentAt + 14),
            std::string("\x06 AB   ", 7));
  Outcome again = Run({"--show"});
  EXPECT_NE(again.out.find("port1.txdelay = 255\n"), std::string::npos);
  // A file saved by an editor that puts a byte-order mark before the first line.
  faultkit::WriteText(dir_ / "bom.conf", "\xEF\xBB\xBF" "alias = genova\r\n");
  // The mark must not become part of the first name, or alias would be refused as unknown with
  // status 2. As this is a dry run, status 3 says that a change was found, and the image keeps
  // MILANO.
  Outcome bom = Run({"--apply", "bom.conf", "--dry-run"});
  EXPECT_EQ(bom.status, 3) << bom.err;
  EXPECT_EQ(bom.out, "alias: MILANO -> GENOVA\n");
}

TEST_F(CommandLineE2E, DryRunReportsTheChangesAndWritesNothing) {
  Bytes image = MakeImage();
  // The speed is stored in steps of 1600 and rounded down: 3199 / 1600 gives 1, so the report says
  // 1600 and not the value typed. The report must show what the image would hold, in a dry run as
  // in a store.
  Outcome o = Run({"--set", "port3.kiss=SI", "transparent1=IR3AB", "cpu_speed=3199", "--dry-run"});
  EXPECT_EQ(o.status, 3) << o.err;
  EXPECT_EQ(o.out, "cpu_speed: 9830400 -> 1600\nport3.kiss: NO -> SI\ntransparent1: \"\" -> IR3AB\n");
  ExpectUntouched(image);
  // The options are given in the other order and the input comes from a pipe; neither may change
  // the result, and the image must still be as MakeImage left it after both runs.
  faultkit::Outcome piped = RunWithInput("--dry-run --apply -", "call = iw2xyz\n");
  EXPECT_EQ(piped.status, 3) << piped.err;
  EXPECT_EQ(piped.out, "call: IK0KBX -> IW2XYZ\n");
  ExpectUntouched(image);
}

TEST_F(CommandLineE2E, ValuesAreUtf8InEveryLocale) {
  MakeImage();
  // Only the letters a to z are upper-cased, as in the field.
  Outcome set = Run({"--set", "alias=\xC3\xA9t\xC3\xA9"}, "C");
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "alias: KOBRAX -> \xC3\xA9T\xC3\xA9\n");
  Bytes image = runprogram::ReadBytes(Image());
  // In UTF-8 the accented letter takes two bytes, in code page 437 the single byte 0x82. The
  // comparison covers the length byte and the three characters typed; the length is 6 because the
  // alias is padded to its full width.
  EXPECT_EQ(std::string(image.begin() + AliasAt, image.begin() + AliasAt + 4), "\x06\x82T\x82");
  for (const char* lang : {"C.UTF-8", "C"}) EXPECT_NE(Run({"--show"}, lang).out.find("alias = \xC3\xA9T\xC3\xA9\n"), std::string::npos);
  // Raw code page 437 is no UTF-8, in any locale; the message follows the locale (in
  // C, UTF-8, where a byte that is no UTF-8 is shown as \xHH).
  Outcome raw = Run({"--set", "alias=\x82t\x82"}, "C");
  EXPECT_EQ(raw.status, 1);
  EXPECT_EQ(raw.err, "CONFNODO: alias = \\x82t\\x82: non \xC3\xA8 testo UTF-8\n"
                     "CONFNODO: nulla \xC3\xA8 stato scritto\n");
  // The alias has been stored once by now, so the comparison is with the bytes read after that
  // store and not with the generated image.
  EXPECT_EQ(runprogram::ReadBytes(Image()), image);
}

// --- Refusals and statuses ----------------------------------------------------------

class CommandLineStatus : public CommandLineE2E, public ::testing::WithParamInterface<StatusCase> {};

// Each case gives the arguments, the exit status and the whole of standard error. Standard output
// must stay empty, since scripts read it as the report of changes, and the generated image must be
// untouched even where the arguments name another file.
TEST_P(CommandLineStatus, RefusedOrWrongWritesNothing) {
  const StatusCase& c = GetParam();
  Bytes image = MakeImage();
  Outcome o = Run(c.args);
  EXPECT_EQ(o.status, c.status);
  EXPECT_EQ(o.err, c.err);
  EXPECT_EQ(o.out, "");
  ExpectUntouched(image);
}

// In the cases below this closes the messages of a refused value, status 1. A wrong command line
// or an unknown name, status 2, ends without it, as do the failures to open a file.
const std::string NothingWritten = "CONFNODO: nulla \xC3\xA8 stato scritto\n";
const std::string FlagWords = "dev'essere SI o NO (o sì, yes/no, true/false, on/off, 1/0)\n";

// Status 1 is a refused value, 2 a wrong name or command line, 66 an image that cannot be opened,
// 74 an --apply file that cannot be read. Assignments are taken together or not at all:
// alias=MILANO and port1.baud=4800 are good, but key2=10 beside them keeps both out. Checks across
// ports follow the grid and not the arguments, so with KISS on ports 2 and 1 and port 2's clock at
// 5 the port message comes twice, then the clock, then the limit of one port. Case names become
// test names, so they must be unique and plain letters or digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineStatus,
    ::testing::Values(
        StatusCase{"LetterInANumber", {"--set", "port1.baud=12a"}, 1,
                   "CONFNODO: port1.baud = 12a: il carattere \"a\" non \xC3\xA8 ammesso in questo campo\n" + NothingWritten},
        StatusCase{"SignInsideTheField", {"--set", "port2.frack=-5"}, 1,
                   "CONFNODO: port2.frack = -5: non \xC3\xA8 un numero\n" + NothingWritten},
        StatusCase{"EmptyNumber", {"--set", "key1="}, 1, "CONFNODO: key1 = : non \xC3\xA8 un numero\n" + NothingWritten},
        StatusCase{"TooLong", {"--set", "alias=torinox"}, 1,
                   "CONFNODO: alias = torinox: \xC3\xA8 pi\xC3\xB9 lungo di 6 caratteri\n" + NothingWritten},
        StatusCase{"NeitherSiNorNo", {"--set", "port3.kiss=maybe"}, 1,
                   "CONFNODO: port3.kiss = maybe: " + FlagWords + NothingWritten},
        StatusCase{"NotAFlag", {"--set", "port3.kiss=S"}, 1, "CONFNODO: port3.kiss = S: " + FlagWords + NothingWritten},
        StatusCase{"TwoAsAFlag", {"--set", "port4.ignoredcd=2"}, 1,
                   "CONFNODO: port4.ignoredcd = 2: " + FlagWords + NothingWritten},
        StatusCase{"TheHelpKeyIsNoCharacter", {"--set", "call=IK1|A"}, 1,
                   "CONFNODO: call = IK1|A: il carattere \"|\" non \xC3\xA8 ammesso in questo campo\n" + NothingWritten},
        StatusCase{"AControlCharacterIsNamedByItsCode", {"--set", "alias=A\x1B[1mB"}, 1,
                   "CONFNODO: alias = A\\x1B[1mB: il carattere di codice 27 non \xC3\xA8 ammesso in questo campo\n" +
                       NothingWritten},
        // No key types a code below 32 into a field, nor does a value bring one.
        StatusCase{"NoCodeBelow32", {"--set", "call=A\x01" "B", "alias=\x1F"}, 1,
                   "CONFNODO: call = A\\x01B: il carattere di codice 1 non \xC3\xA8 ammesso in questo campo\n"
                   "CONFNODO: alias = \\x1F: il carattere di codice 31 non \xC3\xA8 ammesso in questo campo\n" +
                       NothingWritten},
        StatusCase{"NoCodePage437", {"--set", "alias=\xE2\x82\xAC"}, 1,
                   "CONFNODO: alias = \xE2\x82\xAC: contiene un carattere che non esiste in code page 437\n" + NothingWritten},
        StatusCase{"OneBadValueStopsTheGoodOnes", {"--set", "alias=MILANO", "key2=10", "port1.baud=4800"}, 1,
                   "CONFNODO: key2 = 10: \xC3\xA8 pi\xC3\xB9 lungo di 1 carattere\n" + NothingWritten},
        StatusCase{"KissOnPortOne", {"--set", "port1.kiss=SI"}, 1,
                   "CONFNODO: Le porte in KISS possono essere solo la 3 o la 4\n" + NothingWritten},
        StatusCase{"ClockNotZeroOrOne", {"--set", "port4.clock=2"}, 1,
                   "CONFNODO: Il divisore esterno pu\xC3\xB2 solo essere 0 o 1 in questa versione-\n" + NothingWritten},
        StatusCase{"TwoKissPorts", {"--set", "port3.kiss=SI", "port4.kiss=SI"}, 1,
                   "CONFNODO: Non si pu\xC3\xB2 configurare in KISS pi\xC3\xB9 di una porta\n" + NothingWritten},
        StatusCase{"AllThreeChecksInTheGridsOrder", {"--set", "port2.kiss=SI", "port2.clock=5", "port1.kiss=SI"}, 1,
                   "CONFNODO: Le porte in KISS possono essere solo la 3 o la 4\n"
                   "CONFNODO: Le porte in KISS possono essere solo la 3 o la 4\n"
                   "CONFNODO: Il divisore esterno pu\xC3\xB2 solo essere 0 o 1 in questa versione-\n"
                   "CONFNODO: Non si pu\xC3\xB2 configurare in KISS pi\xC3\xB9 di una porta\n" + NothingWritten},
        StatusCase{"TransparentCallsWithoutKiss", {"--set", "transparent1=IR3AB"}, 1,
                   "CONFNODO: transparent1 = IR3AB: le calls trasparenti si impostano solo con una porta in KISS "
                   "(la 3 o la 4)\n" + NothingWritten},
        StatusCase{"UnknownName", {"--set", "port5.baud=1200"}, 2,
                   "CONFNODO: nome sconosciuto: port5.baud; forse port1.baud, port2.baud, port3.baud o port4.baud?\n"},
        StatusCase{"AMistypedName", {"--set", "port1.bauds=1200"}, 2,
                   "CONFNODO: nome sconosciuto: port1.bauds; forse port1.baud?\n"},
        StatusCase{"ANameInCapitals", {"--set", "CALL=IK0ZZ"}, 2, "CONFNODO: nome sconosciuto: CALL; forse call?\n"},
        StatusCase{"NothingNear", {"--set", "frequency=145"}, 2, "CONFNODO: nome sconosciuto: frequency\n"},
        StatusCase{"MissingValue", {"--set", "port1.baud"}, 2,
                   "CONFNODO: manca il valore (NOME=VALORE): port1.baud\n" + UsageHint},
        StatusCase{"SetWithoutAssignments", {"--set"}, 2, "CONFNODO: --set senza NOME=VALORE\n" + UsageHint},
        StatusCase{"UnknownOption", {"--shwo"}, 2, "CONFNODO: opzione sconosciuta: --shwo\n" + UsageHint},
        StatusCase{"TwoModes", {"--show", "--apply", "x"}, 2,
                   "CONFNODO: una sola tra --show, --get, --check e --set o --apply (che vanno insieme)\n" + UsageHint},
        StatusCase{"DryRunAlone", {"--dry-run"}, 2, "CONFNODO: --dry-run va con --set o --apply\n" + UsageHint},
        StatusCase{"StrayArgument", {"--check", "VRKNODE1.IMG"}, 2,
                   "CONFNODO: argomento inatteso: VRKNODE1.IMG\n" + UsageHint},
        StatusCase{"ImageWithoutName", {"--show", "--image"}, 2,
                   "CONFNODO: --image senza il nome dell'immagine\n" + UsageHint},
        StatusCase{"MissingImage", {"--show", "--image", "NODO2.IMG"}, 66, "CONFNODO: Non trovato file NODO2.IMG\n"},
        // A name that ends with a slash is a directory's, for the readers and the writers
        // alike: the image's name with one is refused as the system would (a store used
        // to go ahead on the file and fail only at its end).
        StatusCase{"ImageNameWithASlashToShow", {"--show", "--image", "VRKNODE1.IMG/"}, 66,
                   "CONFNODO: Il file VRKNODE1.IMG/ non si pu\xC3\xB2 aprire: non \xC3\xA8 una directory\n"},
        StatusCase{"ImageNameWithASlashToSet", {"--set", "alias=MILANO", "--image", "VRKNODE1.IMG/"}, 66,
                   "CONFNODO: Il file VRKNODE1.IMG/ non si pu\xC3\xB2 aprire: non \xC3\xA8 una directory\n"},
        StatusCase{"MissingApplyFile", {"--apply", "none.conf"}, 74,
                   "CONFNODO: none.conf: file o directory inesistente\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineE2E, ALineOfTheFileIsNamedByItsNumber) {
  Bytes image = MakeImage();
  faultkit::WriteText(dir_ / "node.conf", "# node\nalias = MILANO\nport1.baud = 9.600\nbogus line\nkiss = SI\n");
  Outcome o = Run({"--apply", "node.conf"});
  // The file mixes a refused value, which alone would give 1, with a line without an equals sign
  // and an unknown name, which give 2. The higher status wins, and the summary that nothing was
  // written is then left out.
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "CONFNODO: node.conf:3: port1.baud = 9.600: non \xC3\xA8 un numero\n"
                   "CONFNODO: node.conf:4: manca il valore (NOME=VALORE): bogus line\n"
                   "CONFNODO: node.conf:5: nome sconosciuto: kiss; forse port1.kiss, port2.kiss, port3.kiss o port4.kiss?\n" +
                       UsageHint);  // the usage for line 4
  ExpectUntouched(image);
}

// Far more refusals than one write of standard error holds: every line comes out
// whole and in order, the summary last; a line taken between them adds nothing.
TEST_F(CommandLineE2E, ManyRefusedLinesAreAllReportedInOrder) {
  Bytes image = MakeImage();
  std::string text, expected;
  for (int n = 1; n <= 5000; ++n) {
    if (n % 3 == 0) {
      text += "port1.kiss = NO\n";
      if (n > 3) expected += "CONFNODO: node.conf:" + std::to_string(n) + ": port1.kiss: nome gi\xC3\xA0 dato alla riga 3\n";
      continue;
    }
    text += "key1 = x\n";
    expected += "CONFNODO: node.conf:" + std::to_string(n) +
                (n == 1 ? ": key1 = x: il carattere \"x\" non \xC3\xA8 ammesso in questo campo\n"
                        : ": key1: nome gi\xC3\xA0 dato alla riga 1\n");
  }
  expected += "CONFNODO: nulla \xC3\xA8 stato scritto\n";
  faultkit::WriteText(dir_ / "node.conf", text);
  Outcome o = Run({"--apply", "node.conf"});
  // A repeated name is treated as a refused value, not as a wrong command line, which would be 2.
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, expected);
  EXPECT_EQ(o.out, "");
  ExpectUntouched(image);
}

TEST_F(CommandLineE2E, AShortImageIsLeftAlone) {
  // At 65000 bytes the file ends before the configuration is complete. The program must notice
  // this before it writes, because storing an alias could otherwise extend or damage a file that
  // is no image.
  Bytes image = MakeImage("--size 65000");
  Outcome o = Run({"--set", "alias=MILANO"});
  EXPECT_EQ(o.status, 65);
  EXPECT_EQ(o.err, "CONFNODO: Il file VRKNODE1.IMG \xC3\xA8 troppo corto: non contiene la configurazione\n");
  ExpectUntouched(image);
}

TEST_F(CommandLineE2E, AReadOnlyImageIsShownButNotChanged) {
  Bytes image = MakeImage();
  // Root writes any file: it runs the program as nobody.
  std::string runner;
  // Permission bits do not stop root, so the refusal could not be seen. Without setpriv the test
  // is skipped, since running it as root would fail for a reason that has nothing to do with the
  // program.
  if (faultkit::IsRoot()) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no way to run as another user here";
    runner = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  // Another user may enter and list the directory but create nothing in it. This and the next line
  // matter when the program runs as nobody; otherwise the caller owns both, keeps a writable
  // directory and has just read access to the image.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(Image(), fs::perms::owner_read | fs::perms::others_read);
  faultkit::Outcome shown = faultkit::RunScript(dir_, "LANG=C.UTF-8 exec " + runner + faultkit::Bin("confnodo") + " --show");
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, GeneratedShown);
  faultkit::Outcome set =
      faultkit::RunScript(dir_, "LANG=C.UTF-8 exec " + runner + faultkit::Bin("confnodo") + " --set alias=MILANO");
  // A new file renamed over the image would need permission on the directory alone, and an
  // ordinary caller has it here. The status must therefore come from opening the image for
  // writing, so that a read-only file is respected whichever way a store is made.
  EXPECT_EQ(set.status, 66);
  EXPECT_EQ(set.err, "CONFNODO: Il file VRKNODE1.IMG non si pu\xC3\xB2 aprire: permesso negato\n");
  ExpectUntouched(image);
}

// The lock keeps other writers out, never a reader: --show goes on while the image is held.
TEST_F(CommandLineE2E, ALockedImageIsRefusedByEveryModeThatWrites) {
  Bytes image = MakeImage();
  // Taken before the lock, so the output under the lock can be compared with that of a free image.
  const std::string shown = Run({"--show"}).out;
  // The lock a running CONFNODO holds on the image.
  int fd = open(Image().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes the test fail at once, not hang, if something else holds the image. The lock
  // belongs to this open of the file, so a program that opens the image itself conflicts with it,
  // and the close-on-exec flag keeps the programs started below from inheriting it.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  Outcome show = Run({"--show"});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.out, shown);
  Outcome check = Run({"--check"});  // a reader too: it neither waits nor is refused
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "");
  const std::string locked =
      "CONFNODO: Il file VRKNODE1.IMG \xC3\xA8 gi\xC3\xA0 in modifica in un'altra sessione: nulla \xC3\xA8 stato fatto\n";
  // A dry run is refused too, although it writes nothing: it reports what a store would do, and
  // that may change while another session is editing.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--set", "alias=MILANO"}, {"--set", "alias=MILANO", "--dry-run"}}) {
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 75) << args[0];
    EXPECT_EQ(o.err, locked);
    EXPECT_EQ(o.out, "");
  }
  // Closing the descriptor releases the lock. The image is compared first, and then the same
  // assignment goes through, which shows that the lock was the one reason for the refusals.
  close(fd);
  ExpectUntouched(image);
  Outcome free = Run({"--set", "alias=MILANO"});
  EXPECT_EQ(free.status, 0) << free.err;
}

TEST_F(CommandLineE2E, HelpAndVersionAmongOtherOptions) {
  Outcome help = Run({"--show", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // The help is searched for fragments, not compared whole, so its wording and layout may change
  // as long as the options, the default image, the port settings and the statuses stay described.
  for (const char* part : {"--show", "--set NAME=VALUE", "--apply FILE|-", "--dry-run", "--check", "--image FILE", "VRKNODE1.IMG",
                           "portN.clock", "75  another session holds the image"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  // No image is made in this test, and X.IMG does not exist either. Status 0 shows that --help and
  // --version are answered without opening one, whatever other options stand beside them.
  Outcome version = Run({"--image", "X.IMG", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "CONFNODO (KOBRAX node tools) " KOBRAX_VERSION "\n");
}

// --- What each area holds ----------------------------------------------------------

// The largest (or smallest) value an area holds is stored exactly; one beyond it is
// refused, by --set and by --apply, and nothing is written.
struct HeldCase {
  // Becomes the last part of the test's name, so it has to be unique in the list and made of
  // letters and digits.
  const char* name;
  std::string setting;
  std::string held;      // taken
  std::string shown;     // the value as stored, as the report shows it
  std::size_t at;        // the area's place in the image
  std::size_t bytes;     // its width
  std::int64_t stored;   // what it then holds (little-endian, two's complement)
  std::string beyond;    // refused
  std::string holds;     // what the refusal says the area holds
};

// GoogleTest finds this overload through the type's namespace and prints the case by name; without
// it a failure would show the raw bytes of the structure.
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldValues : public CommandLineE2E, public ::testing::WithParamInterface<HeldCase> {};

// The cases use the port numbers of the settings, 1 to 4, while the layout header counts from 0.
// PortAt(2) + 5 is thus the clock byte of port2.
constexpr std::size_t PortAt(int port) { return sampleimage::PortAt(port - 1); }  // port 1 to 4
using sampleimage::CpuClockAt;
using sampleimage::KeyDigitsAt;
using sampleimage::MaxFrameAt;

// The order is refusal, dry run, store. The first two must leave the generated image as it was, so
// that the store starts from known bytes and the expected image can be built from the same copy.
TEST_P(HeldValues, TheLastHeldValueIsStoredAndTheNextRefused) {
  const HeldCase& c = GetParam();
  Bytes image = MakeImage();
  faultkit::WriteText(dir_ / "node.conf", c.setting + " = " + c.beyond + "\n");
  for (const bool apply : {false, true}) {
    SCOPED_TRACE(apply ? "--apply" : "--set");
    Outcome refused = apply ? Run({"--apply", "node.conf"}) : Run({"--set", c.setting + "=" + c.beyond});
    EXPECT_EQ(refused.status, 1);
    // The two ways share one message; --apply adds the file and line in front, here always
    // node.conf:1, as the file has a single line.
    EXPECT_EQ(refused.err, std::string("CONFNODO: ") + (apply ? "node.conf:1: " : "") + c.setting + " = " + c.beyond +
                               ": pu\xC3\xB2 solo essere " + c.holds + "\nCONFNODO: nulla \xC3\xA8 stato scritto\n");
    EXPECT_EQ(refused.out, "");
    ExpectUntouched(image);
  }
  Outcome dry = Run({"--set", c.setting + "=" + c.held, "--dry-run"});
  EXPECT_EQ(dry.status, 3) << dry.err;  // something would change
  // A search from the end limited to position 0 tests whether the text begins with the name. Past
  // this point the arrow is known to follow that setting, and just the part after it is compared,
  // because the old value depends on the generated image.
  ASSERT_EQ(dry.out.rfind(c.setting + ": ", 0), 0u) << dry.out;
  EXPECT_EQ(dry.out.substr(dry.out.find(" -> ")), " -> " + c.shown + "\n");
  ExpectUntouched(image);

  Outcome set = Run({"--set", c.setting + "=" + c.held});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, dry.out);
  // The expected image is the original with the bytes of this one area replaced. Comparing all of
  // it also shows that a maximum value does not spill into the neighbouring area.
  Bytes expected = image;
  // The lowest byte goes first: 65535 in two bytes gives 0xFF at the area's offset and 0xFF after
  // it, 1 in one byte gives 0x01. The value is converted to unsigned before the shift so that
  // negative numbers would give their two's complement bytes.
  for (std::size_t i = 0; i < c.bytes; ++i)
    expected[c.at + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(c.stored) >> (8 * i));
  EXPECT_EQ(runprogram::ReadBytes(Image()), expected);
  // The newline in front ties the match to the start of a line, so the setting cannot be found as
  // the tail of a longer name.
  EXPECT_NE(Run({"--show"}).out.find("\n" + c.setting + " = " + c.shown + "\n"), std::string::npos);
}

// The 16-bit speed holds at most 65535 steps, 65535 * 1600 = 104856000. A speed of 104857599 still
// rounds down to that, while 104857600 is step 65536 and is refused. The clock's accepted value is
// 1 and not 255, because a separate check limits it to 0 or 1; the byte range answers for 256.
// Maximum frames lie in a table of their own, one byte for each port, so port 4 is at MaxFrameAt +
// 3.
INSTANTIATE_TEST_SUITE_P(
    Areas, HeldValues,
    ::testing::Values(
        HeldCase{"ClockByte", "port2.clock", "1", "1", PortAt(2) + 5, 1, 1, "256", "da 0 a 255"},
        HeldCase{"TxDelay", "port1.txdelay", "255", "255", PortAt(1) + 10, 1, 255, "256", "da 0 a 255"},
        HeldCase{"TxDecay", "port2.txdecay", "255", "255", PortAt(2) + 11, 1, 255, "999", "da 0 a 255"},
        HeldCase{"TxInfraDelay", "port3.txinfradelay", "255", "255", PortAt(3) + 12, 1, 255, "256", "da 0 a 255"},
        HeldCase{"TxRandomMin", "port4.txrandommin", "255", "255", PortAt(4) + 13, 1, 255, "-99", "da 0 a 255"},
        HeldCase{"TxRandomMax", "port1.txrandommax", "255", "255", PortAt(1) + 14, 1, 255, "256", "da 0 a 255"},
        HeldCase{"Frack", "port2.frack", "65535", "65535", PortAt(2) + 17, 2, 65535, "65536", "da 0 a 65535"},
        HeldCase{"FrackNegative", "port3.frack", "0", "0", PortAt(3) + 17, 2, 0, "-99999", "da 0 a 65535"},
        HeldCase{"WatchDog", "port3.watchdog", "65535", "65535", PortAt(3) + 19, 2, 65535, "65536", "da 0 a 65535"},
        HeldCase{"MaxFrame", "port4.maxframe", "255", "255", MaxFrameAt + 3, 1, 255, "256", "da 0 a 255"},
        HeldCase{"MaxFrameWholeField", "port1.maxframe", "255", "255", MaxFrameAt, 1, 255, "999999", "da 0 a 255"},
        // The speed keeps its steps of 1600: the last speed that rounds into the 16 bits.
        HeldCase{"CpuSpeedSteps", "cpu_speed", "104857599", "104856000", CpuClockAt, 2, 65535, "104857600",
                 "da 0 a 104856000"},
        HeldCase{"CpuSpeedNegative", "cpu_speed", "0", "0", CpuClockAt, 2, 0, "-999999999", "da 0 a 104856000"},
        // Digits beyond 32 bits are a number too large, not a text taken as 0.
        HeldCase{"CpuSpeedBeyond32Bits", "cpu_speed", "0", "0", CpuClockAt, 2, 0, "9999999999", "da 0 a 104856000"}),
    [](const auto& info) { return std::string(info.param.name); });

// The baud rate's 32 bits hold all the field can take, signs included; a key digit's
// field holds one digit.
TEST_F(CommandLineE2E, TheFieldsWithinTheirAreasTakeEverything) {
  Bytes image = MakeImage();
  Outcome o = Run({"--set", "port1.baud=-99999", "port2.baud=999999", "key5=9"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "key5: 5 -> 9\nport1.baud: 1200 -> -99999\nport2.baud: 9600 -> 999999\n");
  Bytes expected = image;
  for (std::size_t i = 0; i < 4; ++i) {
    // As 32-bit values, lowest byte first, -99999 becomes 61 79 FE FF and 999999 becomes 3F 42 0F
    // 00 in hexadecimal. Both are six characters long, the most the field accepts, with the sign
    // counted as one of them.
    expected[PortAt(1) + 6 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(-99999) >> (8 * i));
    expected[PortAt(2) + 6 + i] = static_cast<std::uint8_t>(999999u >> (8 * i));
  }
  // Each key digit has a byte of its own, so key5 is at index 4, and it holds the number 9 and not
  // the character for it.
  expected[KeyDigitsAt + 4] = 9;
  EXPECT_EQ(runprogram::ReadBytes(Image()), expected);
}

// --- --check ------------------------------------------------------------------------

// An image as the editor could store it passes, odd values within their fields
// included: a short call sign, negative baud rates, the clock at 1, KISS on port 4.
TEST_F(CommandLineE2E, CheckPassesAConfigurationTheEditorCouldStore) {
  Bytes image = MakeImage("--call AB --clock-port 2=1 --baud 3=-5 --baud 1=-99999 --baud 2=999999 --kiss-port 4");
  // The length byte is 3, so the characters beyond the third are not part of the value. Unlike a
  // store, which pads to six, an unpadded slot is accepted by --check without a finding.
  image[TransparentAt] = 3;  // " XY": a leading blank the field takes
  image[TransparentAt + 1] = ' ', image[TransparentAt + 2] = 'X', image[TransparentAt + 3] = 'Y';
  faultkit::WriteFile(Image(), image);
  // The time is fixed after the last change the test itself makes, so that --check, a reader, can
  // be held to leaving it alone.
  timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, Image().c_str(), times, 0);
  Outcome o = Run({"--check"});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  ExpectUntouched(image);
}

struct CheckCase {
  const char* name;
  // Offsets and the bytes to put there. A string made from a plain literal ends at its first zero
  // byte, so a pattern that contains zeros has to be built another way, as Le32 does.
  std::vector<std::pair<std::size_t, std::string>> bytes;  // written over the generated image
  std::string findings;                                    // all of standard output
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckFindings : public CommandLineE2E, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckFindings, OneLineForEachNamingTheSetting) {
  const CheckCase& c = GetParam();
  Bytes image = MakeImage();
  // The patches go over a generated image that is otherwise good, so the findings listed in a case
  // are the complete output and any extra line fails the test.
  for (const auto& [at, bytes] : c.bytes) std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(at));
  faultkit::WriteFile(Image(), image);
  timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, Image().c_str(), times, 0);
  for (const char* lang : {"C.UTF-8", "C"}) {  // UTF-8 whatever the locale, as --show
    SCOPED_TRACE(lang);
    Outcome o = Run({"--check", "--image", "VRKNODE1.IMG"}, lang);
    // Status 1 means findings, and they go to standard output because they are the result asked
    // for; standard error stays empty as long as the image could be read.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.findings);
    EXPECT_EQ(o.err, "");
  }
  ExpectUntouched(image);
}

// Appends byte by byte, so zeros are kept: 1000000 gives 40 42 0F 00 and -100000 gives 60 79 FE FF
// in hexadecimal. The conversion to unsigned makes the shifts well defined for negative rates.
std::string Le32(std::int32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
  return s;
}

// The same sentences as those of a refused --set, without prefix or line end, because a finding
// puts the setting and its value in front of them.
const std::string KissOnlyOn3Or4 = "Le porte in KISS possono essere solo la 3 o la 4";
const std::string ClockZeroOrOne = "Il divisore esterno pu\xC3\xB2 solo essere 0 o 1 in questa versione-";

// Checks across ports come before the single values: a 10 in key1 is told last, although --show
// prints the keys before the ports. Field widths count the sign, so -100000 is seven characters
// and too long where -99999 would pass. Flag bytes of 5 and 128 are both shown as SI, with the raw
// number in the finding. Transparent calls without a KISS port, which --set refuses, give no
// finding here. Some literals are split because an A or B after an escape would be read as more
// hex digits.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CheckFindings,
    ::testing::Values(
        CheckCase{"KissOnPortOne", {{PortAt(1) + 16, "\x01"}}, "port1.kiss = SI: " + KissOnlyOn3Or4 + "\n"},
        CheckCase{"ClockNotZeroOrOne", {{PortAt(3) + 5, "\x02"}}, "port3.clock = 2: " + ClockZeroOrOne + "\n"},
        CheckCase{"TwoKissPortsNamedBoth", {{PortAt(3) + 16, "\x01"}, {PortAt(4) + 16, "\x01"}},
                  "port3.kiss = SI, port4.kiss = SI: Non si pu\xC3\xB2 configurare in KISS pi\xC3\xB9 di una porta\n"},
        CheckCase{"TheGridsChecksInItsOrderBeforeTheValues",
                  {{PortAt(2) + 16, "\x01"}, {PortAt(2) + 5, "\x07"}, {PortAt(1) + 16, "\x01"}, {KeyDigitsAt, "\x0A"}},
                  "port1.kiss = SI: " + KissOnlyOn3Or4 + "\nport2.kiss = SI: " + KissOnlyOn3Or4 +
                      "\nport2.clock = 7: " + ClockZeroOrOne +
                      "\nport1.kiss = SI, port2.kiss = SI: Non si pu\xC3\xB2 configurare in KISS pi\xC3\xB9 di una porta"
                      "\nkey1 = 10: \xC3\xA8 pi\xC3\xB9 lungo di 1 carattere\n"},
        CheckCase{"KeyDigitBeyondItsField", {{KeyDigitsAt + 4, "\xFF"}}, "key5 = 255: \xC3\xA8 pi\xC3\xB9 lungo di 1 carattere\n"},
        CheckCase{"BaudBeyondItsField", {{PortAt(2) + 6, Le32(1000000)}, {PortAt(4) + 6, Le32(-100000)}},
                  "port2.baud = 1000000: \xC3\xA8 pi\xC3\xB9 lungo di 6 caratteri\n"
                  "port4.baud = -100000: \xC3\xA8 pi\xC3\xB9 lungo di 6 caratteri\n"},
        CheckCase{"FlagBytesNeitherZeroNorOne", {{PortAt(4) + 15, "\x05"}, {PortAt(3) + 16, "\x80"}},
                  "port3.kiss = SI: il byte nell'immagine vale 128, non 0 o 1\n"
                  "port4.ignoredcd = SI: il byte nell'immagine vale 5, non 0 o 1\n"},
        CheckCase{"LowerCaseLetters", {{CallSignAt, "\x06ik0kbx"}},
                  "call = ik0kbx: il campo lo scriverebbe come \"IK0KBX\"\n"},
        CheckCase{"CallSignWithABlankInside", {{CallSignAt, "\x06IK0 KB"}},
                  "call = IK0 KB: il campo lo scriverebbe come \"IK0\"\n"},
        CheckCase{"ACharacterNoFieldTakes", {{AliasAt, "\x03K|X"}, {TransparentAt + 7, "\x03" "A\x1B" "B"}},
                  "alias = K|X: il carattere \"|\" non \xC3\xA8 ammesso in questo campo\n"
                  "transparent2 = \"A\\x1BB\": il carattere di codice 27 non \xC3\xA8 ammesso in questo campo\n"},
        CheckCase{"ACodeBelow32NoKeyTypes", {{CallSignAt, "\x03" "A\x01" "B"}, {TransparentAt, "\x01\x1F"}},
                  "call = \"A\\x01B\": il carattere di codice 1 non \xC3\xA8 ammesso in questo campo\n"
                  "transparent1 = \"\\x1F\": il carattere di codice 31 non \xC3\xA8 ammesso in questo campo\n"},
        CheckCase{"LengthBytesBeyondTheFields",
                  {{CallSignAt, "\x0AIK0KBX   "}, {AliasAt, "\x07KOBRAXZ"}, {TransparentAt + 21, "\x07IR3ABC"}},
                  "call = IK0KBX: la lunghezza nell'immagine \xC3\xA8 10, pi\xC3\xB9 di 9\n"
                  "alias = KOBRAXZ: la lunghezza nell'immagine \xC3\xA8 7, pi\xC3\xB9 di 6\n"
                  "transparent4 = IR3ABC: la lunghezza nell'immagine \xC3\xA8 7, pi\xC3\xB9 di 6\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of random bytes holds no configuration the editor could store: it is told,
// one finding a line, each beginning with a setting's name as --show names it.
TEST_F(CommandLineE2E, CheckFailsAFileOfRandomBytes) {
  const std::string names = GeneratedShown;
  // The standard fixes the sequence mt19937 yields for a seed, so these three files are the same
  // on every platform and a failure can be repeated. One byte is taken from each number.
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Bytes image(65536);
    for (auto& b : image) b = static_cast<std::uint8_t>(random());
    faultkit::WriteFile(Image(), image);
    Outcome o = Run({"--check"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "");
    ASSERT_FALSE(o.out.empty());
    // Both this assertion and the one before it guard the loop: back() needs a text that is not
    // empty, and without a final newline the search would return npos, whose + 1 wraps to 0, and
    // the loop would start again from the beginning without end.
    ASSERT_EQ(o.out.back(), '\n');
    std::size_t lines = 0;
    for (std::size_t at = 0; at < o.out.size(); at = o.out.find('\n', at) + 1, ++lines) {
      const std::string line = o.out.substr(at, o.out.find('\n', at) - at);
      // A finding about two ports names both settings before its message; cutting at the first
      // equals sign takes the first name.
      const std::string name = line.substr(0, line.find(" ="));
      // The newline in front and the equals sign behind make this a match of the whole name, so a
      // shortened or invented name in a finding is caught.
      EXPECT_NE(names.find("\n" + name + " ="), std::string::npos) << line;
    }
    // A six-character field can show -99999 to 999999, that is 1099999 of the 2^32 possible
    // values, about one in 3900. Random bytes practically never give a rate that fits, and with
    // fixed seeds the outcome does not vary.
    EXPECT_GE(lines, 4u) << o.out;  // at least the four baud rates beyond their fields
    EXPECT_EQ(runprogram::ReadBytes(Image()), image);
  }
}

TEST_F(CommandLineE2E, CheckOfAShortImageOrNoneSaysSo) {
  MakeImage("--size 65000");
  Outcome o = Run({"--check"});
  // An image that cannot be checked has a status of its own, and its message goes to standard
  // error, so a script can tell it from an image with findings, which gives 1.
  EXPECT_EQ(o.status, 65);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "CONFNODO: Il file VRKNODE1.IMG \xC3\xA8 troppo corto: non contiene la configurazione\n");
  Outcome none = Run({"--check", "--image", "NONE.IMG"});
  EXPECT_EQ(none.status, 66);
  EXPECT_EQ(none.err, "CONFNODO: Non trovato file NONE.IMG\n");
  Outcome both = Run({"--check", "--show"});
  EXPECT_EQ(both.status, 2);
}

// --- --image ------------------------------------------------------------------------

TEST_F(CommandLineE2E, ImageNamesTheFileForEveryMode) {
  fs::create_directory(dir_ / "nodes");
  Bytes a = MakeImage("--call IR3A", dir_ / "nodes" / "A.IMG");
  MakeImage("--call IR3B", dir_ / "nodes" / "B.IMG");
  // The option is given before the mode, after it, and joined with an equals sign, and all three
  // forms must reach the named file. Image A is compared at the end to show that a store to B did
  // not touch its neighbour.
  Outcome set = Run({"--image", "nodes/B.IMG", "--set", "port3.kiss=SI"});
  EXPECT_EQ(set.status, 0) << set.err;
  Outcome showA = Run({"--show", "--image=nodes/A.IMG"});
  Outcome showB = Run({"--image", "nodes/B.IMG", "--show"});
  EXPECT_NE(showA.out.find("call = IR3A\n"), std::string::npos);
  EXPECT_NE(showB.out.find("call = IR3B\n"), std::string::npos);
  EXPECT_NE(showA.out.find("port3.kiss = NO\n"), std::string::npos);
  EXPECT_NE(showB.out.find("port3.kiss = SI\n"), std::string::npos);
  ExpectUntouched(a, dir_ / "nodes" / "A.IMG");
  // The default image was never made in this test. Its absence shows that no run fell back to the
  // default name or created it.
  EXPECT_FALSE(fs::exists(Image()));
}

}  // namespace

namespace {

// The editor on the image --image names; its help pages and dumps stay in the
// current directory.
TEST(CommandLineEditor, ImageOptionOpensTheEditorOnThatFile) {
  faultkit::ConfnodoRun run;
  fs::create_directory(run.node / "nodes");
  const fs::path image = run.node / "nodes" / "A.IMG";
  ASSERT_EQ(faultkit::Shell(faultkit::Bin("kobrax-mkimage") + " '" + image.string() + "' --call IR3ABC >/dev/null"), 0);
  ASSERT_TRUE(run.Start("", "--image nodes/A.IMG"));
  ASSERT_TRUE(run.pane.WaitFor("IR3ABC")) << run.pane.Screen();
  // Writes a dump of the screen while the editor works on an image in another directory, which
  // sets up the check further down of where that file goes. The message shows the name in
  // capitals; the file itself is Schermo.001.
  ASSERT_TRUE(run.pane.PressFor("C-q", "Questa videata si trova sul file SCHERMO.001")) << run.pane.Screen();
  // The box must have gone before the call sign is typed, or the keys would be taken by the box
  // and not by the field.
  ASSERT_TRUE(run.pane.Press("Escape", [&] { return !run.pane.Shows("Questa videata"); })) << run.pane.Screen();
  run.pane.Keys("-l iw9zzz");
  ASSERT_TRUE(run.pane.PressFor("Enter", "IW9ZZZ")) << run.pane.Screen();
  ASSERT_TRUE(run.AnswerTheQuestion("F2"));
  EXPECT_EQ(run.Status(), 0);
  run.ExpectTerminalRestored();

  faultkit::Bytes stored = faultkit::ReadFile(image);
  // Makes sure the file reaches past the call sign before iterators to that range are formed. The
  // expected text is the length byte 6 and the six characters, stored in capitals although typed
  // in lower case.
  ASSERT_GT(stored.size(), CallSignAt + 7);
  EXPECT_EQ(std::string(stored.begin() + CallSignAt, stored.begin() + CallSignAt + 7), "\x06IW9ZZZ");
  // The dump belongs to the directory the program was started in, not to the one that holds the
  // image, so both places are checked. The default image must not have been created in passing
  // either.
  EXPECT_TRUE(fs::exists(run.node / "Schermo.001"));
  EXPECT_FALSE(fs::exists(run.node / "nodes" / "Schermo.001"));
  EXPECT_FALSE(fs::exists(run.Image())) << "VRKNODE1.IMG was created";
}

// While the editor has the image open, no mode touches it; once it has ended they do.
// A nightly backup of the configuration runs while a sysop is in the editor; a write waits.
TEST(CommandLineEditor, AnImageOpenInTheEditorIsShownButNotWritten) {
  faultkit::ConfnodoRun run;
  faultkit::Bytes image = run.MakeImage();
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.pane.WaitFor("Call")) << run.pane.Screen();
  Outcome show = runprogram::RunProgram("confnodo", run.node, {"--show"});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("alias = KOBRAX\n"), std::string::npos) << show.out;
  // The editor holds its lock from opening the image to its end, not just while it stores, so this
  // is refused although nothing has been changed on the screen yet.
  Outcome set = runprogram::RunProgram("confnodo", run.node, {"--set", "alias=MILANO"});
  EXPECT_EQ(set.status, 75);
  EXPECT_EQ(set.out, "");
  EXPECT_NE(set.err.find("in modifica in un'altra sessione"), std::string::npos) << set.err;
  EXPECT_EQ(faultkit::ReadFile(run.Image()), image);
  ASSERT_TRUE(run.pane.PressFor("F7", "Porta 1")) << run.pane.Screen();
  // The test goes on when the editor has ended, and with it the lock. The same assignment then
  // succeeds on an image that still holds KOBRAX, which shows that the editor left without
  // storing.
  ASSERT_TRUE(run.EndWith("F1"));
  Outcome after = runprogram::RunProgram("confnodo", run.node, {"--set", "alias=MILANO"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, "alias: KOBRAX -> MILANO\n");
}

// A missing image is named as given, in the box; its control bytes by the rule of
// every name shown (\xHH), as on standard error (the box used to show them as code
// page 437 pictures).
TEST(CommandLineEditor, AMissingImageIsNamedAsGiven) {
  struct Case {
    std::string args, shown;
  };
  // The shell's printf turns \033 and \007 into the bytes 27 and 7, and the quotes keep the result
  // one argument. Sent raw to a terminal that sequence would set its title; the box must print it
  // as \x1B and \x07 instead.
  for (const Case& c : {Case{"--image nodes/NONE.IMG", "Non trovato file nodes/NONE.IMG"},
                        Case{"--image \"$(printf 'x\\033]2;PWNED\\007')\"", "Non trovato file x\\x1B]2;PWNED\\x07"}}) {
    SCOPED_TRACE(c.args);
    faultkit::ConfnodoRun run;
    ASSERT_TRUE(run.Start("", c.args));
    ASSERT_TRUE(run.pane.WaitFor(c.shown)) << run.pane.Screen();
    ASSERT_TRUE(run.EndWith("Enter"));
    // The editor has told the user in its box and been dismissed, so it ends with 0, where --show
    // or --check on a missing image gives 66.
    EXPECT_EQ(run.Status(), 0);
  }
}

// A path longer than the box's line keeps its end, and the box keeps its shape.
TEST(CommandLineEditor, ALongImageNameKeepsItsEndInTheBox) {
  faultkit::ConfnodoRun run;
  // 90 letters and the 9 characters of /NONE.IMG make 99, more than the 78 columns between the
  // borders of the box.
  const std::string path = std::string(90, 'd') + "/NONE.IMG";
  ASSERT_TRUE(run.Start("", "--image " + path));
  ASSERT_TRUE(run.pane.WaitFor("Rinuncia")) << run.pane.Screen();
  // The fixed words and the three dots take 20 columns, which leaves 58 for the end of the path:
  // 49 of the letters and the whole file name. The end is kept because it tells which file is
  // missing.
  const std::string message = "Non trovato file ..." + path.substr(path.size() - 58);
  ASSERT_EQ(message.size(), 78u);
  // One copy of the screen serves both comparisons, so the two rows come from the same drawing of
  // the box.
  const std::string screen = run.pane.Screen();
  EXPECT_NE(screen.find("\xE2\x95\x91" + message + "\xE2\x95\x91\n"), std::string::npos) << screen;
  // The second row must be as wide as the message: 22 blanks, 31 characters of text and 25 blanks
  // are 78 again. A message that was too long would push the right border out of line with this
  // one.
  EXPECT_NE(screen.find("\xE2\x95\x91" + std::string(22, ' ') + "<Esc> = Rinuncia all'operazione" + std::string(25, ' ') +
                        "\xE2\x95\x91\n"),
            std::string::npos)
      << screen;
  ASSERT_TRUE(run.EndWith("Enter"));
  EXPECT_EQ(run.Status(), 0);
}

}  // namespace
