#pragma once
// The field editor: edits one field in place and ends on the first key that is not
// an editing key, leaving its command in LastCommand.
#include <cstdint>

#include "common/text.h"

struct Field;
enum class FieldKind : std::uint8_t;

void EditField(Field& field);
void EditText(Text& value, std::uint8_t width, FieldKind kind);
// The field being edited, if one is, takes its text as it stands for its value, as
// the editor leaves it from the text's end (without its refusals and with nothing
// drawn): what was typed into it is not lost when the program ends meanwhile.
void TakeEditAsItStands();
