// All output to the terminal's screen happens here: the cells of the PC screen and
// the hardware cursor, changed cells only, written through cellwriter.h on a screen
// ncurses sets up, clears and gives back.
// Before term.h, whose macros (lines, columns, ...) would spoil its declarations.
#include "platform/console/text.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/cp437.h"
#include "platform/pc/bios.h"
#include "platform/pc/screenbuffer.h"
#include "platform/terminal/cellwriter.h"
#include "platform/terminal/describedkeys.h"
#include "platform/terminal/glyph.h"
#include "platform/terminal/notice.h"
#include "platform/terminal/palette.h"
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
// ncurses writes through a descriptor of its own, so that what it holds back can be
// dropped when the program ends before anything was shown.
FILE* ScreenOutput = nullptr;
termios ModesFound{};
bool ModesKnown = false;
bool AlternateScreen = false;  // the terminal keeps the shell's screen aside meanwhile
bool Pictured = false;         // something was drawn on the terminal's screen
Colours Scheme = Colours::None;
std::uint8_t Shown[ShownBytes];
bool ShownValid = false;  // false: every cell is looked at again at the next present
// What each cell of the terminal shows, as it was sent; not known: the terminal is
// cleared and every cell drawn at the next present.
CellLook ShownLooks[ScreenRows][ScreenColumns];
bool PictureKnown = false;
int ShownMode = -1;
HardwareCursor ShownCursor;
bool CursorValid = false;
int CursorVisibility = -1;  // what curs_set last got
bool TooSmall = false;
bool Utf8Glyphs = true;
// Without UTF-8, the locale's 8-bit set: its own byte for each glyph it holds.
Charset EightBitSet = Charset::Ascii;

Colouring Chosen;  // the palette, and the description ncurses draws with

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
  const int colours = PaletteColourNumbers(Chosen.palette, COLORS);
  if (colours >= 16 && COLOR_PAIRS >= 1 + 8 * 16) {
    Scheme = Colours::Sixteen;
  } else if (colours >= 8 && COLOR_PAIRS >= 1 + 8 * 8) {
    Scheme = Colours::Eight;
  } else if (colours >= 8 && COLOR_PAIRS >= 8 * 8) {
    Scheme = Colours::EightShort;
  } else {
    return;
  }
  // Every colour the cells use has a pair of its own; pair 0, which ncurses goes
  // back to after each update, can then be the terminal's default and costs only a
  // short reset on the wire. The short scheme needs pair 0 for grey on black, unless
  // the cells are monochrome (NO_COLOR): they have pair 0 alone, which must then send
  // no colour at all.
  if (Scheme != Colours::EightShort || Chosen.palette == Palette::Monochrome) use_default_colors();
  int foregrounds = Scheme == Colours::Sixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < foregrounds; ++fg) {
      short pair = PairOf(fg, bg);
      if (pair != 0)
        init_extended_pair(pair, PaletteColour(Chosen.palette, fg), PaletteColour(Chosen.palette, bg));
    }
  }
}

// How the cell of `character` in `attribute` is shown on the terminal.
CellLook LookOf(std::uint8_t character, std::uint8_t attribute) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  CellLook look;
  look.attributes = (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
  bool blank = false;
  if (CurrentTextMode() == 7 || Scheme == Colours::None) {
    const MonochromeLook mono = MonochromeCell(attribute);
    if (mono.reverse) look.attributes |= A_REVERSE;
    if (mono.bright) look.attributes |= A_BOLD;
    blank = mono.blank;
  } else {
    const ColourPair shown = ShownPair(Chosen.palette, {foreground, background});
    look.pair = PairOf(shown.foreground, shown.background);
    if (Scheme != Colours::Sixteen && (shown.foreground & 8) != 0) look.attributes |= A_BOLD;
  }
  if (!Utf8Glyphs) {
    const int own = blank ? -1 : TerminalCharsetByte(EightBitSet, character);
    if (own >= 0) {
      look.bytes[0] = static_cast<char>(own);
      look.length = 1;
      return look;
    }
    NarrowGlyph narrow = blank ? NarrowGlyph{} : TerminalNarrowGlyph(character);
    chtype shown = narrow.lineDrawing ? NCURSES_ACS(narrow.character)
                                      : static_cast<chtype>(static_cast<unsigned char>(narrow.character));
    // The line-drawing set where the description has the character in it, else its stand-in.
    look.attributes |= shown & A_ALTCHARSET;
    look.bytes[0] = static_cast<char>(shown & A_CHARTEXT);
    look.length = 1;
    return look;
  }
  const std::string glyph = Utf8Of(blank ? U' ' : TerminalGlyph(character));
  look.length = static_cast<std::uint8_t>(std::min(glyph.size(), sizeof look.bytes));
  std::memcpy(look.bytes, glyph.data(), look.length);
  return look;
}

