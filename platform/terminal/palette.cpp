#include "platform/terminal/palette.h"

#include <curses.h>
#include <fcntl.h>
#include <strings.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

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

// The default palettes of the emulators a sysop is likely to meet, in the terminals'
// ANSI order; whether bold shows a low colour as its bright one (VTE's default does not).
struct KnownPalette {
  std::uint32_t colours[16];
  bool boldIsBright;
};
constexpr KnownPalette KnownPalettes[] = {
    // xterm
    {{0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000,
      0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF},
     true},
    // PuTTY
    {{0x000000, 0xBB0000, 0x00BB00, 0xBBBB00, 0x0000BB, 0xBB00BB, 0x00BBBB, 0xBBBBBB, 0x555555, 0xFF5555,
      0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF},
     true},
    // VTE's Tango
    {{0x2E3436, 0xCC0000, 0x4E9A06, 0xC4A000, 0x3465A4, 0x75507B, 0x06989A, 0xD3D7CF, 0x555753, 0xEF2929,
      0x8AE234, 0xFCE94F, 0x729FCF, 0xAD7FA8, 0x34E2E2, 0xEEEEEC},
     false},
    // konsole's Breeze
    {{0x232627, 0xED1515, 0x11D116, 0xF67400, 0x1D99F3, 0x9B59B6, 0x1ABC9C, 0xFCFCFC, 0x7F8C8D, 0xC0392B,
      0x1CDC9A, 0xFDBC4B, 0x3DAEE9, 0x8E44AD, 0x16A085, 0xFFFFFF},
     true},
    // rxvt-unicode
    {{0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000CD, 0xCD00CD, 0x00CDCD, 0xFAEBD7, 0x404040, 0xFF0000,
      0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF},
     true},
    // the Linux console: the PC's own, in the ANSI order
    {{0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555,
      0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF},
     true},
};

int AnsiOf(int pc) { return PcToAnsi[pc & 7] + ((pc & 8) != 0 ? 8 : 0); }

// The lowest contrast of `pair` (sent as the terminal's own colours) in the known palettes.
double WorstContrast(ColourPair pair) {
  double worst = 21;
  const int foreground = AnsiOf(pair.foreground);
  const int background = AnsiOf(pair.background);
  for (const KnownPalette& palette : KnownPalettes) {
    const std::uint32_t back = palette.colours[background];
    worst = std::min(worst, Contrast(palette.colours[foreground], back));
    if (!palette.boldIsBright) worst = std::min(worst, Contrast(palette.colours[foreground & 7], back));
  }
  return worst;
}

// How far apart two PC colours are (the straight distance of their RGB values).
double PcDistance(int a, int b) {
  const std::uint32_t other = PcColours[b];
  return std::sqrt(static_cast<double>(Distance(PcColours[a], Red(other), Green(other), Blue(other))));
}

// The legible pair for each PC pair, worked out once.
using PairTable = std::array<ColourPair, 16 * 8>;
PairTable WorkOutLegiblePairs() {
  PairTable table{};
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      const ColourPair pc{foreground, background};
      const double wanted = std::min(3.0, 0.8 * Contrast(PcColours[foreground], PcColours[background]));
      ColourPair best = pc;
      if (WorstContrast(pc) < wanted) {
        // The background first (it covers most of a screen), then the foreground.
        double bestCost = -1;
        for (int b = 0; b < 8; ++b) {
          for (int f = 0; f < 16; ++f) {
            if (WorstContrast({f, b}) < wanted) continue;
            const double cost = 1000 * PcDistance(b, background) + PcDistance(f, foreground);
            if (bestCost < 0 || cost < bestCost) best = {f, b}, bestCost = cost;
          }
        }
      }
      table[static_cast<std::size_t>(background * 16 + foreground)] = best;
    }
  }
  return table;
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
  if (asked.pcColours) return Palette::Pc;
  // A description of direct colour takes colour numbers as RGB values, all of them.
  if (asked.colours >= DirectColours) return Palette::Rgb;
  bool direct = Named(asked.colorTerm, "truecolor") || Named(asked.colorTerm, "24bit");
  if (direct && asked.directDescription) return Palette::Rgb;
  if (asked.colours >= 256) return Palette::Fixed256;
  return Palette::Terminal;
}

Colouring ColouringFor(const char* term, const char* colorTerm, const char* request, const char* noColour) {
  const std::string_view name = term != nullptr ? term : "";
  const bool linuxConsole = name == "linux" || name.starts_with("linux-");
  PaletteAsked asked{ColoursOf(term), colorTerm, request, noColour, false, linuxConsole};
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
    case Palette::Pc: return "pc";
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

double Contrast(std::uint32_t a, std::uint32_t b) {
  auto luminance = [](std::uint32_t rgb) {
    auto linear = [](int channel) {
      const double c = channel / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(Red(rgb)) + 0.7152 * linear(Green(rgb)) + 0.0722 * linear(Blue(rgb));
  };
  double la = luminance(a), lb = luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

ColourPair ShownPair(Palette palette, ColourPair pair) {
  if (palette != Palette::Terminal) return pair;
  static const PairTable legible = WorkOutLegiblePairs();
  return legible[static_cast<std::size_t>((pair.background & 7) * 16 + (pair.foreground & 15))];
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
    case Palette::Terminal:
    case Palette::Pc: break;
  }
  return AnsiOf(pc);
}

}  // namespace terminal
