// The palette the PC colours are sent in, chosen from the installed terminal
// descriptions and the environment, and the colour numbers each palette sends.
#include "platform/terminal/palette.h"

#include <gtest/gtest.h>

#include <string>

#include "paramname.h"

namespace {

using terminal::Palette;

struct ChoiceCase {
  const char* name;
  const char* term;
  // Null here, in request and in noColour stands for a variable that is not set; term has a value
  // in every case.
  const char* colorTerm;
  const char* request;  // KOBRAX_PALETTE
  const char* noColour;
  Palette palette;
  const char* description;  // drawn with; "" for TERM's own
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChoiceCase; without it a failing case would print as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class PaletteChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PaletteChoice, FollowsTheDescriptionAndTheEnvironment) {
  const ChoiceCase& c = GetParam();
  terminal::Colouring chosen = terminal::ColouringFor(c.term, c.colorTerm, c.request, c.noColour);
  // Comparing names lets a failure show the palettes in words, and the std::string on one side
  // makes the comparison go by text, not by pointer.
  EXPECT_EQ(terminal::PaletteName(chosen.palette), std::string(terminal::PaletteName(c.palette)));
  // Checked beside the palette because Rgb comes both ways: "xterm" with truecolor has to switch
  // to "xterm-direct", while "xterm-direct" itself keeps its own description and gives "".
  EXPECT_EQ(chosen.description, c.description);
}

// The rows also fix which setting wins. NO_COLOR "1" beats truecolor, and so does a request for
// "terminal", in capitals or not. Truecolor gives no colours to vt100, and with no direct
// description to switch to, screen-256color stays at Fixed256. The expected values rest on the
// named descriptions being installed where the test runs.
const ChoiceCase ChoiceCases[] = {
    {"xterm-256color", "xterm-256color", nullptr, nullptr, nullptr, Palette::Fixed256, ""},
    {"xterm-256color truecolor", "xterm-256color", "truecolor", nullptr, nullptr, Palette::Rgb, "xterm-direct"},
    {"xterm-256color 24bit", "xterm-256color", "24bit", nullptr, nullptr, Palette::Rgb, "xterm-direct"},
    {"xterm-256color COLORTERM other", "xterm-256color", "yes", nullptr, nullptr, Palette::Fixed256, ""},
    {"xterm: 8 colours", "xterm", nullptr, nullptr, nullptr, Palette::Terminal, ""},
    {"xterm truecolor", "xterm", "truecolor", nullptr, nullptr, Palette::Rgb, "xterm-direct"},
    {"xterm-direct without COLORTERM", "xterm-direct", nullptr, nullptr, nullptr, Palette::Rgb, ""},
    {"st-256color truecolor", "st-256color", "truecolor", nullptr, nullptr, Palette::Rgb, "st-direct"},
    {"alacritty truecolor", "alacritty", "truecolor", nullptr, nullptr, Palette::Rgb, "alacritty-direct"},
    {"kitty truecolor", "xterm-kitty", "truecolor", nullptr, nullptr, Palette::Rgb, "kitty-direct"},
    {"konsole-256color truecolor", "konsole-256color", "truecolor", nullptr, nullptr, Palette::Rgb,
     "konsole-direct"},
    {"screen-256color truecolor: no direct sibling", "screen-256color", "truecolor", nullptr, nullptr,
     Palette::Fixed256, ""},
    {"rxvt-unicode: 88 colours", "rxvt-unicode", nullptr, nullptr, nullptr, Palette::Terminal, ""},
    {"rxvt-unicode-256color", "rxvt-unicode-256color", nullptr, nullptr, nullptr, Palette::Fixed256, ""},
    {"linux: the PC's colours", "linux", nullptr, nullptr, nullptr, Palette::Pc, ""},
    {"linux-16color: the PC's colours", "linux-16color", nullptr, nullptr, nullptr, Palette::Pc, ""},
    {"linux asked for the terminal's palette", "linux", nullptr, "terminal", nullptr, Palette::Terminal, ""},
    {"screen truecolor: no direct sibling", "screen", "truecolor", "", nullptr, Palette::Terminal, ""},
    {"tmux-256color truecolor", "tmux-256color", "truecolor", nullptr, nullptr, Palette::Rgb, "tmux-direct"},
    {"asked for the terminal's palette", "xterm-256color", nullptr, "terminal", nullptr, Palette::Terminal, ""},
    {"asked for it, in capitals, with truecolor", "xterm-256color", "truecolor", "TERMINAL", nullptr,
     Palette::Terminal, ""},
    {"another request is none", "xterm-256color", nullptr, "pastel", nullptr, Palette::Fixed256, ""},
    {"NO_COLOR", "xterm-256color", "truecolor", nullptr, "1", Palette::Monochrome, ""},
    {"NO_COLOR empty counts as unset", "xterm-256color", nullptr, nullptr, "", Palette::Fixed256, ""},
    {"vt100: no colours", "vt100", "truecolor", nullptr, nullptr, Palette::Monochrome, ""},
};
// The case names hold spaces and colons, while GoogleTest takes only letters, digits and
// underscores in a test name and wants each one unique, so they cannot serve as they are.
INSTANTIATE_TEST_SUITE_P(Terminals, PaletteChoice, ::testing::ValuesIn(ChoiceCases),
                         testnames::PrintedName());

// The sixteen PC colours in each palette: the 256-colour palette's nearest of its
// fixed part (never 0-15, which themes change), the RGB values themselves, and the
// terminal's own colours in its ANSI order.
TEST(PaletteColours, EachPaletteSendsThePcColoursAsItsOwn) {
  // The index is the PC colour number. Cube entries are 16 + 36r + 6g + b with steps 0 to 5:
  // brown, 0xAA5500, has steps 3, 1, 0 and gives 130. The two greys come from the ramp: 0xAAAAAA
  // is 170, nearer to 168 (entry 248) than to the cube's 175.
  const int fixed[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  // Black is 8 and not 0 because xterm-direct takes numbers below 8 as the ANSI colours, which
  // themes change; 8 is the lowest one sent as an RGB value.
  const int rgb[16] = {0x000008, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  // PC numbers have blue in bit 0 and red in bit 2, ANSI numbers the other way round, so those two
  // bits swap and the bright bit stays: 1 becomes 4, 6 becomes 3, 12 becomes 9.
  const int own[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(terminal::PaletteColour(Palette::Fixed256, pc), fixed[pc]) << "colour " << pc;
    EXPECT_EQ(terminal::PaletteColour(Palette::Rgb, pc), rgb[pc]) << "colour " << pc;
    EXPECT_EQ(terminal::PaletteColour(Palette::Terminal, pc), own[pc]) << "colour " << pc;
    EXPECT_EQ(terminal::PaletteColour(Palette::Pc, pc), own[pc]) << "colour " << pc;
  }
}

// The monochrome screen: a light background reversed, a bright foreground bright,
// black on black nothing; the blink bit plays no part in it.
TEST(PaletteColours, TheMonochromeScreenShowsReverseBrightOrNothing) {
  struct Case {
    std::uint8_t attribute;
    bool reverse, bright, blank;
  };
  // Background 1 in 0x1E is already enough for reverse. Bright follows bit 3 of the foreground, so
  // 0x08 is bright and not blank. 0x80 and 0xF0 must look like 0x00 and 0x70, from which they
  // differ only in the blink bit.
  const Case cases[] = {{0x07, false, false, false}, {0x0F, false, true, false}, {0x70, true, false, false},
                        {0x1E, true, true, false},   {0x00, false, false, true}, {0x80, false, false, true},
                        {0x08, false, true, false},  {0xF0, true, false, false}};
  for (const Case& c : cases) {
    const terminal::MonochromeLook look = terminal::MonochromeCell(c.attribute);
    // The cast prints the attribute as a number; a std::uint8_t would go to the stream as a
    // character.
    EXPECT_EQ(look.reverse, c.reverse) << "attribute " << int(c.attribute);
    EXPECT_EQ(look.bright, c.bright) << "attribute " << int(c.attribute);
    EXPECT_EQ(look.blank, c.blank) << "attribute " << int(c.attribute);
  }
}

TEST(PaletteColours, NearestOfTheFixedPartTakesTheGreysToo) {
  EXPECT_EQ(terminal::Nearest256(0x808080), 244);  // grey ramp: 8 + 10 * 12
  EXPECT_EQ(terminal::Nearest256(0x5F87AF), 67);   // exactly a cube colour
  // The cube's black, as the grey ramp starts only at 8 and entry 0 belongs to the part themes
  // change.
  EXPECT_EQ(terminal::Nearest256(0x000000), 16);
}

}  // namespace
