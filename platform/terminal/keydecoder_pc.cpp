/*
 * Turns a key and its modifiers into the PC's key events. Function and cursor keys are looked up
 * in one table, with the modifiers selecting the column. Character keys go through TextKey, which
 * tries Ctrl, then Alt, then plain typing, where characters are converted to code page 437.
 * Nothing is kept between calls: events are appended to the caller's vector, and a combination
 * without a code appends nothing.
 */
#include "platform/terminal/keydecoder_pc.h"

#include "platform/console/cp437.h"

namespace pckeys {

namespace {

// Scan codes of each function key: plain (Shift gives the same for the cursor
// block), with Shift, with Ctrl, with Alt.
struct FunctionCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

// Indexed by the value of Function, so the rows must stay in the enum's order: F1 to F12, then
// Home, Up, PgUp and so on.
constexpr FunctionCodes FunctionTable[] = {
    {59, 84, 94, 104},   {60, 85, 95, 105},   {61, 86, 96, 106},   {62, 87, 97, 107},
    {63, 88, 98, 108},   {64, 89, 99, 109},   {65, 90, 100, 110},  {66, 91, 101, 111},
    {67, 92, 102, 112},  {68, 93, 103, 113},  {133, 135, 137, 139}, {134, 136, 138, 140},
    {71, 71, 119, 151},  {72, 72, 141, 152},  {73, 73, 132, 153},  {75, 75, 115, 155},
    {77, 77, 116, 157},  {79, 79, 117, 159},  {80, 80, 145, 160},  {81, 81, 118, 161},
    {82, 82, 146, 162},  {83, 83, 147, 163},
};
// Catches a missing or extra row, but not two rows swapped. It relies on Del staying the last
// enumerator.
static_assert(std::size(FunctionTable) == static_cast<std::size_t>(Function::Del) + 1);

KeyEvent Extended(std::uint8_t scan, bool ctrl) { return {KeyEvent::Extended, scan, ctrl}; }
KeyEvent Code(std::uint8_t code, bool ctrl) { return {KeyEvent::Code, code, ctrl}; }

char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
char32_t Upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Ctrl with a character key: the control code the PC gave, or none.
bool CtrlCombination(char32_t base, std::vector<KeyEvent>& out) {
  char32_t c = Lower(base);
  if (c >= 'a' && c <= 'z') {
    // The letter's place in the alphabet: 'c' gives 99 - 97 + 1 = 3.
    out.push_back(Code(static_cast<std::uint8_t>(c - 'a' + 1), true));
    return true;
  }
  switch (c) {
    case '2':
    case '@': out.push_back(Extended(3, true)); return true;  // Ctrl+2: 0, 3 on the PC
    case ' ': out.push_back(Code(' ', true)); return true;
    case '[': out.push_back(Code(27, true)); return true;
    case '\\': out.push_back(Code(28, true)); return true;
    case ']': out.push_back(Code(29, true)); return true;
    case '6':
    case '^': out.push_back(Code(30, true)); return true;
    case '-':
    case '_': out.push_back(Code(31, true)); return true;
    case 13: out.push_back(Code(10, true)); return true;        // Ctrl+Enter: line feed
    case 8:
    case 127: out.push_back(Code(127, true)); return true;      // Ctrl+Backspace
    case 9: out.push_back(Extended(148, true)); return true;     // Ctrl+Tab
    case 27: out.push_back(Code(27, true)); return true;
    default: return false;
  }
}

bool AltCombination(char32_t base, std::vector<KeyEvent>& out) {
  switch (base) {
    case 13: out.push_back(Extended(28, false)); return true;
    case 8:
    case 127: out.push_back(Extended(14, false)); return true;
    case 9: out.push_back(Extended(165, false)); return true;
    case 27: out.push_back(Extended(1, false)); return true;
    case ' ': out.push_back(Code(' ', false)); return true;  // the PC typed the blank
    default: break;
  }
  std::uint8_t scan = AltScanCode(base);
  if (scan == 0) return false;
  out.push_back(Extended(scan, false));
  return true;
}

void TypeCharacter(char32_t c, std::vector<KeyEvent>& out) {
  // The -1 for "types nothing" must be caught before the cast, which would turn it into code 255.
  int code = TypedCode(c);
  if (code >= 0) out.push_back(Code(static_cast<std::uint8_t>(code), false));
}

}  // namespace

Modifiers FromParameter(int parameter) {
  Modifiers m;
  // An absent parameter arrives here as -1 or 0 and leaves every modifier off.
  if (parameter < 1 || parameter > 256) return m;
  // Parameter 6 gives bits 5, which is 1 + 4: Shift and Ctrl.
  int bits = parameter - 1;
  m.shift = (bits & 1) != 0;
  m.alt = (bits & 2) != 0;
  m.ctrl = (bits & 4) != 0;
  m.capsLock = (bits & 64) != 0;
  m.numLock = (bits & 128) != 0;
  return m;
}

KeyEvent FunctionKey(Function key, Modifiers m) {
  const FunctionCodes& codes = FunctionTable[static_cast<std::size_t>(key)];
  // Alt outranks Ctrl, and Ctrl outranks Shift. Ctrl+Alt+F1 gives scan code 104 with the Ctrl flag
  // still set.
  if (m.alt) return Extended(codes.alt, m.ctrl);
  if (m.ctrl) return Extended(codes.ctrl, true);
  if (m.shift) return Extended(codes.shift, false);
  return Extended(codes.plain, false);
}

std::uint8_t AltScanCode(char32_t c) {
  static constexpr char Rows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  // Scan codes run on along a keyboard row, so a letter's code is its row's start plus its
  // position: 'd' is 30 + 2 = 32.
  static constexpr std::uint8_t RowStarts[] = {16, 30, 44};
  c = Lower(c);
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t i = 0; Rows[r][i] != '\0'; ++i) {
      if (c == static_cast<char32_t>(Rows[r][i])) return static_cast<std::uint8_t>(RowStarts[r] + i);
    }
  }
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
  switch (c) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    default: return 0;
  }
}

int TypedCode(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  if (c < 0x80) return -1;
  int code = UnicodeToCp437(c);
  // The graphic glyphs of the control codes type nothing: their codes are keys.
  return code >= 0x80 ? code : -1;
}

void TextKey(char32_t base, char32_t shifted, const std::u32string& text, Modifiers m,
             std::vector<KeyEvent>& out) {
  if (m.ctrl && !m.alt) {
    CtrlCombination(base, out);
    return;
  }
  // Ctrl+Alt lands here too and is treated as Alt alone, as these events carry no Ctrl flag.
  if (m.alt) {
    AltCombination(base, out);
    return;
  }
  // Tested before the reported text, so these keys give their own codes whatever text came with
  // them.
  switch (base) {
    case 13: out.push_back(Code(13, false)); return;
    case 9: out.push_back(m.shift ? Extended(15, false) : Code(9, false)); return;
    case 8:
    case 127: out.push_back(Code(8, false)); return;
    case 27: out.push_back(Code(27, false)); return;
    default: break;
  }
  if (!text.empty()) {
    for (char32_t c : text) TypeCharacter(c, out);
    return;
  }
  if (m.shift && shifted != 0) {
    TypeCharacter(shifted, out);
    return;
  }
  // Shift and Caps Lock cancel out: with both on, 'a' stays 'a'. Upper changes ASCII letters only,
  // so a digit is typed as it is.
  bool upper = m.shift != m.capsLock;
  TypeCharacter(upper ? Upper(base) : base, out);
}

}  // namespace pckeys
