// All output to the terminal's screen happens here: the cells of the PC screen
// and the hardware cursor, through ncurses, changed cells only.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/pc/bios.h"
#include "platform/pc/screenbuffer.h"
#include "platform/terminal/glyph.h"
#include "platform/terminal/parts.h"

namespace terminal {

namespace {

constexpr std::size_t ShownBytes = static_cast<std::size_t>(ScreenRows) * ScreenRowBytes;

// How the 16 foregrounds and 8 backgrounds reach the terminal.
enum class Colours {
  None,          // monochrome: bright, reverse and blink only
  Sixteen,       // a pair for every combination, bright colours of their own
  Eight,         // a pair for every combination of the low colours, bright as bold
  EightShort,    // as Eight, with pair 0 standing for light grey on black (64 pairs only)
};

SCREEN* Screen = nullptr;
Colours Scheme = Colours::None;
std::uint8_t Shown[ShownBytes];
bool ShownValid = false;  // false: every cell is drawn at the next present
int ShownMode = -1;
HardwareCursor ShownCursor;
bool CursorValid = false;
int CursorVisibility = -1;  // what curs_set last got
bool TooSmall = false;
bool Utf8Glyphs = true;

// The PC palette's order (blue is 1, red 4) against the terminal's (red 1, blue 4).
constexpr short PcToCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short TerminalColour(int pc) { return static_cast<short>(PcToCurses[pc & 7] + ((pc & 8) != 0 ? 8 : 0)); }

short PairOf(int foreground, int background) {
  switch (Scheme) {
    case Colours::Sixteen: return static_cast<short>(1 + background * 16 + foreground);
    case Colours::Eight: return static_cast<short>(1 + background * 8 + (foreground & 7));
    case Colours::EightShort: return static_cast<short>(background * 8 + ((foreground & 7) ^ 7));
    case Colours::None: break;
  }
  return 0;
}

void SetUpColours() {
  Scheme = Colours::None;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 1 + 8 * 16) {
    Scheme = Colours::Sixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 1 + 8 * 8) {
    Scheme = Colours::Eight;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    Scheme = Colours::EightShort;
  } else {
    return;
  }
  // Every colour the cells use has a pair of its own; pair 0, which ncurses goes
  // back to after each update, can then be the terminal's default and costs only a
  // short reset on the wire. The short scheme needs pair 0 for grey on black.
  if (Scheme != Colours::EightShort) use_default_colors();
  int foregrounds = Scheme == Colours::Sixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < foregrounds; ++fg) {
      short pair = PairOf(fg, bg);
      if (pair != 0) init_pair(pair, TerminalColour(fg), TerminalColour(bg));
    }
  }
}

void DrawCell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  attr_t attributes = (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
  short pair = 0;
  bool blank = false;
  if (CurrentTextMode() == 7 || Scheme == Colours::None) {
    // The monochrome adapter: a light background is reverse video, a bright
    // foreground is bright, black on black shows nothing.
    if (background != 0) attributes |= A_REVERSE;
    if ((foreground & 8) != 0) attributes |= A_BOLD;
    blank = foreground == 0 && background == 0;
  } else {
    pair = PairOf(foreground, background);
    if (Scheme != Colours::Sixteen && (foreground & 8) != 0) attributes |= A_BOLD;
  }
  if (!Utf8Glyphs) {
    NarrowGlyph narrow = blank ? NarrowGlyph{} : TerminalNarrowGlyph(character);
    chtype shown = narrow.lineDrawing ? NCURSES_ACS(narrow.character)
                                      : static_cast<chtype>(static_cast<unsigned char>(narrow.character));
    mvwaddch(stdscr, row, column, shown | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
    return;
  }
  wchar_t glyph[2] = {blank ? L' ' : static_cast<wchar_t>(TerminalGlyph(character)), L'\0'};
  cchar_t cell;
  setcchar(&cell, glyph, attributes, pair, nullptr);
  mvwadd_wch(stdscr, row, column, &cell);  // the bottom-right cell reports ERR; it is drawn
}

void ShowNotice() {
  werase(stdscr);
  char text[160];
  std::snprintf(text, sizeof text,
                "Terminale troppo piccolo: servono almeno %d x %d caratteri, ora %d x %d.",
                ScreenColumns, ScreenRows, COLS, LINES);
  mvwaddstr(stdscr, 0, 0, text);
  if (CursorVisibility != 0) {
    curs_set(0);
    CursorVisibility = 0;
  }
  wrefresh(stdscr);
}

void ShowCursor(const HardwareCursor& cursor) {
  int wanted = cursor.visible ? 2 : 0;
  if (wanted != CursorVisibility) {
    // The most visible cursor is the block where the terminal has one. Some terminals'
    // "very visible" sequence only changes the shape and leaves a hidden cursor hidden,
    // so the normal cursor comes first.
    if (wanted == 2) {
      curs_set(1);
      curs_set(2);
    }
    if (wanted == 0) curs_set(0);
    CursorVisibility = wanted;
  }
  if (cursor.visible) wmove(stdscr, cursor.row, cursor.column);
}

}  // namespace

