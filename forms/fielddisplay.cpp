#include "forms/fielddisplay.h"

#include <algorithm>
#include <string>

#include "forms/captions.h"
#include "forms/field.h"
#include "forms/form.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"

namespace {

// Columns a grouped field takes, its leading position included.
std::uint8_t GroupedColumns(std::uint8_t width) {
  int n = width + (width - 1) / 3 + 1;
  return static_cast<std::uint8_t>(std::min(n, 255));  // no text is longer than 255
}

// GroupDigits into out (room for n characters, at least 1); returns the length.
std::size_t GroupInto(std::string_view text, std::uint8_t n, char* out) {
  std::size_t first = text.find_first_not_of(" 0");
  std::string_view t = first == std::string_view::npos ? std::string_view() : text.substr(first);
  std::size_t size = 0;
  // Every character counts in a group, not only digits.
  const std::size_t grouped = t.empty() ? 0 : t.size() + (t.size() - 1) / 3;
  if (grouped > n && n > 0) {
    size = n;
    std::fill_n(out, size, '*');
  } else if (grouped > n) {
    size = 1;  // no room even for a star
    out[0] = '0';
  } else if (t.empty()) {
    size = std::max<std::size_t>(n, 1);
    std::fill_n(out, size - 1, ' ');
    out[size - 1] = '0';
  } else {
    size = n;
    std::size_t at = n - grouped;
    std::fill_n(out, at, ' ');
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (i > 0 && (t.size() - i) % 3 == 0) out[at++] = '.';
      out[at++] = t[i];
    }
  }
  return size;
}

void DrawField(const Form& form, const FormPlaces& places, const Field& field) {
  if (field.kind == FieldKind::Caption && field.heading) {
    PutCaption(field.column, field.row, 0, 7, field.value, form);
    return;
  }
  GotoCell(field.column, field.row, field.subRow, places);
  FieldColour(form.foreground, field);
  if (field.offset > 1) MoveCursor(CursorColumn() + field.offset - 1, CursorRow());
  switch (field.kind) {
    case FieldKind::Grouped: {
      char grouped[255];  // drawn straight from here: every grouped field is drawn again with each form
      WriteText(std::string_view(grouped, GroupInto(field.value, GroupedColumns(field.width), grouped)));
      break;
    }
    case FieldKind::Date:
      WriteChar(' ');
      WriteText(DateToDisplay(DateToEntry(field.value)));
      break;
    default:
      WriteChar(' ');
      WriteText(field.value);
      if (field.kind != FieldKind::Caption)
        for (std::size_t p = field.value.Length() + 1; p <= field.width; ++p) WriteChar(FillChar);
      break;
  }
  PadCell(form.columnLines);
}

// Pads on the left with blanks to 8 characters; of a longer text only the first 8 count.
std::string PaddedDate(std::string_view text) {
  if (text.size() >= 8) return std::string(text.substr(0, 8));
  return std::string(8 - text.size(), ' ') + std::string(text);
}

// A date part as a decimal number after leading blanks; false when it does not read completely.
bool ReadPart(std::string_view part, long& value) {
  value = 0;
  std::size_t i = part.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  for (; i < part.size(); ++i) {
    if (part[i] < '0' || part[i] > '9') {
      value = 0;
      return false;
    }
    value = value * 10 + (part[i] - '0');
  }
  return true;
}

bool LeapYear(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

void DrawFields(Form& form) {
  const FormPlaces places = PlacesOf(form);  // the same for every field
  ItemList& fields = form.fields;
  for (fields.First(); !fields.AtEnd(); fields.Next()) {
    const Field& field = *static_cast<Field*>(fields.Current());
    if (field.column != 0) DrawField(form, places, field);
  }
}

void FieldColour(int colour, const Field& field) {
  int c = colour;
  if (field.kind == FieldKind::Caption) {
    if (c > 8) c -= 8;  // captions dim
  } else if (c < 8) {
    c += 8;  // editable fields bright
  }
  SetForeground(static_cast<std::uint8_t>(c));
}

Text GroupDigits(std::string_view text, std::uint8_t n) {
  char out[255];
  return Text(std::string_view(out, GroupInto(text, n, out)));
}

BoundedText<8> DateToEntry(std::string_view text) {
  std::string s = PaddedDate(text);
  return s.substr(6, 2) + s.substr(4, 2) + s.substr(0, 4);
}

BoundedText<8> DateToStored(std::string_view text) {
  std::string s = PaddedDate(text);
  return s.substr(4, 4) + s.substr(2, 2) + s.substr(0, 2);
}

BoundedText<10> DateToDisplay(std::string_view text) {
  std::string s = PaddedDate(text);
  return s.substr(0, 2) + "." + s.substr(2, 2) + "." + s.substr(4, 4);
}

bool DateValid(std::string_view storedDate) {
  BoundedText<8> entry = DateToEntry(storedDate);
  std::string_view e = entry.View();
  long d = 0, m = 0, y = 0;
  bool dayRead = ReadPart(e.substr(0, 2), d);
  bool monthRead = ReadPart(e.substr(2, 2), m);
  bool yearRead = ReadPart(e.substr(4, 4), y);
  // Eight zeros (or day and month 0 of 2000) is the empty date.
  if (d == 0 && m == 0 && (y == 0 || y == 2000) && dayRead && monthRead && yearRead) return true;
  static constexpr int MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return false;
  long days = MonthDays[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0);
  return d >= 1 && d <= days;
}
