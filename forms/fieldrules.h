#pragma once
// The rules of the field editor that need no screen: which characters a field kind
// takes and what its text becomes when the editor is left. The editor applies them
// key by key; CONFNODO's command line takes whole values by the same rules.
#include <cstdint>
#include <string_view>

#include "common/text.h"

enum class FieldKind : std::uint8_t;

// A key code that a field may take as a character once no command took it: no
// control code (below 32), whatever key gave it, and no hot key's code.
bool TypesCharacter(std::uint8_t code);
// A key that reaches a field as a typed character: no command, no hot key and no
// control code.
bool TypedAsCharacter(std::uint8_t key);
// The character as the field takes it: letters upper-cased in an UpperText field.
char TypedChar(FieldKind kind, char c);
// Whether the field kind accepts the (already upper-cased) character.
bool AcceptsChar(FieldKind kind, char c);
// A numeric text as the editor leaves it: trailing blanks removed, then filled on
// the left to the width with "0" (with "*" when it holds a "*").
Text LeftNumber(std::string_view text, std::uint8_t width);
// A text kind's text as the editor leaves it: an UpperText field is blank-filled on
// the right to its width.
Text LeftText(FieldKind kind, std::string_view text, std::uint8_t width);
