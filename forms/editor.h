#pragma once
// The field editor: edits one field in place and ends on the first key that is not
// an editing key, leaving its command in LastCommand.
#include <cstdint>

#include "common/text.h"

struct Field;
enum class FieldKind : std::uint8_t;

void EditField(Field& field);
void EditText(Text& value, std::uint8_t width, FieldKind kind);
