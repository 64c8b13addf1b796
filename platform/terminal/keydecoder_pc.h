#pragma once
// The PC's codes for keys and their Shift, Ctrl and Alt forms: one table for every
// way a terminal reports a key (plain bytes, escape sequences, kitty key events).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/keydecoder.h"

namespace pckeys {

enum class Function : std::uint8_t {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del,
};

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool capsLock = false;
  bool numLock = false;
};
// The terminals' modifier parameter: 1 + a bit mask (1 Shift, 2 Alt, 4 Ctrl, 8 Super,
// ..., 64 Caps Lock, 128 Num Lock); an absent or invalid one means none.
Modifiers FromParameter(int parameter);

// The extended key of a function or cursor key in the form its modifiers select.
KeyEvent FunctionKey(Function key, Modifiers m);

// The scan code the PC gave for Alt with the key of this character; 0 when none.
std::uint8_t AltScanCode(char32_t c);

// The code page 437 code a typed character puts into the buffer; -1 when it types
// nothing here (a control character, or a character the code page lacks).
int TypedCode(char32_t c);

// A key that stands for a character: `base` its unshifted character (13 Enter, 9 Tab,
// 127 or 8 Backspace, 27 Esc included), `shifted` its Shift form when known (0: not
// known), `text` what it typed when the terminal said so. Appends the key's event, or
// nothing when the PC had no code for this combination.
void TextKey(char32_t base, char32_t shifted, const std::u32string& text, Modifiers m,
             std::vector<KeyEvent>& out);

}  // namespace pckeys
