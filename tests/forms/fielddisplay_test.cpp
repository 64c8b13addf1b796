// Drawing fields, their colours, and the grouped-number and date formats.
#include <string>

#include "forms/captions.h"
#include "forms/field.h"
#include "forms/screentest.h"

namespace {

const std::string Fill = "▬";  // the fill character 22 as it shows
// The fill character takes three bytes in UTF-8, so it is appended as a string; the count-and-char
// constructor of std::string could not repeat it.
std::string Fills(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Fill;
  return s;
}
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Row 9 of the port grid to the right of its 38-wide label cell.
const std::string GridRowRest = "│         │         │         │         ║";

// Opens the port grid and covers the label cell with # marks, so a test can tell positions that
// were drawn, even as blanks, from those left alone.
class FieldDrawing : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    OpenForm(PortGridForm);
    // Something to overwrite in the label cell of the first line.
    GotoCell(1, 1, 1, PortGridForm);
    // 38 marks fill the label cell exactly, screen columns 2 to 39; one more would overwrite the
    // column line at 40.
    WriteText(std::string(38, '#'));
  }
};

// One field drawn in the grid and the whole label cell expected afterwards. The numbers are plain
// ints here and are narrowed when passed to AddField.
struct KindCase {
  const char* name;
  FieldKind kind;
  int column, offset, width;
  std::string value;
  std::string cell;  // screen columns 2..39 of row 9 afterwards
  std::uint8_t attribute;
};

// A drawn field clears and colours its cell to the end: one blank, the value, then fill characters
// up to the width for the kinds that show them. "ABC" with width 9 gives 1 + 3 + 6 positions and
// 28 blanks, 38 in all. Values longer than the width are not cut, except Grouped, which turns to
// stars. Grouped is right-aligned from the cell start in more positions than its width, 12 for
// width 9 and 8 for width 6, to make room for the dots. Offsets 0 and 1 mean the same place.
TEST_F(FieldDrawing, EachKindInTheLabelCell) {
  const KindCase cases[] = {
      {"text", FieldKind::Text, 1, 0, 9, "ABC", " ABC" + Fills(6) + Blanks(28), 0x6F},
      {"text longer than its width", FieldKind::Text, 1, 0, 3, "ABCDE", " ABCDE" + Blanks(32), 0x6F},
      {"numeric", FieldKind::Numeric, 1, 0, 5, "12", " 12" + Fills(3) + Blanks(32), 0x6F},
      {"empty numeric", FieldKind::Numeric, 1, 0, 2, "", " " + Fills(2) + Blanks(35), 0x6F},
      {"digits", FieldKind::Digits, 1, 0, 5, "00042", " 00042" + Blanks(32), 0x6F},
      {"upper text past its width", FieldKind::UpperText, 1, 0, 4, "ABCDEF", " ABCDEF" + Blanks(31), 0x6F},
      {"caption, dim", FieldKind::Caption, 1, 0, 0, "Porta", " Porta" + Blanks(32), 0x67},
      {"caption narrower than its width", FieldKind::Caption, 1, 0, 8, "Porta", " Porta" + Blanks(32), 0x67},
      {"grouped too long", FieldKind::Grouped, 1, 0, 6, "1234567", "********" + Blanks(30), 0x6F},
      {"grouped empty", FieldKind::Grouped, 1, 0, 6, "", "       0" + Blanks(30), 0x6F},
      {"grouped", FieldKind::Grouped, 1, 0, 9, "001234567", "   1.234.567" + Blanks(26), 0x6F},
      {"empty date", FieldKind::Date, 1, 0, 8, "", "   .  .    " + Blanks(27), 0x6F},
      {"date", FieldKind::Date, 1, 0, 8, "19960131", " 31.01.1996" + Blanks(27), 0x6F},
      // The positions before the offset are left as they were.
      {"offset 3", FieldKind::Text, 1, 3, 3, "AB", "## AB" + Fills(1) + Blanks(32), 0x6F},
      {"offset 1 is the cell start", FieldKind::Text, 1, 1, 3, "AB", " AB" + Fills(1) + Blanks(34), 0x6F},
      {"column 0 is not drawn", FieldKind::Text, 0, 0, 3, "AB", std::string(38, '#'), 0x6F},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Run again for each case, to put back the # marks that the case before has overwritten.
    SetUp();
    AddField(static_cast<std::uint8_t>(c.column), 1, static_cast<std::uint8_t>(c.offset), 1,
             static_cast<std::uint8_t>(c.width), c.kind, false, c.value, "", PortGridForm.fields);
    DrawFields(PortGridForm);
    EXPECT_EQ(headless::RowUtf8(9), "║" + c.cell + GridRowRest);
    std::vector<std::uint8_t> attributes = headless::RowAttributes(9);
    // Screen columns count from 1 and the vector from 0, so column 2 is element 1, and element 39
    // below is the line at column 40.
    for (int col = 2; col <= 39; ++col) EXPECT_EQ(attributes[col - 1], c.attribute) << "column " << col;
    EXPECT_EQ(attributes[39], 0x67) << "the column line keeps the frame attribute";
    // The next row must stay blank: clearing to the end of the cell must not run on past the
    // field's own line.
    EXPECT_EQ(headless::RowUtf8(10), "║" + Blanks(38) + GridRowRest);
  }
}

