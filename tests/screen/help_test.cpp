// Help pages from small files in a scratch hlp/ directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "forms/keyscript.h"
#include "scratchdir.h"
#include "screen/help.h"
#include "screen/helppage.h"

namespace {

// Character and attribute runs of a row, from a starting column.
struct Run {
  std::string text;
  std::uint8_t attribute;
};

// Compares character and attribute cell by cell, with the column running on from one run to the
// next. Rows and columns count from 1. A last run of blanks in another attribute pins down where
// the text before it ends.
void ExpectRuns(int row, int column, const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    for (char ch : run.text) {
      // The cast matters for frame bytes such as \xBA, which are negative where char is signed.
      EXPECT_EQ(headless::CharAt(column, row), static_cast<std::uint8_t>(ch)) << "row " << row << " column " << column;
      EXPECT_EQ(headless::AttrAt(column, row), run.attribute) << "row " << row << " column " << column;
      ++column;
    }
  }
}

constexpr std::uint8_t Plain = 0x17;  // 7 on blue
// Cells the page never wrote keep this attribute, while written text, its leading blank included,
// has Plain. A blank can therefore be told apart as text or as untouched background.
constexpr std::uint8_t Blank = 0x1E;  // the cleared inside: yellow on blue

class HelpTest : public ScriptedUiTest {
 protected:
  // The scratch directory is a member and so exists before SetUp runs; hlp is made relative to the
  // current directory.
  void SetUp() override {
    ScriptedUiTest::SetUp();
    std::filesystem::create_directory("hlp");
  }

  // Shows the page of the topic; check runs while the page waits for its key.
  void Show(std::string_view topic, std::function<void()> check) {
    HelpTopic = topic;
    // Queued before ShowHelp, which does not return until a key closes the page. The check runs
    // during that wait and then types the key itself; without it the page would have nothing to
    // close it. Checks may capture the test's locals by reference, as they run before Show
    // returns.
    Then([check] {
      check();
      TypeKeys(" ");
    });
    ShowHelp();
  }

  ScratchDirectory scratch_;
};

TEST_F(HelpTest, ColourEscapes) {
  // A # followed by digits sets the foreground; without digits it goes back to 7. The escape
  // itself takes no cell. Line n of the file appears on row n + 2, after one leading blank.
  WriteFile("hlp/COLORI",
            "Premere #14F2# per aggiornare\r\n"
            "#4rosso\r\n"
            "dopo\r\n"
            "a##b\r\n"
            "#x#y\r\n"
            "A#12\r\n"
            "#300lampeggia\r\n"
            "#99999999999z#w\r\n"
            "#2147483647m\r\n"
            "#2147483648n\r\n"
            "#0nero\r\n"
            "#15bianco#fine\r\n");
  Show("COLORI", [] {
    ExpectRuns(3, 1, {{"\xBA", 0x17}, {" Premere ", Plain}, {"F2", 0x1E}, {" per aggiornare", Plain}, {"   ", Blank}});
    ExpectRuns(4, 2, {{" ", Plain}, {"rosso", 0x14}, {" ", Blank}});
    // The red of the line before does not carry over: each line starts in colour 7.
    ExpectRuns(5, 2, {{" dopo", Plain}});
    ExpectRuns(6, 2, {{" ab", Plain}, {" ", Blank}});
    ExpectRuns(7, 2, {{" xy", Plain}, {" ", Blank}});
    // The last character of a line is text even when it is a digit, so #12 at the end sets colour
    // 1 and shows the 2.
    ExpectRuns(8, 2, {{" A", Plain}, {"2", 0x11}, {" ", Blank}});
    // 300 mod 256 is 44, or 0x2C: low bits 12, and above 15 so it blinks. On blue that is 0x80 +
    // 0x10 + 0x0C = 0x9C.
    ExpectRuns(9, 2, {{" ", Plain}, {"lampeggia", 0x9C}});
    ExpectRuns(10, 2, {{" zw", Plain}});
    // 2147483647 is the largest number taken; modulo 256 it is 255, bright white and blinking. One
    // more counts as no number and gives 7 on the next row.
    ExpectRuns(11, 2, {{" ", Plain}, {"m", 0x9F}});
    ExpectRuns(12, 2, {{" n", Plain}});
    ExpectRuns(13, 2, {{" ", Plain}, {"nero", 0x10}});
    ExpectRuns(14, 2, {{" ", Plain}, {"bianco", 0x1F}, {"fine", Plain}});
    // The title in the top line, the topic in the bottom line.
    ExpectRuns(1, 27, {{"\xB5", 0x17}, {"*** Schermo di aiuto ***", 0x0F}, {"\xC6", 0x17}});
    ExpectRuns(23, 35, {{"\xB5", 0x17}, {"\"COLORI\"", 0x07}, {"\xC6", 0x17}});
    // The separator under the title stays.
    EXPECT_EQ(headless::Row(2).substr(0, 2), "\xC7\xC4");
    EXPECT_NE(headless::Row(24).find("Premere un tasto per continuare"), std::string::npos);
  });
}