void Refresh() {
  Pictured = true;
  wrefresh(stdscr);
}

void ShowNotice() {
  // ncurses has not seen the cells the presenter wrote: it draws the notice on a
  // cleared screen.
  clearok(curscr, TRUE);
  werase(stdscr);
  for (const NoticeLine& line : LaidOutNotice(COLS, LINES)) mvwaddstr(stdscr, line.row, line.column, line.text.c_str());
  if (CursorVisibility != 0) {
    curs_set(0);
    CursorVisibility = 0;
  }
  Refresh();
  ForgetCursorPlace();
}

// A cleared screen for the cells, by ncurses (which then takes the whole screen for
// blank): blanks as pair 0 shows them (the terminal's default colours, or light grey
// on black), erased or, where an erase would not take those colours, written.
void ClearForCells() {
  werase(stdscr);
  wmove(stdscr, 0, 0);
  clearok(curscr, TRUE);
  Refresh();
  ForgetCursorPlace();
  for (auto& row : ShownLooks)
    for (CellLook& cell : row) cell = CellLook{};
  PictureKnown = true;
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
}


// A refusal of the terminal type, as it goes to the console: the type comes from
// outside, and is shown as names are, so that no byte of it drives the terminal.
std::string TypeRefused(const char* term, std::string_view why) {
  return ConsoleLine().Text("il tipo di terminale \"").Name(term != nullptr ? term : "").Text("\" " + std::string(why)).Bytes();
}

// The program needs a terminal that places the cursor anywhere; any other is refused
// before it is touched.
bool TerminalFits(std::string& error) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0') {
    error = ConsoleLine().Text("nessun tipo di terminale: la variabile TERM \x8A vuota o manca").Bytes();
    return false;
  }
  int status = 0;
  if (setupterm(term, OutputFd, &status) != OK) {
    error = TypeRefused(term, "non \x8A conosciuto");
    return false;
  }
  bool placesCursor = Capability("cup") || (Capability("hpa") && Capability("vpa"));
  AlternateScreen = Capability("smcup");
  del_curterm(cur_term);
  if (!placesCursor) {
    error = TypeRefused(term, "non sa posizionare il cursore");
    return false;
  }
  return true;
}

void CloseScreenOutput() {
  if (ScreenOutput != nullptr) std::fclose(ScreenOutput);
  ScreenOutput = nullptr;
}

}  // namespace

bool Capability(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1) && value[0] != '\0';
}

void SendCapability(const char* name) {
  static std::string bytes;
  bytes.clear();
  if (!Capability(name)) return;
  tputs(tigetstr(name), 1, [](int c) {
    bytes += static_cast<char>(c);
    return c;
  });
  FlushScreen();  // after what ncurses holds back
  WriteAll(bytes.data(), bytes.size());
}

