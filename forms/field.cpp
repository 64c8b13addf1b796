/*
 * Builds the entries of a form's list and reads their values back by position.
 */
#include "forms/field.h"

#include <string>

#include "forms/form.h"

void AddField(std::uint8_t column, std::uint8_t row, std::uint8_t offset, std::uint8_t subRow,
              std::uint8_t width, FieldKind kind, bool heading, std::string_view text,
              std::string_view helpTopic, ItemList& fields) {
  Text initial = text;
  // Digit and upper-case fields start filled out to their width, when it fits a screen line.
  if (text.empty() && width <= 80) {
    // A Digits field of width 5 starts as "00000"; kinds other than these two start empty.
    if (kind == FieldKind::Digits) initial = std::string(width, '0');
    else if (kind == FieldKind::UpperText) initial = std::string(width, ' ');
  }
  auto* field = new Field;
  field->column = column;
  field->row = row;
  field->offset = offset;
  field->subRow = subRow;
  field->width = width;
  field->kind = kind;
  field->heading = heading;
  field->value = initial;
  field->helpTopic = helpTopic;  // keeps the first 12 characters
  // The list receives the pointer itself; nothing here deletes the field.
  fields.Append(field);
}

Text FieldValue(std::uint16_t n, Form& form) {
  Text value;
  ForFieldValues(n, 1, form.fields, [&](std::size_t, const Text& v) { value = v; });
  return value;
}

// Decides whether the editor leaves a field as a number or as text; a kind not listed here is
// treated as text.
bool IsNumericKind(FieldKind kind) {
  return kind == FieldKind::Numeric || kind == FieldKind::Digits || kind == FieldKind::Grouped ||
         kind == FieldKind::Date;
}
