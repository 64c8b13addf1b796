// Cells, centred text, captions and the three bars.
#include <string>

#include "forms/captions.h"
#include "forms/screentest.h"

namespace {

using Cells = ScreenTest;

// Column, row and sub-row count from 1, and the screen position is where an X written next must
// land. In the grid, whose top line is on screen row 8, sub-row 12 gives row 8 + 12 = 20, and cell
// 3 starts just right of the line on column 50, so on 51.
struct GotoCase {
  const char* name;
  Form* form;
  int column, row, subRow;
  int screenColumn, screenRow;
};

TEST_F(Cells, GotoCellLandsOnTheScreen) {
  const GotoCase cases[] = {
      {"grid port 2, last line", &PortGridForm, 3, 1, 12, 51, 20},
      {"grid label", &PortGridForm, 1, 1, 1, 2, 9},
      {"grid port 4", &PortGridForm, 5, 1, 1, 71, 9},
      {"identity alias", &IdentityForm, 2, 1, 1, 21, 5},
      {"identity call", &IdentityForm, 1, 1, 1, 9, 5},
      {"transparent first call", &TransparentCallsForm, 2, 1, 1, 36, 22},
      {"help text cell", &HelpForm, 1, 2, 1, 2, 3},
      {"message box prompt", &MessageBoxForm, 1, 1, 2, 2, 24},
      // Positions outside the inside are ignored: the cursor stays at its top-left.
      {"identity past the right edge", &IdentityForm, 10, 1, 1, 9, 5},
      {"identity below the last row", &IdentityForm, 2, 1, 3, 9, 5},
  };
  for (const GotoCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    DrawFrame(*c.form, true);
    SetForeground(0);  // GotoCell must set the form's colours itself
    GotoCell(static_cast<std::uint8_t>(c.column), static_cast<std::uint8_t>(c.row),
             static_cast<std::uint8_t>(c.subRow), *c.form);
    WriteChar('X');
    EXPECT_EQ(headless::CharAt(c.screenColumn, c.screenRow), 'X');
    // The blink bit 128 of the foreground moves to the top bit of the attribute. For the message
    // box, background 4 and foreground 142 give 4 * 16 + 14 + 128 = 0xCE.
    EXPECT_EQ(headless::AttrAt(c.screenColumn, c.screenRow), c.form->background * 16 + (c.form->foreground & 15) +
                                                                 (c.form->foreground >= 128 ? 0x80 : 0));
  }
}

// The window is opened to the whole screen first, so only GotoCell can bring the inside back. The
// cursor counts within that window: column 50 from screen column 2 is column 51, row 12 from row 9
// is row 20.
TEST_F(Cells, GotoCellLeavesTheInsideAsWindow) {
  DrawFrame(PortGridForm, true);
  SetTextWindow(1, 1, 80, 25);
  GotoCell(3, 1, 12, PortGridForm);
  ExpectWindow(2, 9, 79, 21);
  ExpectCursor(50, 12);
  EXPECT_EQ(CurrentAttribute(), 0x6F);
}

// Placing by places worked out beforehand is placing by the form: the same window,
// cursor and colours, from whatever state before, for every cell a byte can name.
// Includes a form whose inside lies off the screen, where the window stays whole.
TEST_F(Cells, GotoCellByPlacesIsGotoCellByTheForm) {
  // A copy, so that the shared catalogue form keeps its place. The grid is 14 rows high and from
  // row 20 would reach row 33 of 25.
  FormTemplate offScreen = PortGridForm;
  offScreen.y = 20;
  std::vector<const FormTemplate*> forms;
  for (Form* form : CatalogueForms()) forms.push_back(form);
  forms.push_back(&offScreen);
  for (const FormTemplate* form : forms) {
    const FormPlaces places = PlacesOf(*form);
    // Small numbers are tried one by one, the rest of the byte range in leaps: columns 0 to 12,
    // 73, 134 and 195, rows 0 to 6, 89, 172 and 255. The counters are int because a byte would
    // wrap past 255 and the loops would not end.
    for (int column = 0; column <= 255; column += column < 12 ? 1 : 61)
      for (int row = 0; row <= 255; row += row < 6 ? 1 : 83)
        for (int subRow : {0, 1, 2, 13, 255}) {
          SCOPED_TRACE(testing::Message() << "column " << column << " row " << row << " sub-row " << subRow);
          // Both ways start from the same window, colours and cursor, so whatever one overload
          // leaves unset shows up as a difference.
          auto place = [&](bool byPlaces) {
            SetTextWindow(3, 4, 30, 12);
            SetCurrentAttribute(0x9C);
            MoveCursor(5, 6);
            if (byPlaces)
              GotoCell(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row),
                       static_cast<std::uint8_t>(subRow), places);
            else
              GotoCell(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row),
                       static_cast<std::uint8_t>(subRow), *form);
            TextWindow w = CurrentTextWindow();
            return std::vector<int>{w.left, w.top, w.right, w.bottom, CursorColumn(), CursorRow(), CurrentAttribute()};
          };
          const std::vector<int> byForm = place(false);
          ASSERT_EQ(place(true), byForm);
        }
  }
}

