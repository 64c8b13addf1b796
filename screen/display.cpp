/*
 * Turns colour numbers into the text attribute byte and passes cursor and speaker requests to the
 * platform layer. DetectDisplay has to run before the colour setters, since both consult
 * Monochrome, which is false until then. The setters share the current attribute: each replaces
 * its own bits and keeps the other's.
 */
#include "screen/display.h"

#include "platform/pc/backend.h"
#include "platform/pc/bios.h"
#include "platform/pc/screenbuffer.h"
#include "platform/pc/speaker.h"

bool Monochrome = false;
std::uint8_t* VideoCells = nullptr;

namespace {

constexpr int MonochromeMode = 7;
constexpr std::uint8_t ForegroundBits = 0x0F;
constexpr std::uint8_t BackgroundBits = 0x70;
constexpr std::uint8_t BlinkBit = 0x80;

}  // namespace

// One buffer stands for both adapters' cell memory, so both segments lead to it.
void DetectDisplay() {
  Monochrome = CurrentTextMode() == MonochromeMode;
  VideoCells = CellMemory();
  HideCursor();
}

void SetForeground(std::uint8_t colour) {
  std::uint8_t v = colour;
  if (Monochrome) v = colour != 0 ? 15 : 0;
  std::uint8_t attribute = CurrentAttribute() & BackgroundBits;
  // Colours from 16 up blink: 20 over background 0 gives 0x84. The mask above dropped the old
  // blink bit, so a colour below 16 ends blinking.
  if (v >= 16)
    attribute = static_cast<std::uint8_t>(attribute | (v % 16) | BlinkBit);
  else
    attribute = static_cast<std::uint8_t>(attribute | v);
  SetCurrentAttribute(attribute);
}

void SetBackground(std::uint8_t colour) {
  std::uint8_t v = colour;
  if (Monochrome) v = colour == 7 ? 7 : 0;
  std::uint8_t attribute = CurrentAttribute() & (ForegroundBits | BlinkBit);
  // The remainder keeps the colour out of the blink bit: 9 becomes 1, stored as 0x10.
  SetCurrentAttribute(static_cast<std::uint8_t>(attribute | ((v % 8) << 4)));
}

void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine) { BiosSetCursorType(startLine, endLine); }
void SetInsertCursor() { SetCursorShape(0, 13); }
void SetOverwriteCursor() { SetCursorShape(0, 13); }
void HideCursor() { SetCursorShape(17, 16); }

std::uint8_t ReadScreenChar() { return BiosReadCharacter(); }

void SetScreenCursor(std::uint8_t column, std::uint8_t row) {
  // Callers count from 1, column first; the BIOS counts from 0, row first: column 1, row 25 goes
  // out as 24, 0.
  BiosSetCursorPosition(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1));
}

void ResetScreen() {
  SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  SetBackground(0);
  SetForeground(7);
  ClearWindow();
  SetInsertCursor();
}

void Beep() {
  SpeakerOn(660);
  DelayMilliseconds(100);
  SpeakerOn(440);
  DelayMilliseconds(100);
  SpeakerOff();
  Backend().Present();  // whatever the beep is about is on the screen by now
}