// A heading goes into the frame line above its cell, centred between the two end marks. Of the 38
// positions, "Parametri" and its marks take 11; the 27 left split into 14 before and 13 after.
// Only the nine letters change attribute, the marks keep that of the frame.
TEST_F(FieldDrawing, HeadingCaptionStandsOnTheRowLine) {
  AddField(1, 1, 0, 1, 0, FieldKind::Caption, true, "Parametri", "", PortGridForm.fields);
  DrawFields(PortGridForm);
  EXPECT_EQ(headless::RowUtf8(8), "╔══════════════╡Parametri╞═════════════╤═════════╤═════════╤═════════╤═════════╗");
  EXPECT_EQ(headless::RowAttributes(8), AttrRuns({{16, 0x67}, {9, 0x07}, {55, 0x67}}));
  EXPECT_EQ(headless::RowUtf8(9), "║" + std::string(38, '#') + GridRowRest);  // nothing in the cell
}

// The four narrow cells are 9 wide, so a leading blank and a width of 8 fill them exactly, as
// "12345678" shows. The second field in column 5 has subRow 2 and lands on the next screen row
// without touching the first.
TEST_F(FieldDrawing, AWholeGridLine) {
  AddField(1, 1, 0, 1, 0, FieldKind::Caption, false, "Baud", "", PortGridForm.fields);
  AddField(2, 1, 0, 1, 8, FieldKind::Numeric, false, "1200", "", PortGridForm.fields);
  AddField(3, 1, 0, 1, 8, FieldKind::Numeric, false, "", "", PortGridForm.fields);
  AddField(4, 1, 0, 1, 8, FieldKind::Numeric, false, "12345678", "", PortGridForm.fields);
  AddField(5, 1, 0, 1, 8, FieldKind::Numeric, false, "9", "", PortGridForm.fields);
  AddField(5, 1, 0, 2, 8, FieldKind::Numeric, false, "77", "", PortGridForm.fields);
  DrawFields(PortGridForm);
  EXPECT_EQ(headless::RowUtf8(9), "║ Baud" + Blanks(33) + "│ 1200" + Fills(4) + "│ " + Fills(8) + "│ 12345678│ 9" +
                                      Fills(7) + "║");
  EXPECT_EQ(headless::RowUtf8(10), "║" + Blanks(38) + "│         │         │         │ 77" + Fills(6) + "║");
  // The column lines keep 0x67 between the bright cells, so drawing one field must not recolour
  // the line beside it.
  EXPECT_EQ(headless::RowAttributes(9), AttrRuns({{1, 0x67}, {38, 0x67}, {1, 0x67}, {9, 0x6F}, {1, 0x67}, {9, 0x6F},
                                                  {1, 0x67}, {9, 0x6F}, {1, 0x67}, {9, 0x6F}, {1, 0x67}}));
}

