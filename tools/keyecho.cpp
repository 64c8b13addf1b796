// keyecho: shows the key codes the platform reads from the terminal, one line per
// key (the codes that arrived together), 255 for a press of the Ctrl key. Used by
// the terminal's end-to-end tests and for trying a terminal out. b beeps, f ends it
// with the fatal screen error, x twice ends it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/exitsteps.h"
#include "platform/console/ioerror.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screenbuffer.h"
#include "platform/terminal/terminal.h"
#include "screen/display.h"
#include "screen/screenstack.h"

namespace {

constexpr std::uint8_t CtrlMakeCode = 29;
constexpr std::uint8_t CtrlPressCode = 255;
constexpr std::uint16_t FatalNumber = 102;

// A small vector 9 handler of our own: the Ctrl key's make code raises a flag.
volatile bool CtrlPressed = false;
void NoteCtrlKey(std::uint8_t makeCode) {
  if (makeCode == CtrlMakeCode) CtrlPressed = true;
}

bool CodeWaiting() { return CtrlPressed || KeyAvailable(); }

// The next code, 255 for a Ctrl press; any code read clears the Ctrl flag.
std::uint8_t NextCode() {
  while (!CodeWaiting()) WaitForInput();
  std::uint8_t code = CtrlPressed ? CtrlPressCode : ReadKeyboard();
  CtrlPressed = false;
  return code;
}

void PutCell(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  std::uint8_t* cell = CellMemory() + static_cast<std::size_t>(row - 1) * ScreenRowBytes +
                       static_cast<std::size_t>(column - 1) * 2;
  cell[0] = character;
  cell[1] = attribute;
}

void PutText(int column, int row, const std::string& text, std::uint8_t attribute) {
  for (char c : text) PutCell(column++, row, static_cast<std::uint8_t>(c), attribute);
}

// A double frame round the screen with a single line under the heading (code page 437).
void DrawFrame(std::uint8_t attribute) {
  for (int column = 2; column < ScreenColumns; ++column) {
    PutCell(column, 1, 0xCD, attribute);
    PutCell(column, 4, 0xC4, attribute);
    PutCell(column, ScreenRows, 0xCD, attribute);
  }
  for (int row = 2; row < ScreenRows; ++row) {
    PutCell(1, row, 0xBA, attribute);
    PutCell(ScreenColumns, row, 0xBA, attribute);
  }
  PutCell(1, 1, 0xC9, attribute);
  PutCell(ScreenColumns, 1, 0xBB, attribute);
  PutCell(1, 4, 0xC7, attribute);
  PutCell(ScreenColumns, 4, 0xB6, attribute);
  PutCell(1, ScreenRows, 0xC8, attribute);
  PutCell(ScreenColumns, ScreenRows, 0xBC, attribute);
}

void DrawHeading(std::uint8_t attribute) {
  TerminalFacts facts = CurrentTerminalFacts();
  PutText(3, 2, "Key codes (255: the Ctrl key). b beeps, f fails. Type x twice to leave.", attribute);
  std::string about = std::string(CurrentTextMode() == 7 ? "monochrome" : "colour") +
                      ", colours " + std::to_string(facts.colours) + ", palette " + facts.palette +
                      ", kitty keys " +
                      (facts.kittyKeys ? "on" : "off") + ", Linux console " +
                      (facts.linuxConsole ? "yes" : "no");
  PutText(3, 3, about, attribute);
}

// The heading again when the terminal's answers come in (the kitty keys, say), and
// a line in the log that says what they were.
std::uint8_t HeadingAttribute = 0;
void RedrawHeading() {
  DrawHeading(HeadingAttribute);
  WriteText(std::string("terminal answered: kitty keys ") + (CurrentTerminalFacts().kittyKeys ? "on" : "off"));
  WriteNewLine();
}

}  // namespace

int main() {
  SetProgramName("keyecho");
  if (!StartTerminal()) return 1;
  SetKeyboardVector(NoteCtrlKey);

  const std::uint8_t frame = CurrentTextMode() == 7 ? 0x70 : 0x1F;
  const std::uint8_t text = 0x07;
  SetCurrentAttribute(frame);
  ClearWindow();
  DrawFrame(frame);
  DrawHeading(frame);
  HeadingAttribute = frame;
  WhenTerminalFactsChange(RedrawHeading);
  SetTextWindow(3, 5, ScreenColumns - 2, ScreenRows - 1);
  SetCurrentAttribute(text);
  ClearWindow();

  int keys = 0;
  int xInARow = 0;
  for (;;) {
    std::vector<std::uint8_t> codes{NextCode()};
    while (CodeWaiting()) codes.push_back(NextCode());
    std::string line = "key " + std::to_string(++keys) + ":";
    for (std::uint8_t c : codes) line += " " + std::to_string(c);
    WriteText(line);
    WriteNewLine();
    for (std::uint8_t c : codes) {
      xInARow = c == 'x' ? xInARow + 1 : 0;
      if (c == 'b') Beep();
      if (c == 'f') FatalError(FatalNumber);
    }
    if (xInARow >= 2) ExitProgram(0);
  }
}