TEST_F(HelpTest, LongLineContinuesOnTheNextRow) {
  std::string line;
  for (int i = 0; i < 10; ++i) line += "0123456789";
  WriteFile("hlp/LUNGA", line + "\r\nnext\r\n");
  Show("LUNGA", [&] {
    // A row holds 78 characters inside the frame: the leading blank and 77 of the line. The other
    // 23 go on at the first inner column, as only the start of a line gets a blank.
    EXPECT_EQ(headless::Row(3).substr(1, 78), " " + line.substr(0, 77));
    EXPECT_EQ(headless::Row(4).substr(1, 24), line.substr(77) + " ");
    EXPECT_EQ(headless::Row(5).substr(1, 6), " next ");
  });
}

TEST_F(HelpTest, LineCutAfter255Characters) {
  // The 45 characters past the limit are dropped, not carried into a new line, and the last line
  // is shown though it has no line end.
  WriteFile("hlp/TAGLIO", std::string(300, 'x') + "\r\nnext");
  Show("TAGLIO", [] {
    int xs = 0;
    for (int r = 3; r <= 6; ++r)
      for (char ch : headless::Row(r)) xs += ch == 'x';
    EXPECT_EQ(xs, 255);
    // A blank and 255 characters fill three rows of 78 and 22 of the fourth.
    EXPECT_EQ(headless::Row(6).substr(1, 23), std::string(22, 'x') + " ");
    EXPECT_EQ(headless::Row(7).substr(1, 5), " next");
  });
}

TEST_F(HelpTest, TwentyOneLinesShownAndTheLastScrollsThePage) {
  std::string file;
  // Numbering from 101 keeps the labels equally long, so none is the beginning of another and a
  // search for L122 can't match by accident.
  for (int i = 1; i <= 30; ++i) file += "L" + std::to_string(100 + i) + "\r\n";
  WriteFile("hlp/TRENTA", file);
  Show("TRENTA", [] {
    // Line 21 went onto the bottom frame row, and the new line after it scrolled the
    // window (rows 2 to 23) up by one.
    // The frame columns are outside the window: row 2 keeps its left tee.
    // Line 21 was written over the bottom frame line, whose rest came up with it.
    for (int i = 1; i <= 21; ++i)
      EXPECT_EQ(headless::Row(1 + i).substr(0, 7), (i == 1 ? "\xC7" : "\xBA") + std::string(" L") +
                                                       std::to_string(100 + i) + (i == 21 ? "\xCD" : " "))
          << "line " << i;
    // The row scrolled in is blank between the corners, which lie in columns 1 and 80 and so stay.
    EXPECT_EQ(headless::Row(23), "\xC8" + std::string(78, ' ') + "\xBC");
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(headless::Row(r).find("L122"), std::string::npos);
  });
}

TEST_F(HelpTest, TwentyLinesFitBetweenTheFrameLines) {
  std::string file;
  for (int i = 1; i <= 20; ++i) file += "R" + std::to_string(100 + i) + "\r\n";
  WriteFile("hlp/VENTI", file);
  Show("VENTI", [] {
    // Twenty lines take rows 3 to 22. The new line after the last one only reaches row 23, so
    // nothing scrolls and both frame lines are whole.
    EXPECT_EQ(headless::Row(2).substr(0, 3), "\xC7\xC4\xC4");
    EXPECT_EQ(headless::Row(3).substr(1, 5), " R101");
    EXPECT_EQ(headless::Row(22).substr(1, 5), " R120");
    EXPECT_EQ(headless::Row(23).substr(0, 2), "\xC8\xCD");
  });
}