using FieldColours = ScreenTest;

// FieldColour sets the bright bit (8) for editable kinds and clears it for captions: 7 becomes
// 0x0F for Text, and 14 becomes 0x06 for Caption. Colour 8 is the exception, as a caption keeps it
// at 0x08 where clearing the bit would give 0, black on this background. Bit 128 passes through,
// so 142 (0x8E) gives 0x86 for a caption.
TEST_F(FieldColours, BrightForEditableDimForCaptions) {
  struct Case {
    int colour;
    FieldKind kind;
    std::uint8_t attribute;  // on background 0
  };
  const Case cases[] = {
      {15, FieldKind::Text, 0x0F},    {15, FieldKind::Caption, 0x07}, {14, FieldKind::Numeric, 0x0E},
      {14, FieldKind::Caption, 0x06}, {11, FieldKind::Caption, 0x03}, {7, FieldKind::Text, 0x0F},
      {7, FieldKind::Caption, 0x07},  {8, FieldKind::Text, 0x08},     {8, FieldKind::Caption, 0x08},
      {9, FieldKind::Caption, 0x01},  {0, FieldKind::Date, 0x08},     {0, FieldKind::Caption, 0x00},
      {142, FieldKind::Caption, 0x86}, {142, FieldKind::Grouped, 0x8E},
  };
  for (const Case& c : cases) {
    Field field;
    field.kind = c.kind;
    SetBackground(0);
    // Colour 2 is not among the expected results, so a call that changed nothing would fail in
    // each case.
    SetForeground(2);
    FieldColour(c.colour, field);
    EXPECT_EQ(CurrentAttribute(), c.attribute) << "colour " << c.colour << " kind " << int(c.kind);
  }
}

struct GroupCase {
  std::string text;
  int n;
  std::string result;
};

// Leading blanks and zeros are dropped, a dot goes in before every third character from the right,
// and the result is padded on the left to n. "1234567" needs 7 + 2 = 9 positions: it fits in 9,
// and in 8 it becomes eight stars. When nothing is left after the dropping, a single zero stands
// for the number, and this holds even for n 0, where the result is longer than n.
TEST(GroupDigits, ByThreesRightAligned) {
  const GroupCase cases[] = {
      {"001234567", 12, "   1.234.567"},
      {"000000", 12, "           0"},
      {"1234567", 5, "*****"},
      {"1234567", 9, "1.234.567"},
      {"1234567", 8, "********"},
      {"", 1, "0"},
      {"", 4, "   0"},
      {"  0 12", 4, "  12"},   // blanks and zeros in any mix go first
      {"1000", 5, "1.000"},
      {"1000", 4, "****"},
      {"123", 3, "123"},
      {"123456", 7, "123.456"},
      {"-1234", 6, "-1.234"},  // every character is grouped, not only digits
      {"12.345", 7, "12..345"},
      {"abcd", 6, " a.bcd"},
      {"1020", 8, "   1.020"},  // inner zeros stay
      {"0", 3, "  0"},
      {"12", 0, "0"},  // no room for anything: the zero all the same
      {"", 0, "0"},
      {"1234", 6, " 1.234"},
  };
  for (const GroupCase& c : cases)
    EXPECT_EQ(GroupDigits(c.text, static_cast<std::uint8_t>(c.n)).Str(), c.result)
        << "'" << c.text << "' in " << c.n;
}