// After xyz the cell still holds DEFGHI from the longer text. PadCell writes six blanks over it,
// on screen columns 54 to 59, and stops at the line on column 60.
TEST_F(Cells, PadCellBlanksToTheNextColumnLine) {
  DrawFrame(PortGridForm, true);
  GotoCell(3, 1, 1, PortGridForm);
  WriteText("ABCDEFGHI");
  GotoCell(3, 1, 1, PortGridForm);
  WriteText("xyz");
  SetForeground(10);  // blanks come in the current colours
  PadCell(PortGridForm.columnLines);
  EXPECT_EQ(headless::RowUtf8(9), "║                                      │         │xyz      │         │         ║");
  EXPECT_EQ(headless::RowAttributes(9),
            AttrRuns({{1, 0x67}, {38, 0x6F}, {1, 0x67}, {9, 0x6F}, {1, 0x67}, {3, 0x6F}, {6, 0x6A}, {1, 0x67},
                      {9, 0x6F}, {1, 0x67}, {9, 0x6F}, {1, 0x67}}));
  ExpectCursor(59, 1);  // on the cell's right line, which is not overwritten
}

// With the cursor still on the cell's first position nothing is cleared and the old text stays.
// Code that writes an empty text and then pads must not count on a blank cell.
TEST_F(Cells, PadCellAtTheCellStartWritesNothing) {
  DrawFrame(PortGridForm, true);
  GotoCell(3, 1, 1, PortGridForm);
  WriteText("ABCDEFGHI");
  GotoCell(3, 1, 1, PortGridForm);
  std::vector<std::uint8_t> before = CellSnapshot();
  PadCell(PortGridForm.columnLines);
  EXPECT_EQ(CellSnapshot(), before);
  ExpectCursor(50, 1);
}

// The blanks wrap in the 80-column window: 76 + 179 = 255, of which three full rows take 240,
// leaving column 15 of row 4.
TEST_F(Cells, PadCellEndsWithoutALineToTheRight) {
  ByteSet none;
  SetTextWindow(1, 1, 80, 25);
  MoveCursor(76, 1);
  PadCell(none);  // no line on the right: stops at the end of the set's range (position 255)
  ExpectCursor(15, 4);  // 179 blanks from column 76 of row 1
}

using CentredText = ScreenTest;

// The text starts on window column 38 less half its length: 20 characters give 38 - 10 = 28, which
// is screen column 29, and the cursor ends on 28 + 20 = 48.
TEST_F(CentredText, TwentyCharactersInTheMessageBox) {
  DrawFrame(MessageBoxForm, true);
  PutCentredText(1, 1, 1, "ABCDEFGHIJKLMNOPQRST", MessageBoxForm);
  EXPECT_EQ(headless::RowUtf8(23), "║                           ABCDEFGHIJKLMNOPQRST                               ║");
  EXPECT_EQ(headless::RowAttributes(23), AttrRuns({{1, 0x47}, {78, 0xCE}, {1, 0x47}}));
  ExpectWindow(2, 23, 79, 25);
  ExpectCursor(48, 1);
  EXPECT_EQ(CurrentAttribute(), 0xCE);
}

TEST_F(CentredText, SecondSubRow) {
  DrawFrame(MessageBoxForm, true);
  PutCentredText(1, 1, 2, "ab", MessageBoxForm);
  EXPECT_EQ(headless::CharAt(38, 24), 'a');
  EXPECT_EQ(headless::CharAt(39, 24), 'b');
}