TEST_F(HelpTest, LineEndsAndCtrlZ) {
  // The literal is split after \x1A because the f would otherwise be read as another hex digit. A
  // lone CR ends a line just as CR LF does, and Ctrl+Z ends the text in the middle of its line.
  WriteFile("hlp/FINE", "a\rb\r\nc\nd\r\n\r\ne\x1A" "f\r\ng\r\n");
  Show("FINE", [] {
    EXPECT_EQ(headless::Row(3).substr(1, 3), " a ");
    EXPECT_EQ(headless::Row(4).substr(1, 3), " b ");
    EXPECT_EQ(headless::Row(5).substr(1, 5), " c\nd ");  // a line feed alone is a character
    EXPECT_EQ(headless::Row(6).substr(1, 3), "   ");
    EXPECT_EQ(headless::Row(7).substr(1, 3), " e ");
    for (int r = 3; r <= 22; ++r) {
      EXPECT_EQ(headless::Row(r).find('f'), std::string::npos) << "row " << r;
      EXPECT_EQ(headless::Row(r).find('g'), std::string::npos) << "row " << r;
    }
  });
}

struct NoHelpCase {
  // Becomes the test's name, where GoogleTest takes only letters, digits and underscores; topics
  // such as ".." could not serve.
  const char* name;
  std::string topic;
};

// Cases print by name (the default would print the struct's raw bytes, padding too).
void PrintTo(const NoHelpCase& c, std::ostream* os) { *os << c.name; }

class NoHelpTest : public HelpTest, public ::testing::WithParamInterface<NoHelpCase> {};

TEST_P(NoHelpTest, PageWithTheTopicInParentheses) {
  // Files that a topic must not reach: one outside hlp/, one in a directory below it.
  WriteFile("secret", "segreto\r\n");
  // Both files really exist, so a page without their text shows that the topic was refused and not
  // just that nothing was found.
  WriteFile("hlp/sub/x", "segreto\r\n");
  std::filesystem::create_directory("hlp/dir");
  const std::string topic = GetParam().topic;
  Show(topic, [&] {
    const std::string title = "*** Aiuto non disponibile ***";
    // This page has its title inside the frame, on row 2, and its text keeps the yellow of the
    // cleared inside instead of Plain.
    ExpectRuns(2, 25, {{title, 0x1E}});
    ExpectRuns(3, 1, {{"\xBA", 0x17}, {"(\"" + topic + "\")", 0x1E}, {" ", Blank}});
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(headless::Row(r).find("segreto"), std::string::npos);
    EXPECT_EQ(headless::Row(1).find("Schermo di aiuto"), std::string::npos);
  });
}

