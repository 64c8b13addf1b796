#pragma once
// The sixteen colours of the default palettes of the emulators a sysop meets, as
// published (ANSI order: black, red, green, yellow, blue, magenta, cyan, white, then
// the bright ones), and how each shows a low colour in bold. The tests hold their own
// copy of these values, so that a slip in the program's copy cannot pass unseen.
#include <cstdint>

namespace defaultpalettes {

struct DefaultPalette {
  const char* name;
  std::uint32_t colours[16];
  bool boldIsBright;  // bold text in a low colour shows the bright one (VTE's default: not)
};

inline constexpr DefaultPalette Palettes[] = {
    {"xterm",
     {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5, 0x7f7f7f, 0xff0000,
      0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff},
     true},
    {"PuTTY",
     {0x000000, 0xbb0000, 0x00bb00, 0xbbbb00, 0x0000bb, 0xbb00bb, 0x00bbbb, 0xbbbbbb, 0x555555, 0xff5555,
      0x55ff55, 0xffff55, 0x5555ff, 0xff55ff, 0x55ffff, 0xffffff},
     true},
    {"VTE (Tango)",
     {0x2e3436, 0xcc0000, 0x4e9a06, 0xc4a000, 0x3465a4, 0x75507b, 0x06989a, 0xd3d7cf, 0x555753, 0xef2929,
      0x8ae234, 0xfce94f, 0x729fcf, 0xad7fa8, 0x34e2e2, 0xeeeeec},
     false},
    {"konsole (Breeze)",
     {0x232627, 0xed1515, 0x11d116, 0xf67400, 0x1d99f3, 0x9b59b6, 0x1abc9c, 0xfcfcfc, 0x7f8c8d, 0xc0392b,
      0x1cdc9a, 0xfdbc4b, 0x3daee9, 0x8e44ad, 0x16a085, 0xffffff},
     true},
    {"rxvt-unicode",
     {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000cd, 0xcd00cd, 0x00cdcd, 0xfaebd7, 0x404040, 0xff0000,
      0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff},
     true},
    {"Linux console",
     {0x000000, 0xaa0000, 0x00aa00, 0xaa5500, 0x0000aa, 0xaa00aa, 0x00aaaa, 0xaaaaaa, 0x555555, 0xff5555,
      0x55ff55, 0xffff55, 0x5555ff, 0xff55ff, 0x55ffff, 0xffffff},
     true},
};

// The PC's colour number (blue 1, red 4) as the terminals' ANSI number (red 1, blue 4).
constexpr int AnsiNumber(int pc) {
  constexpr int low[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return low[pc & 7] + (pc & 8);
}

}  // namespace defaultpalettes