// At 76 characters the start works out as 38 - 38 = 0, which is outside the window. The text then
// begins on sub-row 1 and leaves two of the 78 columns blank.
TEST_F(CentredText, TooLongToCentreStartsAtTheTopLeft) {
  DrawFrame(MessageBoxForm, true);
  std::string text(76, 'm');
  PutCentredText(1, 1, 2, text, MessageBoxForm);  // the move is ignored, so even the sub-row is lost
  EXPECT_EQ(headless::RowUtf8(23), "║" + text + "  ║");
  EXPECT_EQ(headless::RowUtf8(24), "║" + std::string(78, ' ') + "║");
}

// A text wider than the inside wraps: 78 of the 80 characters fill the first row and two go to the
// next. Keeping the length down is up to the caller.
TEST_F(CentredText, NotCut) {
  DrawFrame(MessageBoxForm, true);
  PutCentredText(1, 1, 1, std::string(80, 'w'), MessageBoxForm);
  EXPECT_EQ(headless::RowUtf8(23), "║" + std::string(78, 'w') + "║");
  EXPECT_EQ(headless::RowUtf8(24), "║ww" + std::string(76, ' ') + "║");
}

TEST_F(CentredText, NarrowFirstCellStillCentresOnColumnOne) {
  FormTemplate t;
  t.columnLines = {1, 3, 80};
  t.rowLines = {1, 4};
  t.x = 1;
  t.y = 1;
  DrawFrame(t, true);
  PutCentredText(1, 1, 2, "a", t);  // half would be 0 here; it counts as 1
  EXPECT_EQ(headless::CharAt(2, 3), 'a');
}

using Captions = ScreenTest;

// The two numbers after the cell are the caption's background and foreground, so 3 and 14 give
// 0x3E, while the part before the equals sign gets 0x4E and the dividers keep the frame's 0x27.
// The dividers are on 5 and 17 with the text between them, and the cursor is left on 18.
TEST_F(Captions, KeyCaptionInTheFirstCell) {
  DrawFrame(KeyBarForm, true);
  PutCaption(1, 1, 3, 14, "F7=Prosegue", KeyBarForm);
  EXPECT_EQ(headless::RowUtf8(24), "┌───┤F7=Prosegue├──┬───────────────────┬───────────────────┬───────────────────┐");
  EXPECT_EQ(headless::RowAttributes(24), AttrRuns({{5, 0x27}, {2, 0x4E}, {9, 0x3E}, {64, 0x27}}));
  ExpectWindow(1, 1, 80, 25);
  ExpectCursor(18, 24);
  EXPECT_EQ(CurrentAttribute(), 0x27);
}

// The row names a horizontal line of the form, not the space below it, because captions sit on the
// lines. The divider bytes are code page 437: 0xB5 and 0xC6 join a double line, 0xB4 and 0xC3 a
// single one.
struct DividerCase {
  const char* name;
  Form* form;
  int row;
  int screenRow;
  std::uint8_t left, right;
};

// The help form has a single line in row 2 and a double one at the bottom, so the dividers must be
// chosen by row, not once for the form.
TEST_F(Captions, DividersFollowTheRowStyle) {
  const DividerCase cases[] = {
      {"title top, double", &TitleForm, 1, 1, 0xB5, 0xC6},
      {"title bottom, double", &TitleForm, 2, 2, 0xB5, 0xC6},
      {"key bar, single", &KeyBarForm, 2, 25, 0xB4, 0xC3},
      {"help divider, single", &HelpForm, 2, 2, 0xB4, 0xC3},
      {"help bottom, double", &HelpForm, 3, 23, 0xB5, 0xC6},
  };
  for (const DividerCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    DrawFrame(*c.form, true);
    // All these forms put the caption of column 1 on centre 11 (key bar) or 40.
    PutCaption(1, static_cast<std::uint8_t>(c.row), 0, 7, "abcd", *c.form);
    // With its dividers the caption is 6 wide, and half of that comes off the centre: 11 - 3 = 8
    // or 40 - 3 = 37.
    int first = c.form == &KeyBarForm ? 8 : 37;
    EXPECT_EQ(headless::CharAt(first, c.screenRow), c.left);
    EXPECT_EQ(headless::CharAt(first + 1, c.screenRow), 'a');
    EXPECT_EQ(headless::CharAt(first + 4, c.screenRow), 'd');
    EXPECT_EQ(headless::CharAt(first + 5, c.screenRow), c.right);
  }
}

