// The pairs of the terminal's own colours the PC's pairs are shown with: legible in
// every default palette of the common emulators, the PC's pair wherever it is already.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/terminal/defaultpalettes.h"
#include "platform/terminal/palette.h"

namespace {

using defaultpalettes::AnsiNumber;
using defaultpalettes::Palettes;
using terminal::ColourPair;
using terminal::Palette;

// The PC's sixteen text colours.
constexpr std::uint32_t Pc[16] = {0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
                                  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff};

TEST(Contrast, IsTheRatioOfRelativeLuminances) {
  struct Case {
    std::uint32_t a, b;
    double ratio;  // to two decimals
  };
  const Case cases[] = {
      {0xffffff, 0x000000, 21.00}, {0x000000, 0xffffff, 21.00}, {0x777777, 0x777777, 1.00},
      {0xbbbbbb, 0xbbbb00, 1.07},  // light grey on PuTTY's yellow
      {0xe5e5e5, 0xcdcd00, 1.35},  // on xterm's
      {0xaaaaaa, 0xaa5500, 2.26},  // grey on the PC's brown
      {0xffffff, 0xaa5500, 5.24},  // bright white on it
      {0xffff55, 0x00aaaa, 2.69},  // the key bar's yellow on cyan
  };
  for (const Case& c : cases)
    EXPECT_NEAR(terminal::Contrast(c.a, c.b), c.ratio, 0.005) << std::hex << c.a << " on " << c.b;
}

// What a cell shows in a palette: its foreground as sent, and where bold is how a
// bright one is sent and the palette shows bold in the low colour, that one too.
struct Shown {
  std::uint32_t foregrounds[2];
  int count;
  std::uint32_t background;
};
Shown InPalette(const defaultpalettes::DefaultPalette& palette, ColourPair pair) {
  const int foreground = AnsiNumber(pair.foreground);
  Shown shown{{palette.colours[foreground], 0}, 1, palette.colours[AnsiNumber(pair.background)]};
  if (!palette.boldIsBright) shown.foregrounds[shown.count++] = palette.colours[foreground & 7];
  return shown;
}

// Every one of the 128 pairs a cell can have (a help page may use any), in each
// palette: at least 3:1, or 0.8 times the PC's own contrast where that is lower.
TEST(LegiblePairs, EveryPcPairReachesItsContrastInEveryDefaultPalette) {
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      const double wanted = std::min(3.0, 0.8 * terminal::Contrast(Pc[foreground], Pc[background]));
      const ColourPair pair = terminal::ShownPair(Palette::Terminal, {foreground, background});
      ASSERT_TRUE(pair.foreground >= 0 && pair.foreground < 16 && pair.background >= 0 && pair.background < 8);
      for (const auto& palette : Palettes) {
        const Shown shown = InPalette(palette, pair);
        for (int i = 0; i < shown.count; ++i)
          EXPECT_GE(terminal::Contrast(shown.foregrounds[i], shown.background), wanted - 1e-9)
              << "PC " << foreground << " on " << background << " shown as " << pair.foreground << " on "
              << pair.background << " in " << palette.name;
      }
    }
  }
}

// The PC's pair where it is legible already; where it is not, the background kept if
// any foreground will do on it.
TEST(LegiblePairs, TheLookChangesOnlyWhereItMust) {
  struct Case {
    const char* what;
    ColourPair pc, shown;
  };
  const Case cases[] = {
      {"title: bright white on blue", {15, 1}, {15, 1}},
      {"grey on black", {7, 0}, {7, 0}},
      {"box: yellow on red", {14, 4}, {7, 4}},
      {"grid label: grey on brown", {7, 6}, {0, 6}},
      {"key bar: yellow on cyan", {14, 3}, {0, 3}},
      {"field of the identity form: yellow on blue", {14, 1}, {15, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal::ShownPair(Palette::Terminal, c.pc), c.shown) << c.what;
  // Bright white on brown: only black reads on every palette's yellow, and black is
  // what the grid label's grey became there.
  EXPECT_EQ(terminal::ShownPair(Palette::Terminal, {15, 6}).background, 6);
}

// Where the colours are the PC's own (the Linux console, the 256-colour palette's
// fixed part, RGB) every pair is shown as it is.
TEST(LegiblePairs, ExactPalettesKeepEveryPair) {
  for (Palette palette : {Palette::Pc, Palette::Fixed256, Palette::Rgb, Palette::Monochrome})
    for (int background = 0; background < 8; ++background)
      for (int foreground = 0; foreground < 16; ++foreground)
        EXPECT_EQ(terminal::ShownPair(palette, {foreground, background}), (ColourPair{foreground, background}))
            << terminal::PaletteName(palette);
}

}  // namespace
