// Each form of the catalogue drawn alone on a blank screen, compared row by row.
#include <map>
#include <ostream>
#include <string>

#include "forms/screentest.h"

namespace {

// Corners are screen positions counted from 1. In these cases the window begins one cell in from
// the frame's top left and ends one column before its right side, but it takes in the row of the
// bottom line: the identity frame 8, 4 to 73, 6 has the window 9, 5 to 72, 6.
struct CatalogueCase {
  const char* name;
  Form* form;
  std::map<int, std::string> rows;  // every other row stays blank
  int frameLeft, frameTop, frameRight, frameBottom;
  int windowLeft, windowTop, windowRight, windowBottom;
  // Frame lines are drawn in colour 7 on the form's background, whatever the form's own
  // foreground: background 1 gives 0x17.
  std::uint8_t frameAttribute;
  std::uint8_t insideAttribute;  // the form's foreground on its background
};

// Cases print by name (the default would print the struct's raw bytes, padding too).
void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << c.name; }

const std::string DoubleTop = "╔══════════════════════════════════════════════════════════════════════════════╗";
const std::string DoubleSides = "║                                                                              ║";
const std::string DoubleBottom = "╚══════════════════════════════════════════════════════════════════════════════╝";

// The expected rows are written out and not worked out from the form's line sets, so a wrong set
// in the catalogue cannot produce its own matching expectation.
std::vector<CatalogueCase> Cases() {
  std::vector<CatalogueCase> cases;
  cases.push_back({"Identity", &IdentityForm,
                   {{4, "       ╔═══════════╤════════╦═══════╤═══╤═══╤═══╤═══╤═══╦═══════════════╗       "},
                    {5, "       ║           │        ║       │   │   │   │   │   ║               ║       "},
                    {6, "       ╚═══════════╧════════╩═══════╧═══╧═══╧═══╧═══╧═══╩═══════════════╝       "}},
                   8, 4, 73, 6, 9, 5, 72, 6, 0x17, 0x1E});
  // Only the top and bottom lines are given here; the twelve rows between them, 9 to 20, are alike
  // and come from the loop.
  std::map<int, std::string> grid{
      {8, "╔══════════════════════════════════════╤═════════╤═════════╤═════════╤═════════╗"},
      {21, "╚══════════════════════════════════════╧═════════╧═════════╧═════════╧═════════╝"}};
  for (int r = 9; r <= 20; ++r)
    grid[r] = "║                                      │         │         │         │         ║";
  cases.push_back({"PortGrid", &PortGridForm, grid, 1, 8, 80, 21, 2, 9, 79, 21, 0x67, 0x6F});
  cases.push_back({"TransparentCalls", &TransparentCallsForm,
                   {{21, "     ╔════════════════════════════╤═════════╤═════════╤═════════╤═════════╗     "},
                    {22, "     ║                            │         │         │         │         ║     "},
                    {23, "     ╚════════════════════════════╧═════════╧═════════╧═════════╧═════════╝     "}},
                   6, 21, 75, 23, 7, 22, 74, 23, 0x57, 0x5B});
  // A form of two lines has no free row between them, so its window is just the row of the bottom
  // line, 2, 2 to 79, 2.
  cases.push_back({"Title", &TitleForm, {{1, DoubleTop}, {2, DoubleBottom}}, 1, 1, 80, 2, 2, 2, 79, 2, 0x17, 0x1F});
  cases.push_back({"KeyBar", &KeyBarForm,
                   {{24, "┌──────────────────┬───────────────────┬───────────────────┬───────────────────┐"},
                    {25, "└──────────────────┴───────────────────┴───────────────────┴───────────────────┘"}},
                   1, 24, 80, 25, 2, 25, 79, 25, 0x27, 0x2E});
  cases.push_back(
      {"MessageLine", &MessageLineForm, {{24, DoubleTop}, {25, DoubleBottom}}, 1, 24, 80, 25, 2, 25, 79, 25, 0x37, 0x3F});
  // 142 is yellow with the blink bit.
  cases.push_back({"MessageBox", &MessageBoxForm,
                   {{22, DoubleTop}, {23, DoubleSides}, {24, DoubleSides}, {25, DoubleBottom}},
                   1, 22, 80, 25, 2, 23, 79, 25, 0x47, 0xCE});
  // The divider on row 2 already belongs to the window, which starts right below the top line; the
  // free rows begin at 3.
  std::map<int, std::string> help{
      {1, DoubleTop},
      {2, "╟──────────────────────────────────────────────────────────────────────────────╢"},
      {23, DoubleBottom}};
  for (int r = 3; r <= 22; ++r) help[r] = DoubleSides;
  cases.push_back({"Help", &HelpForm, help, 1, 1, 80, 23, 2, 2, 79, 23, 0x17, 0x1E});
  return cases;
}