bool OpenScreen(bool utf8, std::string& error) {
  Utf8Glyphs = utf8;
  // The size comes from the terminal itself, not from LINES/COLUMNS left in the environment.
  use_tioctl(TRUE);
  Screen = newterm(nullptr, stdout, stdin);
  if (Screen == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("the terminal type \"") + (term != nullptr ? term : "") + "\" is not known";
    return false;
  }
  set_term(Screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);  // keys typed meanwhile never cut a screen update short
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);

  // Every byte reaches the program: flow control and the signal characters included.
  termios modes{};
  if (tcgetattr(InputFd, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT |
                                            PARMRK | INPCK);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(InputFd, TCSANOW, &modes);
  }
  def_prog_mode();  // what ncurses puts back after a suspension

  SetUpColours();
  werase(stdscr);
  wrefresh(stdscr);  // the terminal is in its full-screen state before anything else is sent
  ShownValid = false;
  CursorValid = false;
  CursorVisibility = -1;
  TooSmall = false;
  return true;
}

void CloseScreen() {
  if (Screen == nullptr) return;
  endwin();  // program modes off, cursor back to normal, main screen
  std::fflush(stdout);
  delscreen(Screen);
  Screen = nullptr;
}

void FlushScreen() {
  if (Screen != nullptr) std::fflush(stdout);
}

// Colours count only where they can all be shown (enough colour pairs).
int TerminalColours() { return Screen != nullptr && Scheme != Colours::None ? COLORS : 0; }

void PresentCells() {
  if (Screen == nullptr) return;
  if (LINES < ScreenRows || COLS < ScreenColumns) {
    if (!TooSmall) {
      TooSmall = true;
      ShowNotice();
    }
    return;
  }
  if (TooSmall) {
    TooSmall = false;
    ShownValid = false;
    CursorVisibility = -1;
    werase(stdscr);
  }
  const std::uint8_t* cells = CellMemory();
  int mode = CurrentTextMode();
  if (mode != ShownMode) {
    ShownMode = mode;  // the attributes mean something else now
    ShownValid = false;
  }
  bool changed = false;
  for (int row = 0; row < ScreenRows; ++row) {
    const std::uint8_t* line = cells + static_cast<std::size_t>(row) * ScreenRowBytes;
    std::uint8_t* shownLine = Shown + static_cast<std::size_t>(row) * ScreenRowBytes;
    if (ShownValid && std::memcmp(line, shownLine, ScreenRowBytes) == 0) continue;
    for (int column = 0; column < ScreenColumns; ++column) {
      std::size_t at = static_cast<std::size_t>(column) * 2;
      if (ShownValid && line[at] == shownLine[at] && line[at + 1] == shownLine[at + 1]) continue;
      DrawCell(row, column, line[at], line[at + 1]);
      changed = true;
    }
    std::memcpy(shownLine, line, ScreenRowBytes);
  }
  ShownValid = true;
  HardwareCursor cursor = CurrentHardwareCursor();
  bool cursorMoved = !CursorValid || cursor.visible != ShownCursor.visible ||
                     (cursor.visible && (cursor.row != ShownCursor.row || cursor.column != ShownCursor.column));
  if (!changed && !cursorMoved) return;  // nothing to send
  ShowCursor(cursor);
  ShownCursor = cursor;
  CursorValid = true;
  wrefresh(stdscr);
}

void TakeNewSize() {
  if (Screen == nullptr) return;
  winsize size{};
  if (ioctl(OutputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  // Whatever the terminal kept of the old picture is drawn over whole.
  werase(stdscr);
  clearok(curscr, TRUE);
  ShownValid = false;
  CursorValid = false;
  CursorVisibility = -1;
  TooSmall = false;
  PresentCells();
}

void TakeTerminalBack() {
  if (Screen == nullptr) return;
  reset_prog_mode();  // the modes saved when the screen was opened
  // What a shell leaves is the normal cursor; from there the present sets ours.
  curs_set(1);
  TakeNewSize();
}

void RingBell() {
  if (Screen != nullptr) {
    beep();
  } else {
    WriteAll("\a", 1);
  }
}

}  // namespace terminal