// An empty text still counts as 2 wide, so the dividers stand on 10 and 11. A caller that wants
// the line left whole must not call PutCaption.
TEST_F(Captions, EmptyTextWritesTheDividersSideBySide) {
  DrawFrame(KeyBarForm, true);
  PutCaption(1, 1, 3, 14, "", KeyBarForm);
  EXPECT_EQ(headless::RowUtf8(24), "┌────────┤├────────┬───────────────────┬───────────────────┬───────────────────┐");
}

TEST_F(Captions, CentredOnACentredForm) {
  DrawFrame(IdentityForm, true);
  PutCaption(1, 1, 1, 14, "Call", IdentityForm);
  EXPECT_EQ(headless::RowUtf8(4), "       ╔══╡Call╞═══╤════════╦═══════╤═══╤═══╤═══╤═══╤═══╦═══════════════╗       ");
}

struct HighlightCase {
  const char* text;
  int highlighted;  // characters in yellow on red, after the left divider
};

// The equals sign itself has the ordinary colours, so "Esc=" has three highlighted characters and
// "=abc" none. Without the sign nothing is highlighted.
TEST_F(Captions, OnlyThePartBeforeTheFirstEqualsIsHighlighted) {
  const HighlightCase cases[] = {
      {"F7=Prosegue", 2}, {"=abc", 0}, {"A=B=C", 1}, {"Porta 1", 0}, {"Esc=", 3},
  };
  for (const HighlightCase& c : cases) {
    SCOPED_TRACE(c.text);
    ResetAll();
    DrawFrame(TitleForm, true);
    std::string text = c.text;
    PutCaption(1, 1, 0, 15, text, TitleForm);
    int divider = 40 - (static_cast<int>(text.size()) + 2) / 2;
    EXPECT_EQ(headless::AttrAt(divider, 1), 0x17);
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
      EXPECT_EQ(headless::AttrAt(divider + 1 + i, 1), i < c.highlighted ? 0x4E : 0x0F) << "character " << i;
    EXPECT_EQ(headless::AttrAt(divider + 1 + static_cast<int>(text.size()), 1), 0x17);
  }
}

// If the window were still the bar's inside, position 1, 1 would lie in the bar and not in the
// corner of the screen.
TEST_F(Captions, LeavesTheWholeScreenAsWindow) {
  DrawFrame(KeyBarForm, true);
  PutCaption(2, 1, 3, 14, "F1=Rinuncia", KeyBarForm);
  MoveCursor(1, 1);
  WriteChar('Z');
  EXPECT_EQ(headless::CharAt(1, 1), 'Z');
}

using Bars = ScreenTest;

const char* const KeyBarBottom = "└──────────────────┴───────────────────┴───────────────────┴───────────────────┘";

struct KeyBarCase {
  const char* items;
  const char* row24;
  const char* row25;
};

// Items fill the four cells of the top line from the left, and a fifth goes to the first cell of
// the bottom line. An empty item keeps its place but writes no dividers, so ShowKeyBar has to pass
// over it: PutCaption would write a pair.
TEST_F(Bars, KeyBarItemsByCell) {
  const KeyBarCase cases[] = {
      {"F7=Prosegue", "┌───┤F7=Prosegue├──┬───────────────────┬───────────────────┬───────────────────┐", KeyBarBottom},
      {"F7=Prosegue|F1=Rinuncia",
       "┌───┤F7=Prosegue├──┬───┤F1=Rinuncia├───┬───────────────────┬───────────────────┐", KeyBarBottom},
      {"|F1=Rinuncia", "┌──────────────────┬───┤F1=Rinuncia├───┬───────────────────┬───────────────────┐",
       KeyBarBottom},
      {"F2=Aggiorna|F8=Non aggiorna",
       "┌───┤F2=Aggiorna├──┬─┤F8=Non aggiorna├─┬───────────────────┬───────────────────┐", KeyBarBottom},
      {"||C", "┌──────────────────┬───────────────────┬────────┤C├────────┬───────────────────┐", KeyBarBottom},
      {"A|B|C|D|E", "┌────────┤A├───────┬────────┤B├────────┬────────┤C├────────┬────────┤D├────────┐",
       "└────────┤E├───────┴───────────────────┴───────────────────┴───────────────────┘"},
      {"", "┌──────────────────┬───────────────────┬───────────────────┬───────────────────┐", KeyBarBottom},
      {"F7=Prosegue|", "┌───┤F7=Prosegue├──┬───────────────────┬───────────────────┬───────────────────┐",
       KeyBarBottom},
  };
  for (const KeyBarCase& c : cases) {
    SCOPED_TRACE(c.items);
    ResetAll();
    ShowKeyBar(c.items);
    EXPECT_EQ(headless::RowUtf8(24), c.row24);
    EXPECT_EQ(headless::RowUtf8(25), c.row25);
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(headless::RowUtf8(r), BlankRow) << "row " << r;
  }
}

