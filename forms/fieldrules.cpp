/*
 * Decides which key codes count as typed characters and how a finished value is filled to its
 * field's width, all without touching the screen.
 */
#include "forms/fieldrules.h"

#include <string>

#include "forms/commands.h"
#include "forms/field.h"
#include "screen/hotkeys.h"

namespace {

std::uint8_t NoSecondCode() { return 0; }

}  // namespace

bool TypesCharacter(std::uint8_t code) { return code >= 0x20 && !IsHotKey(code); }

bool TypedAsCharacter(std::uint8_t key) {
  if (!TypesCharacter(key)) return false;  // 0 only starts an extended key
  // The lookup is only a question here, so LastCommand is put back afterwards; RunForm's switch
  // acts on that variable.
  CommandCode saved = LastCommand;
  bool typed = CommandForKey(key, NoSecondCode) == CmdNone;
  LastCommand = saved;
  return typed;
}

char TypedChar(FieldKind kind, char c) {
  if (kind == FieldKind::UpperText && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c;
}

bool AcceptsChar(FieldKind kind, char c) {
  switch (kind) {
    case FieldKind::Numeric:
    case FieldKind::Grouped:
      return std::string_view("*+-.0123456789E").find(c) != std::string_view::npos;
    case FieldKind::Digits:
    case FieldKind::Date:
      return std::string_view("*0123456789").find(c) != std::string_view::npos;
    case FieldKind::Text:
    case FieldKind::UpperText:
      return true;
    case FieldKind::Caption:
      return false;
  }
  return false;
}

Text LeftNumber(std::string_view text, std::uint8_t width) {
  std::string s(text);
  // For all blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is erased
  // and width 3 ends as "000".
  s.erase(s.find_last_not_of(' ') + 1);
  const char fill = s.find('*') != std::string::npos ? '*' : '0';
  // "12*" at width 5 becomes "**12*"; a text already longer than the width is not cut.
  if (s.size() < width) s.insert(0, width - s.size(), fill);
  return s;
}

Text LeftText(FieldKind kind, std::string_view text, std::uint8_t width) {
  Text t = text;
  if (kind == FieldKind::UpperText)
    while (t.Length() < width) t += ' ';
  return t;
}
