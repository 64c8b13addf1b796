#pragma once
// Fields: one entry of a form, a value the sysop edits or a fixed caption.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "forms/itemlist.h"

enum class FieldKind : std::uint8_t {
  Numeric = 0,
  Text = 1,
  Digits = 2,
  Grouped = 3,
  UpperText = 4,
  Date = 5,
  Caption = 6,
};

struct Form;

struct Field : ListItem {
  std::uint8_t column = 0;  // column line where the cell begins (0: not drawn)
  std::uint8_t row = 0;     // row line above the field's row
  std::uint8_t offset = 0;  // place inside the cell, from 1 (0 and 1: the cell start)
  std::uint8_t subRow = 0;  // line inside the row, from 1
  std::uint8_t width = 0;
  FieldKind kind = FieldKind::Numeric;
  bool heading = false;     // captions only: drawn on the row line
  Text value;               // for Date: stored order YYYYMMDD
  BoundedText<12> helpTopic;
};

void AddField(std::uint8_t column, std::uint8_t row, std::uint8_t offset, std::uint8_t subRow,
              std::uint8_t width, FieldKind kind, bool heading, std::string_view text,
              std::string_view helpTopic, ItemList& fields);

// The value of the n-th field (from 1, captions included; 0 = the first; beyond the
// last: empty). Leaves the list cursor on that field.
Text FieldValue(std::uint16_t n, Form& form);
// take(i, value) for fields n + i of a form's list, i from 0 to count - 1 (an empty
// value beyond the last), in one walk; the cursor is left on the last one.
template <typename Take>
void ForFieldValues(std::uint16_t n, std::size_t count, ItemList& fields, Take take);

bool IsNumericKind(FieldKind kind);  // Numeric, Digits, Grouped, Date

template <typename Take>
void ForFieldValues(std::uint16_t n, std::size_t count, ItemList& fields, Take take) {
  static const Text none;
  fields.First();
  for (unsigned counter = 1; !fields.AtEnd() && counter < n; ++counter) fields.Next();
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && !fields.AtEnd()) fields.Next();
    take(i, fields.AtEnd() ? none : static_cast<const Field*>(fields.Current())->value);
  }
}

#include "forms/editor.h"
#include "forms/fielddisplay.h"
#include "forms/formloop.h"
