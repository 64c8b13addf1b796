#include "platform/terminal/palette.h"

#include <curses.h>
#include <fcntl.h>
#include <strings.h>
#include <term.h>
#include <unistd.h>

#include <cstring>

namespace terminal {

namespace {

// The PC's text colours: the low ones at two thirds, the bright ones a third higher,
// brown with its green halved.
constexpr std::uint32_t PcColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The PC's order (blue is 1, red 4) against the terminals' ANSI order (red 1, blue 4).
constexpr int PcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The levels of the 6x6x6 cube (16-231) and the 24 greys (232-255).
constexpr int CubeLevels[6] = {0, 95, 135, 175, 215, 255};

int Red(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
int Green(std::uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
int Blue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

int Distance(std::uint32_t a, int r, int g, int b) {
  int dr = Red(a) - r, dg = Green(a) - g, db = Blue(a) - b;
  return dr * dr + dg * dg + db * db;
}

bool Named(const char* value, const char* name) { return value != nullptr && strcasecmp(value, name) == 0; }

constexpr int DirectColours = 1 << 24;

// The colours of a description, looked up for the purpose; -1 when it is not known.
int ColoursOf(const char* name) {
  TERMINAL* previous = cur_term;
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int status = 0;
  int colours = -1;
  if (null >= 0 && setupterm(name, null, &status) == OK) {
    colours = tigetnum("colors");
    if (colours < 0) colours = 0;
    del_curterm(set_curterm(previous));
  }
  if (null >= 0) close(null);
  return colours;
}

// TERM's name without its colour count (or, for xterm-kitty, its "xterm-"), and "-direct".
std::string DirectSibling(std::string name) {
  if (name == "xterm-kitty") name = "kitty";
  std::size_t dash = name.rfind('-');
  if (dash != std::string::npos && name.ends_with("color")) name.erase(dash);
  return name + "-direct";
}

}  // namespace

Palette ChoosePalette(const PaletteAsked& asked) {
  if ((asked.noColour != nullptr && asked.noColour[0] != '\0') || asked.colours < 8) return Palette::Monochrome;
  if (Named(asked.request, "terminal")) return Palette::Terminal;
  // A description of direct colour takes colour numbers as RGB values, all of them.
  if (asked.colours >= DirectColours) return Palette::Rgb;
  bool direct = Named(asked.colorTerm, "truecolor") || Named(asked.colorTerm, "24bit");
  if (direct && asked.directDescription) return Palette::Rgb;
  if (asked.colours >= 256) return Palette::Fixed256;
  return Palette::Terminal;
}

Colouring ColouringFor(const char* term, const char* colorTerm, const char* request, const char* noColour) {
  PaletteAsked asked{ColoursOf(term), colorTerm, request, noColour, false};
  Colouring colouring;
  if (asked.colours >= 8 && asked.colours < DirectColours) {
    // Only where direct colour would be chosen is a sibling looked for.
    PaletteAsked withDirect = asked;
    withDirect.directDescription = true;
    if (ChoosePalette(withDirect) == Palette::Rgb) {
      std::string sibling = DirectSibling(term);
      if (ColoursOf(sibling.c_str()) >= DirectColours) {
        asked.directDescription = true;
        colouring.description = sibling;
      }
    }
  }
  colouring.palette = ChoosePalette(asked);
  return colouring;
}

const char* PaletteName(Palette palette) {
  switch (palette) {
    case Palette::Monochrome: return "none";
    case Palette::Terminal: return "terminal";
    case Palette::Fixed256: return "256";
    case Palette::Rgb: return "rgb";
  }
  return "";
}

std::uint32_t PcRgb(int pc) { return PcColours[pc & 15]; }

MonochromeLook MonochromeCell(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  return {background != 0, (foreground & 8) != 0, foreground == 0 && background == 0};
}

int Nearest256(std::uint32_t rgb) {
  int best = 16, bestDistance = -1;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        int d = Distance(rgb, CubeLevels[r], CubeLevels[g], CubeLevels[b]);
        if (bestDistance < 0 || d < bestDistance) best = 16 + 36 * r + 6 * g + b, bestDistance = d;
      }
  for (int i = 0; i < 24; ++i) {
    int level = 8 + 10 * i;
    int d = Distance(rgb, level, level, level);
    if (d < bestDistance) best = 232 + i, bestDistance = d;
  }
  return best;
}

int PaletteColourNumbers(Palette palette, int colours) {
  return palette == Palette::Terminal && colours >= DirectColours ? 8 : colours;
}

int PaletteColour(Palette palette, int pc) {
  pc &= 15;
  switch (palette) {
    case Palette::Fixed256: return Nearest256(PcColours[pc]);
    // Direct colour takes the numbers below 8 for the terminal's own colours: black
    // is sent as the darkest blue that is no such number, which no eye tells from it.
    case Palette::Rgb: return PcColours[pc] < 8 ? 8 : static_cast<int>(PcColours[pc]);
    case Palette::Monochrome:
    case Palette::Terminal: break;
  }
  return PcToAnsi[pc & 7] + ((pc & 8) != 0 ? 8 : 0);
}

}  // namespace terminal
