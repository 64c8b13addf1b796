#include "platform/terminal/kitty.h"

#include "platform/terminal/keydecoder_pc.h"

namespace kitty {

namespace {

using pckeys::Function;
using pckeys::Modifiers;

// The keypad's own key numbers.
constexpr int KeypadZero = 57399;
constexpr int KeypadDecimal = 57409;
constexpr int KeypadLeft = 57417;
constexpr int KeypadBegin = 57427;

// The keypad digits as cursor keys, 0 to 9 (5 gives nothing).
constexpr int KeypadNavigation[] = {
    static_cast<int>(Function::Ins),  static_cast<int>(Function::End),
    static_cast<int>(Function::Down), static_cast<int>(Function::PgDn),
    static_cast<int>(Function::Left), -1,
    static_cast<int>(Function::Right), static_cast<int>(Function::Home),
    static_cast<int>(Function::Up),   static_cast<int>(Function::PgUp),
};

// From KP_LEFT to KP_DELETE, in the protocol's order.
constexpr Function KeypadCursorKeys[] = {
    Function::Left, Function::Right, Function::Up,  Function::Down, Function::PgUp,
    Function::PgDn, Function::Home,  Function::End, Function::Ins,  Function::Del,
};

void Keypad(int code, const std::u32string& text, Modifiers m, std::vector<KeyEvent>& out) {
  bool typesText = m.numLock || !text.empty();
  if (code >= KeypadZero && code < KeypadZero + 10) {
    int digit = code - KeypadZero;
    if (typesText) {
      pckeys::TextKey(static_cast<char32_t>('0' + digit), 0, text, m, out);
    } else if (KeypadNavigation[digit] >= 0) {
      out.push_back(pckeys::FunctionKey(static_cast<Function>(KeypadNavigation[digit]), m));
    }
    return;
  }
  if (code == KeypadDecimal) {
    if (typesText) {
      pckeys::TextKey('.', 0, text, m, out);
    } else {
      out.push_back(pckeys::FunctionKey(Function::Del, m));
    }
    return;
  }
  if (code > KeypadDecimal && code < KeypadLeft) {
    // divide, multiply, subtract, add, enter, equal, separator
    static constexpr char32_t Characters[] = {'/', '*', '-', '+', 13, '=', ','};
    pckeys::TextKey(Characters[code - KeypadDecimal - 1], 0, {}, m, out);
    return;
  }
  if (code >= KeypadLeft && code < KeypadBegin) {
    out.push_back(pckeys::FunctionKey(KeypadCursorKeys[code - KeypadLeft], m));
  }
}

}  // namespace

void DecodeKeyEvent(const CsiSequence& s, std::vector<KeyEvent>& out) {
  if (s.At(1, 1, 1) == 3) return;  // a release: the PC's keyboard buffer saw nothing
  int code = s.At(0);
  if (code < 0) return;
  Modifiers m = pckeys::FromParameter(s.At(1));
  if (code == LeftCtrl || code == RightCtrl) {
    out.push_back({KeyEvent::CtrlPress, 0});  // a press, or a repeat while it is held
    return;
  }
  std::u32string text;
  if (s.parameters.size() > 2) {
    for (int c : s.parameters[2]) {
      if (c > 0) text.push_back(static_cast<char32_t>(c));
    }
  }
  if (code >= KeypadZero && code <= KeypadBegin) {
    Keypad(code, text, m, out);
    return;
  }
  // The other keys of the private use area (modifier and lock keys, media keys,
  // F13 and beyond) had no code on the PC.
  if (code >= 0xE000 && code <= 0xF8FF) return;
  int shifted = s.At(0, 1, 0);
  pckeys::TextKey(static_cast<char32_t>(code), static_cast<char32_t>(shifted), text, m, out);
}

}  // namespace kitty