// Eight cells in the line's colours lie between the captions, from the right divider on 17 to the
// next left divider on 24.
TEST_F(Bars, KeyBarColours) {
  ShowKeyBar("F7=Prosegue|F1=Rinuncia");
  EXPECT_EQ(headless::RowAttributes(24),
            AttrRuns({{5, 0x27}, {2, 0x4E}, {9, 0x3E}, {8, 0x27}, {2, 0x4E}, {9, 0x3E}, {45, 0x27}}));
  EXPECT_EQ(headless::RowAttributes(25), AttrRuns({{80, 0x27}}));
  ExpectWindow(1, 1, 80, 25);
  EXPECT_EQ(CurrentAttribute(), 0x27);
}

TEST_F(Bars, KeyBarFirstCellEmpty) {
  ShowKeyBar("|F1=Rinuncia");
  EXPECT_EQ(headless::CharAt(5, 24), 0xC4);  // still the line
  EXPECT_EQ(headless::CharAt(24, 24), 0xB4);
  EXPECT_EQ(headless::AttrAt(25, 24), 0x4E);
  EXPECT_EQ(headless::AttrAt(26, 24), 0x4E);
  EXPECT_EQ(headless::AttrAt(27, 24), 0x3E);
}

// The first text goes on the top line, the second on the bottom one, both centred on 40: the left
// divider is on 40 - 3 = 37 for Primo and on 40 - 4 = 36 for Secondo. Without an equals sign each
// is 0x4B throughout.
TEST_F(Bars, Title) {
  ShowTitle("Primo", "Secondo");
  EXPECT_EQ(headless::RowUtf8(1), "╔═══════════════════════════════════╡Primo╞════════════════════════════════════╗");
  EXPECT_EQ(headless::RowUtf8(2), "╚══════════════════════════════════╡Secondo╞═══════════════════════════════════╝");
  EXPECT_EQ(headless::RowAttributes(1), AttrRuns({{37, 0x17}, {5, 0x4B}, {38, 0x17}}));
  EXPECT_EQ(headless::RowAttributes(2), AttrRuns({{36, 0x17}, {7, 0x4B}, {37, 0x17}}));
  for (int r = 3; r <= 25; ++r) EXPECT_EQ(headless::RowUtf8(r), BlankRow) << "row " << r;
  ExpectWindow(1, 1, 80, 25);
}

// The message line has the same two rows as the key bar and replaces it whole, captions and column
// lines included. Its 31 characters follow the divider on 40 - 16 = 24.
TEST_F(Bars, MessageLineOverTheKeyBar) {
  ShowKeyBar("F7=Prosegue|F1=Rinuncia");
  ShowMessageLine("Premere un tasto per continuare");
  EXPECT_EQ(headless::RowUtf8(24), "╔══════════════════════╡Premere un tasto per continuare╞═══════════════════════╗");
  EXPECT_EQ(headless::RowUtf8(25), "╚══════════════════════════════════════════════════════════════════════════════╝");
  EXPECT_EQ(headless::RowAttributes(24), AttrRuns({{24, 0x37}, {31, 0x0F}, {25, 0x37}}));
  EXPECT_EQ(headless::RowAttributes(25), AttrRuns({{80, 0x37}}));
  EXPECT_EQ(CurrentAttribute(), 0x37);
}

}  // namespace