// Joins the screen fixture with a parameter, so each form is a test of its own with a fresh
// fixture.
class CatalogueDrawing : public ScreenTest, public ::testing::WithParamInterface<CatalogueCase> {};

TEST_P(CatalogueDrawing, FrameRowsAndAttributes) {
  const CatalogueCase& c = GetParam();
  DrawFrame(*c.form, true);

  // Goes over the whole screen and not just the form's rows, so that stray writing outside the
  // frame is found too.
  for (int r = 1; r <= ScreenRows; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    auto expected = c.rows.find(r);
    EXPECT_EQ(headless::RowUtf8(r), expected == c.rows.end() ? BlankRow : expected->second);
    // Frame characters carry the frame attribute, the cleared inside the form's colours,
    // the rest of the screen is untouched.
    std::vector<std::uint8_t> attributes = headless::RowAttributes(r);
    for (int col = 1; col <= ScreenColumns; ++col) {
      std::uint8_t want = 0x07;
      // Within the frame the character tells the two colours apart: a blank is cleared inside,
      // anything else is a line. This holds as long as no frame has a blank among its line
      // characters.
      if (r >= c.frameTop && r <= c.frameBottom && col >= c.frameLeft && col <= c.frameRight)
        want = headless::CharAt(col, r) == ' ' ? c.insideAttribute : c.frameAttribute;
      EXPECT_EQ(attributes[col - 1], want) << "column " << col;
    }
  }
  ExpectWindow(c.windowLeft, c.windowTop, c.windowRight, c.windowBottom);
  ExpectCursor(1, 1);
  EXPECT_EQ(CurrentAttribute(), c.insideAttribute);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(EachForm, CatalogueDrawing, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CatalogueCase>& info) { return std::string(info.param.name); });

using CatalogueAttributes = ScreenTest;

// The run lengths add up to the 80 columns. Being fixed by position, they also catch a cell with
// the wrong character and the colour to match, which the blank-or-line rule of the parameterised
// test would accept.
TEST_F(CatalogueAttributes, IdentityInnerRowWrittenOut) {
  DrawFrame(IdentityForm, true);
  // Lines at screen columns 8, 20, 29, 37, 41, 45, 49, 53, 57 and 73 in grey on blue,
  // the cells between them yellow on blue.
  EXPECT_EQ(headless::RowAttributes(5), AttrRuns({{7, 0x07}, {1, 0x17}, {11, 0x1E}, {1, 0x17}, {8, 0x1E},
                                                  {1, 0x17}, {7, 0x1E}, {1, 0x17}, {3, 0x1E}, {1, 0x17},
                                                  {3, 0x1E}, {1, 0x17}, {3, 0x1E}, {1, 0x17}, {3, 0x1E},
                                                  {1, 0x17}, {3, 0x1E}, {1, 0x17}, {15, 0x1E}, {1, 0x17},
                                                  {7, 0x07}}));
  EXPECT_EQ(headless::RowAttributes(4), AttrRuns({{7, 0x07}, {66, 0x17}, {7, 0x07}}));
}

// Runs are split at the lines even where neighbours share an attribute, such as the first 7 and 1,
// so that the list matches the colour test run for run. The line characters are the same as in
// colour.
TEST_F(CatalogueAttributes, MonochromeFramesUseAttributeSeven) {
  Monochrome = true;
  DrawFrame(IdentityForm, true);
  // Frame lines 7 whatever the background; the inside maps to bright on black.
  EXPECT_EQ(headless::RowAttributes(4), AttrRuns({{80, 0x07}}));
  EXPECT_EQ(headless::RowAttributes(5), AttrRuns({{7, 0x07}, {1, 0x07}, {11, 0x0F}, {1, 0x07}, {8, 0x0F},
                                                  {1, 0x07}, {7, 0x0F}, {1, 0x07}, {3, 0x0F}, {1, 0x07},
                                                  {3, 0x0F}, {1, 0x07}, {3, 0x0F}, {1, 0x07}, {3, 0x0F},
                                                  {1, 0x07}, {3, 0x0F}, {1, 0x07}, {15, 0x0F}, {1, 0x07},
                                                  {7, 0x07}}));
  EXPECT_EQ(headless::RowUtf8(4), "       ╔═══════════╤════════╦═══════╤═══╤═══╤═══╤═══╤═══╦═══════════════╗       ");
}

// In colour the foreground 142 gives 0xCE with the blink bit set. Here the inside has to come out
// as 0x0F like that of the other forms, so the bit must get lost on the way.
TEST_F(CatalogueAttributes, MonochromeMessageBoxDoesNotBlink) {
  Monochrome = true;
  DrawFrame(MessageBoxForm, true);
  EXPECT_EQ(headless::RowAttributes(22), AttrRuns({{80, 0x07}}));
  EXPECT_EQ(headless::RowAttributes(23), AttrRuns({{1, 0x07}, {78, 0x0F}, {1, 0x07}}));
}

}  // namespace
