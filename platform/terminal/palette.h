#pragma once
// Which colours the sixteen PC colours become on the terminal. Where the terminal has
// 256 colours, or direct colour, they are sent as fixed values (the nearest of the
// 256-colour palette's fixed part, or their own RGB), so that brown is brown and the
// contrast is the PC's whatever the terminal's theme; a terminal of 8 or 16 colours
// shows its own palette, as does any terminal when KOBRAX_PALETTE=terminal asks for it.
// There the palette is not known: each PC pair of colours is shown as a pair of the
// terminal's colours that stays legible in the default palettes of the common
// emulators (LegiblePair). The Linux console's own palette is the PC's.
#include <cstdint>
#include <string>

namespace terminal {

enum class Palette {
  Monochrome,  // NO_COLOR, or fewer than 8 colours: bright, reverse and blink only
  Terminal,  // the terminal's colours 0-15, as its theme has them: legible pairs
  Pc,        // the terminal's colours 0-15, which are the PC's (the Linux console)
  Fixed256,  // the nearest colours among 16-255 of the 256-colour palette
  Rgb,       // the PC's own values, as direct colour
};

struct PaletteAsked {
  int colours = 0;                  // as the terminal's description gives them
  const char* colorTerm = nullptr;  // COLORTERM
  const char* request = nullptr;    // KOBRAX_PALETTE
  const char* noColour = nullptr;   // NO_COLOR
  bool directDescription = false;   // a description with direct colour is at hand
  bool pcColours = false;           // the description is the Linux console's
};
Palette ChoosePalette(const PaletteAsked& asked);

// The palette for the terminal type `term` and the environment's variables, and the
// description to draw with: TERM's own, or where direct colour is wanted and TERM's
// description has none, its direct-colour sibling (xterm-256color: xterm-direct),
// where one is installed. Looks the descriptions up.
struct Colouring {
  Palette palette = Palette::Monochrome;
  std::string description;  // empty: TERM's own
};
Colouring ColouringFor(const char* term, const char* colorTerm, const char* request, const char* noColour);
const char* PaletteName(Palette palette);

// The PC's colour (0-15) as 0xRRGGBB.
std::uint32_t PcRgb(int pc);

// How the monochrome screen (text mode 7, or the Monochrome palette) shows a cell's
// attribute: a light background is reverse video, a bright foreground is bright,
// black on black shows nothing. The blink bit blinks on either screen.
struct MonochromeLook {
  bool reverse = false;
  bool bright = false;
  bool blank = false;
};
MonochromeLook MonochromeCell(std::uint8_t attribute);
// The nearest colour of the 256-colour palette's fixed part (16-255) to an RGB value.
int Nearest256(std::uint32_t rgb);
// Two colours of a cell, as PC colour numbers (foreground 0-15, background 0-7).
struct ColourPair {
  int foreground = 7;
  int background = 0;
  friend bool operator==(const ColourPair&, const ColourPair&) = default;
};
// The pair a cell of the PC's `pair` is drawn with. In the terminal's own palette,
// whose colours are not known, it is the pair nearest the PC's (its background kept
// wherever some foreground will do) whose contrast in each of the default palettes of
// xterm, PuTTY, VTE, konsole, rxvt-unicode and the Linux console is at least
// min(3, 0.8 x the PC's own) (a bright foreground sent as bold counted as each of
// them shows bold by default: bright, or in VTE's case both ways); the PC's pair
// itself wherever it reaches that. In every other palette the PC's pair.
ColourPair ShownPair(Palette palette, ColourPair pair);
// WCAG 2 contrast of two 0xRRGGBB colours (1 to 21).
double Contrast(std::uint32_t a, std::uint32_t b);

// The colour number a PC colour is sent as: the terminal's own (its ANSI order), the
// 256-colour palette's, or the RGB value itself.
int PaletteColour(Palette palette, int pc);
// How many of the terminal's colour numbers the palette may use, of the `colours` its
// description has. A description of direct colour takes only the numbers below 8 as
// the terminal's own colours (the others are RGB values): its own palette there is
// that of 8 colours, the bright ones made by bold.
int PaletteColourNumbers(Palette palette, int colours);

}  // namespace terminal
