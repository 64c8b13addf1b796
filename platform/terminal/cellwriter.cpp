#include "platform/terminal/cellwriter.h"

#include <term.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "platform/terminal/parts.h"

namespace terminal {

namespace {

// Where the terminal's cursor stands; -1: not known (ncurses drew, or a character went
// into the last column, after which terminals differ).
int CursorRow = -1;
int CursorColumn = -1;
// The rendition last set (ncurses knows it too).
CellLook Current;
bool CurrentKnown = false;

bool Colours = false;
bool ErasesInColour = false;  // bce: an erase takes the background colour
bool WrapsAtCorner = false;   // writing the bottom right cell scrolls the screen...
bool MarginModes = false;     // ...unless the automatic margins can be switched off
bool EraseLine = false;
bool EraseCharacters = false;

// Below this a run of blanks is cheaper written than erased and moved past.
constexpr int ShortestErasedRun = 10;
// Unchanged cells between two changed ones are written again rather than moved past,
// up to this many, when they need no other rendition.
constexpr int LongestRewrittenGap = 3;

// What the update sends, sent at its end: ncurses' own buffer goes out only when
// ncurses updates the screen, which would end the rendition.
std::string Pending;
int Collect(int c) {
  Pending += static_cast<char>(c);
  return c;
}

bool Flag(const char* name) { return tigetflag(name) > 0; }

const char* String(const char* capability) {
  const char* value = tigetstr(capability);
  return value != nullptr && value != reinterpret_cast<const char*>(-1) && value[0] != '\0' ? value : nullptr;
}

void Send(const char* capability) {
  if (const char* value = String(capability)) tputs(value, 1, Collect);
}

// A rendition through ncurses, the pair in the attributes too as its own updates
// give it: so a change of colour alone is sent as that, without a reset before it.
void Render(attr_t attributes, short pair) {
  vid_puts(attributes | static_cast<attr_t>(COLOR_PAIR(pair)), pair, nullptr, Collect);
}

bool MovesInRendition = false;  // msgr: the cursor may move with a rendition on

// The motion to the bottom left corner, kept ready for a signal handler; its length
// is 0 while it is being made.
char CornerMotion[64];
volatile std::sig_atomic_t CornerMotionLength = 0;

// The shortest of the description's ways from one place to another: the absolute
// address, or from a known place along the row or the column.
std::string Motion(int fromRow, int fromColumn, int row, int column) {
  std::string best;
  auto consider = [&best](const char* capability, int a, int b = 0, const char* before = "") {
    const char* value = String(capability);
    if (value == nullptr) return;
    std::string way = before;
    const char* parameters = tiparm(value, a, b);
    if (parameters == nullptr) return;
    way += parameters;
    if (best.empty() || way.size() < best.size()) best = way;
  };
  consider("cup", row, column);
  // A description without the absolute address has the row's and the column's (the
  // screen refuses any other).
  if (best.empty() && String("vpa") != nullptr && String("hpa") != nullptr) {
    best = tiparm(String("vpa"), row);  // tiparm's result lasts until its next call
    best += tiparm(String("hpa"), column);
  }
  if (fromRow < 0 || fromColumn < 0) return best;
  if (fromRow == row) {
    consider("hpa", column);
    if (column > fromColumn) consider("cuf", column - fromColumn);
    if (column < fromColumn) consider("cub", fromColumn - column);
    if (column == 0) consider("cr", 0);
  } else if (fromColumn == column) {
    consider("vpa", row);
    if (row > fromRow) consider("cud", row - fromRow);
    if (row < fromRow) consider("cuu", fromRow - row);
  } else if (column == 0 && String("cr") != nullptr) {
    consider("vpa", row, 0, String("cr"));
    if (row > fromRow) consider("cud", row - fromRow, 0, String("cr"));
  }
  return best;
}

void MoveTo(int row, int column) {
  if (row == CursorRow && column == CursorColumn) return;
  if (!MovesInRendition && CurrentKnown && Current.attributes != A_NORMAL) {
    Render(A_NORMAL, Current.pair);
    CurrentKnown = false;
  }
  tputs(Motion(CursorRow, CursorColumn, row, column).c_str(), 1, Collect);
  CursorRow = row;
  CursorColumn = column;
}

void SetRendition(const CellLook& look) {
  if (CurrentKnown && look.SameRendition(Current)) return;
  // ncurses keeps it as the terminal's rendition, and sends nothing when it has it
  // already. Going to pair 0 it first resets the colours through its own buffer, past
  // the function given: what came before goes out first, the reset right after it.
  const bool toPairZero = look.pair == 0 && (!CurrentKnown || Current.pair != 0);
  if (toPairZero) SendWritten();
  Render(look.attributes, look.pair);
  // Sends what ncurses holds, waiting for nothing. Its manual promises neither that
  // reset (vid_puts is to pass every character to the function) nor this sending (no
  // call but a screen update, which would end the rendition, says it sends the
  // buffer): the screens' tests in a model of a terminal see a change of either.
  if (toPairZero) delay_output(0);
  Current = look;
  CurrentKnown = true;
}

// A blank that an erase draws as well: a space, not in reverse video, where the erase
// takes the background colour or there are no colours.
bool Erasable(const CellLook& look) {
  return look.length == 1 && look.bytes[0] == ' ' && (look.attributes & (A_REVERSE | A_ALTCHARSET)) == 0 &&
         (ErasesInColour || !Colours);
}

void Put(int row, int column, const CellLook& look) {
  const bool corner = WrapsAtCorner && row == LINES - 1 && column == COLS - 1;
  if (corner && !MarginModes) return;  // it would scroll the whole screen up
  MoveTo(row, column);
  SetRendition(look);
  if (corner) Send("rmam");
  Pending.append(look.bytes, look.length);
  if (corner) Send("smam");
  if (++CursorColumn >= COLS) CursorRow = CursorColumn = -1;
}

}  // namespace

void SendWritten() {
  if (Pending.empty()) return;
  FlushScreen();
  WriteAll(Pending.data(), Pending.size());
  Pending.clear();
}

bool CellLook::operator==(const CellLook& other) const {
  return SameRendition(other) && length == other.length && std::memcmp(bytes, other.bytes, length) == 0;
}

void LearnTerminal(bool colours) {
  Colours = colours;
  ErasesInColour = Flag("bce");
  WrapsAtCorner = Flag("am") && !Flag("xenl");
  MarginModes = Capability("smam") && Capability("rmam");
  EraseLine = Capability("el");
  EraseCharacters = Capability("ech");
  MovesInRendition = Flag("msgr");
  ForgetCursorPlace();
}

void ForgetCursorPlace() {
  CursorRow = CursorColumn = -1;
  CurrentKnown = false;
  // The screen's size may be new.
  CornerMotionLength = 0;
  const std::string motion = Motion(-1, -1, LINES - 1, 0);
  if (motion.size() <= sizeof CornerMotion) {
    std::memcpy(CornerMotion, motion.data(), motion.size());
    CornerMotionLength = static_cast<std::sig_atomic_t>(motion.size());
  }
}

void CursorToCornerNow() {
  const std::sig_atomic_t length = CornerMotionLength;
  if (length <= 0) return;
  ssize_t written = ::write(OutputFd, CornerMotion, static_cast<std::size_t>(length));
  (void)written;  // in a signal handler nothing more can be done about it
}

void WriteRow(int row, const CellLook* looks, const bool* changed, int width) {
  for (int column = 0; column < width; ++column) {
    if (!changed[column]) continue;
    const CellLook& look = looks[column];
    if (Erasable(look)) {
      int end = column;
      while (end + 1 < width && looks[end + 1] == look) ++end;
      const bool toTheEnd = end == width - 1 && width == COLS;
      if ((toTheEnd && EraseLine) || (end - column + 1 >= ShortestErasedRun && EraseCharacters)) {
        MoveTo(row, column);
        SetRendition(look);
        if (toTheEnd && EraseLine) {
          Send("el");
        } else {
          tputs(tiparm(String("ech"), end - column + 1), 1, Collect);
        }
        column = end;  // the cursor stays where the erase began
        continue;
      }
    }
    // A short gap of cells in the rendition on now costs less written than moved past.
    if (CursorRow == row && CursorColumn < column && column - CursorColumn <= LongestRewrittenGap &&
        CurrentKnown) {
      bool sameRendition = true;
      for (int c = CursorColumn; c < column; ++c) sameRendition = sameRendition && looks[c].SameRendition(Current);
      if (sameRendition)
        for (int c = CursorColumn; c < column; ++c) Put(row, c, looks[c]);
    }
    Put(row, column, look);
  }
}

void PlaceCursor(int row, int column, const CellLook& there) {
  MoveTo(row, column);
  SetRendition(there);
}

void HandCursorBack() {
  MoveTo(LINES - 1, 0);
  SendWritten();
}

}  // namespace terminal
