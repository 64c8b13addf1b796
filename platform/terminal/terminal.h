#pragma once
// The real terminal as the platform's screen, keyboard and speaker (ncurses).

// Sets the terminal backend up: the cell buffer is shown on the terminal, its keys
// reach the keyboard buffer, the speaker sounds through the console or the bell.
// Registers an exit step that puts the terminal back as it was. Also chooses the
// text mode: 7 (monochrome) on a terminal with fewer than 8 colours or when NO_COLOR
// is set, 3 otherwise, and the palette (platform/terminal/palette.h). Returns false, with the reason on standard error, when
// standard input or output is not a terminal or the terminal cannot be used.
bool StartTerminal();

// What the terminal turned out to offer (for the key echo tool and the reports).
struct TerminalFacts {
  bool started = false;
  bool linuxConsole = false;   // Ctrl seen in the console's shift state and key events, real tones
  bool kittyKeys = false;      // the kitty keyboard protocol is on (once the terminal answered)
  int colours = 0;
  // How the PC colours are sent: "none" (monochrome), "terminal" (its own palette), "256"
  // (the fixed part of the 256-colour palette), "rgb" (direct colour).
  const char* palette = "";
  bool utf8 = false;           // glyphs as UTF-8; else ASCII and line drawing
};
TerminalFacts CurrentTerminalFacts();
// Called when the terminal's answers change what it offers (they come after the start,
// whenever the terminal sends them), from inside the wait for a key.
void WhenTerminalFactsChange(void (*changed)());