TEST(GroupDigits, LongestText) {
  // 255 digits group into 339 characters: only stars fit.
  EXPECT_EQ(GroupDigits(std::string(255, '9'), 255).Str(), std::string(255, '*'));
  // 190 digits take 63 dots, 253 characters in all, which just fills the room given.
  EXPECT_EQ(GroupDigits(std::string(190, '9'), 253).Length(), 253u);
}

struct DateCase {
  std::string input;
  std::string output;
};

// Stored dates are year, month, day; entry order is day, month, year. The input is first brought
// to eight characters, with blanks on the left or by cutting on the right. So "123" becomes five
// blanks and "123", which splits into a blank year, month " 1" and day "23".
TEST(DateTexts, StoredToEntry) {
  const DateCase cases[] = {
      {"19960131", "31011996"}, {"", "        "},         {"123", "23 1    "},
      {"199601311", "31011996"}, {"00000000", "00000000"}, {"2000****", "****2000"},
  };
  for (const DateCase& c : cases) EXPECT_EQ(DateToEntry(c.input).Str(), c.output) << "'" << c.input << "'";
}

// The same padding applies on the way back: in "123" the day and month are blank and the last four
// characters, " 123", are the year.
TEST(DateTexts, EntryToStored) {
  const DateCase cases[] = {
      {"31011996", "19960131"}, {"", "        "}, {"123", " 123    "}, {"310119961", "19960131"},
  };
  for (const DateCase& c : cases) EXPECT_EQ(DateToStored(c.input).Str(), c.output) << "'" << c.input << "'";
}

// Takes entry order, not stored order, and puts the dots after the second and fourth characters.
// Short input is padded on the left, so "1" ends up as the last digit of the year.
TEST(DateTexts, EntryToDisplay) {
  const DateCase cases[] = {
      {"31011996", "31.01.1996"}, {"", "  .  .    "}, {"1", "  .  .   1"}, {"0102199912", "01.02.1999"},
  };
  for (const DateCase& c : cases) EXPECT_EQ(DateToDisplay(c.input).Str(), c.output) << "'" << c.input << "'";
}

// The two conversions only move groups of characters, so they undo each other for any text here,
// digits or not. The values are all eight characters long; a shorter one would come back padded.
TEST(DateTexts, EntryAndBackGiveTheStoredText) {
  const std::string values[] = {"19960131", "00000000", "        ", "12345678", "****0229", " 1 2 3 4", "abcdefgh"};
  for (const std::string& v : values) EXPECT_EQ(DateToStored(DateToEntry(v)).Str(), v);
}

struct ValidCase {
  std::string stored;
  bool valid;
};

// DateValid takes the stored order and reads year, month and day as separate numbers. A part that
// is blank, or has a blank or a star after a digit, does not read as a number and makes the date
// invalid, even when the other parts are zero. A leading blank is accepted, so " 1" is month 1.
TEST(DateValid, CalendarDatesAndTheEmptyDate) {
  const ValidCase cases[] = {
      {"00000000", true},   // the empty date
      {"20000000", true},   // day 0, month 0 of 2000
      {"19990000", false},
      {"19960229", true},   // leap year
      {"20000229", true},   // divisible by 400
      {"19000229", false},  // divisible by 100 only
      {"19970229", false},
      {"19970228", true},
      {"19961301", false},  // month 13
      {"19960001", false},
      {"19960132", false},
      {"19960131", true},
      {"19960100", false},  // day 0 of a real month
      {"19960430", true},
      {"19960431", false},
      {"19961231", true},
      {"00001231", true},   // the year is not limited
      {"", false},          // blanks do not read as a number
      {"000000  ", false},  // day, month or year not read: not the empty date
      {"0000  00", false},
      {"    0000", false},
      {"1996 131", true},   // leading blanks of a part are skipped
      {"19960 31", false},  // a blank after a digit is not a number
      {"1996**31", false},
  };
  for (const ValidCase& c : cases) EXPECT_EQ(DateValid(c.stored), c.valid) << "'" << c.stored << "'";
}

}  // namespace