bool OpenScreen(bool utf8, std::string& error) {
  if (!TerminalFits(error)) return false;
  Chosen = ColouringFor(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("KOBRAX_PALETTE"),
                        std::getenv("NO_COLOR"));
  Utf8Glyphs = utf8;
  EightBitSet = ConsoleLocaleCharset();
  int descriptor = dup(OutputFd);
  ScreenOutput = descriptor >= 0 ? fdopen(descriptor, "w") : nullptr;
  if (ScreenOutput == nullptr) {
    if (descriptor >= 0) close(descriptor);
    error = ConsoleLine().Text("il terminale non si pu\x95 aprire in scrittura").Bytes();
    return false;
  }
  ModesKnown = tcgetattr(InputFd, &ModesFound) == 0;
  // The size comes from the terminal itself, not from LINES/COLUMNS left in the environment.
  use_tioctl(TRUE);
  Screen = newterm(Chosen.description.empty() ? nullptr : Chosen.description.c_str(), ScreenOutput, stdin);
  if (Screen == nullptr) {
    CloseScreenOutput();
    error = TypeRefused(std::getenv("TERM"), "non \x8A conosciuto");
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
  LearnTerminal(Scheme != Colours::None);
  // The keys as the description names them, beside the decoder's tables.
  Decoder().SetNamedKeys(DescribedKeys());
  ShownValid = false;
  PictureKnown = false;
  CursorValid = false;
  CursorVisibility = -1;
  TooSmall = false;
  Pictured = false;
  // Nothing is drawn before the first picture: a program that ends before it leaves
  // the screen as it found it. A terminal with a screen of its own for the program
  // switches to it now, so that what is asked of it (the kitty keys) holds there;
  // hiding the cursor sends that out.
  if (AlternateScreen) {
    curs_set(0);
    CursorVisibility = 0;
  }
  return true;
}

void CloseScreen() {
  if (Screen == nullptr) return;
  if (Pictured || AlternateScreen) {
    if (Pictured) HandCursorBack();
    endwin();  // program modes off, cursor back to normal, main screen
    // Without a screen of its own the program's last picture would stay under the
    // shell's prompt: the screen is cleared in the terminal's normal colours.
    if (Pictured && !AlternateScreen) {
      SendCapability("sgr0");
      SendCapability("op");
      SendCapability("clear");
    }
  } else {
    // Only setting up was said to the terminal, and that would move its cursor:
    // it is dropped, and the modes are put back by hand.
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, fileno(ScreenOutput));
      close(null);
    }
  }
  delscreen(Screen);
  Screen = nullptr;
  CloseScreenOutput();
  if (ModesKnown) tcsetattr(InputFd, TCSANOW, &ModesFound);
}

void FlushScreen() {
  if (Screen != nullptr) std::fflush(ScreenOutput);
}

bool NoticeStands(int& width, int& height) {
  if (Screen == nullptr || !TooSmall) return false;
  width = COLS;
  height = LINES;
  return true;
}

Palette ScreenPalette() { return Chosen.palette; }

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
    PictureKnown = false;
    CursorVisibility = -1;
    werase(stdscr);
  }
  const std::uint8_t* cells = CellMemory();
  int mode = CurrentTextMode();
  if (mode != ShownMode) {
    ShownMode = mode;  // the attributes mean something else now
    ShownValid = false;
  }
  if (!PictureKnown) {
    ClearForCells();
    ShownValid = false;
  }
  bool changed = false;
  for (int row = 0; row < ScreenRows; ++row) {
    const std::uint8_t* line = cells + static_cast<std::size_t>(row) * ScreenRowBytes;
    std::uint8_t* shownLine = Shown + static_cast<std::size_t>(row) * ScreenRowBytes;
    if (ShownValid && std::memcmp(line, shownLine, ScreenRowBytes) == 0) continue;
    std::memcpy(shownLine, line, ScreenRowBytes);
    CellLook looks[ScreenColumns];
    bool differs[ScreenColumns];
    bool any = false;
    for (int column = 0; column < ScreenColumns; ++column) {
      std::size_t at = static_cast<std::size_t>(column) * 2;
      looks[column] = LookOf(line[at], line[at + 1]);
      differs[column] = !(looks[column] == ShownLooks[row][column]);
      any = any || differs[column];
    }
    if (!any) continue;
    WriteRow(row, looks, differs, ScreenColumns);
    std::copy(looks, looks + ScreenColumns, ShownLooks[row]);
    changed = true;
  }
  ShownValid = true;
  HardwareCursor cursor = CurrentHardwareCursor();
  bool cursorMoved = !CursorValid || cursor.visible != ShownCursor.visible ||
                     (cursor.visible && (cursor.row != ShownCursor.row || cursor.column != ShownCursor.column));
  if (!changed && !cursorMoved) return;  // nothing to send
  SendWritten();  // before the cursor's visibility, which ncurses sends at once
  ShowCursor(cursor);
  ShownCursor = cursor;
  CursorValid = true;
  const std::size_t at =
      static_cast<std::size_t>(cursor.row) * ScreenRowBytes + static_cast<std::size_t>(cursor.column) * 2;
  PlaceCursor(cursor.row, cursor.column, LookOf(cells[at], cells[at + 1]));
  SendWritten();
  Pictured = true;
}

void TakeNewSize() {
  if (Screen == nullptr) return;
  winsize size{};
  if (ioctl(OutputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  // Whatever the terminal kept of the old picture is drawn over whole.
  PictureKnown = false;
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