INSTANTIATE_TEST_SUITE_P(Topics, NoHelpTest,
                         ::testing::Values(NoHelpCase{"Empty", ""}, NoHelpCase{"Missing", "CALL"},
                                           NoHelpCase{"ParentDirectory", ".."}, NoHelpCase{"OwnDirectory", "."},
                                           NoHelpCase{"Outside", "../secret"}, NoHelpCase{"Below", "sub/x"},
                                           NoHelpCase{"Directory", "dir"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelpTest, ScreenCursorAndTopicAsBefore) {
  WriteFile("hlp/CALL", "Il nominativo\r\n");
  // Fills the screen with a pattern first, so that cells not restored under the page would show.
  PaintPattern();
  OpenForm(IdentityForm);
  MoveCursor(7, 2);
  ScreenState before;
  // Keeps the node itself, so the check after the page is that the same form is last in the list,
  // not merely an equal one.
  ListNode* tail = OpenForms.Tail();
  Show("CALL", [] { EXPECT_NE(headless::Row(3).find("Il nominativo"), std::string::npos); });
  ExpectSameScreen(before);
  EXPECT_EQ(HelpTopic.Str(), "CALL");
  EXPECT_EQ(OpenForms.Tail(), tail);
  EXPECT_TRUE(HelpForm.fields.IsEmpty());
  EXPECT_TRUE(ScreenStack.IsEmpty());
  EXPECT_FALSE(BiosCursorVisible());
}

TEST_F(HelpTest, KeyTypedAheadClosesThePageWithoutActingAndTheRestIsDropped) {
  headless::TypeAhead({17, '|', 'b'});
  // Set by hand so that its clearing can be seen below.
  CtrlBlock->flag = 1;
  HelpTopic = "";
  ShowHelp();
  // The page took a key that was there before it opened and never had to wait for one.
  EXPECT_EQ(WaitsWithoutKeys(), 0);
  EXPECT_FALSE(KeyAvailable());
  EXPECT_EQ(CtrlBlock->flag, 0);
  EXPECT_FALSE(std::filesystem::exists("Schermo.001")) << "the dump key only closed the page";
}

TEST_F(HelpTest, ExtendedKeyClosesThePage) {
  HelpTopic = "";
  // F1 arrives as two codes, 0 and then 59. The page must take both, or the 59 would be left as a
  // key for the caller.
  TypeKeys(KF(1));
  ShowHelp();
  EXPECT_EQ(headless::PendingEvents(), 0u);
  EXPECT_FALSE(KeyAvailable());
}

TEST_F(HelpTest, CtrlPressAloneDoesNotCloseThePage) {
  HelpTopic = "";
  // Queued ahead of the x: no pending events at the end means the page went past the Ctrl press
  // and took the key.
  headless::AddCtrlPress();
  TypeKeys("x");
  ShowHelp();
  EXPECT_EQ(headless::PendingEvents(), 0u);
  EXPECT_EQ(CtrlBlock->flag, 0) << "flushed with the keys";
}

struct LinesCase {
  const char* name;
  std::string contents;
  std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class HelpLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(HelpLinesTest, SplitsLikeTheHelpFileIsRead) {
  const LinesCase& c = GetParam();
  HelpLineCollector whole;
  whole.Feed(c.contents);
  // Has to follow the last Feed: a line with no CR, as in NoLineEnd, is known to be complete only
  // when the input ends.
  whole.Finish();
  EXPECT_EQ(whole.Lines(), c.lines);
  // The same in pieces of one byte: nothing depends on where a read ends.
  HelpLineCollector pieces;
  // Single bytes also part a CR from its LF, so the collector must remember between calls that an
  // LF is to be dropped. The view points at the loop's own copy, which is gone in the next round,
  // so Feed may not keep it.
  for (char ch : c.contents) pieces.Feed(std::string_view(&ch, 1));
  pieces.Finish();
  EXPECT_EQ(pieces.Lines(), c.lines);
}

std::string NumberedLines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + "\r\n";
  return s;
}
// The lines expected from NumberedLines, without their ends. Asking for 21 of 30 shows that the
// surplus is dropped.
std::vector<std::string> Numbers(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back(std::to_string(i));
  return v;
}

// A line end closes a line but does not open another: "abc\r\n" gives one line, "\r\n" one empty
// line, and Ctrl+Z straight after a CR adds none. The NUL case gives its length, as a plain
// literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Contents, HelpLinesTest,
    ::testing::Values(LinesCase{"Empty", "", {}}, LinesCase{"NoLineEnd", "abc", {"abc"}},
                      LinesCase{"Cr", "abc\r", {"abc"}}, LinesCase{"CrLf", "abc\r\n", {"abc"}},
                      LinesCase{"EmptyLine", "\r\n", {""}}, LinesCase{"TwoCr", "\r\r", {"", ""}},
                      LinesCase{"LfIsACharacter", "a\n", {"a\n"}}, LinesCase{"OnlyOneLfDropped", "a\r\n\nb", {"a", "\nb"}},
                      LinesCase{"CtrlZFirst", "\x1A" "abc", {}}, LinesCase{"CtrlZInLine", "ab\x1A" "cd\r\n", {"ab"}},
                      LinesCase{"CtrlZAfterCr", "ab\r\x1A" "cd", {"ab"}},
                      LinesCase{"CtrlZAfterCrLf", "ab\r\n\x1A\r\n", {"ab"}},
                      LinesCase{"TwentyOneOfMany", NumberedLines(30), Numbers(21)},
                      LinesCase{"TwentyOneExactly", NumberedLines(21), Numbers(21)},
                      LinesCase{"Cut", std::string(300, 'y') + "\r\nz", {std::string(255, 'y'), "z"}},
                      LinesCase{"NulIsACharacter", std::string("a\0b", 3), {std::string("a\0b", 3)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelpEscapeColour, ValueModulo256AndSevenWithoutANumber) {
  // 300 gives 300 - 256 = 44. The limit is on the value, not on the count of digits: leading zeros
  // do no harm, so 21 digits can still mean 14, while 2147483648 falls back to 7.
  const std::pair<const char*, int> cases[] = {
      {"", 7},          {"0", 0},           {"7", 7},           {"14", 14},         {"300", 44},
      {"256", 0},       {"2147483647", 255}, {"2147483648", 7}, {"99999999999", 7}, {"000000000000000000014", 14},
  };
  for (auto [digits, colour] : cases) EXPECT_EQ(HelpEscapeColour(digits), colour) << digits;
}

}  // namespace
