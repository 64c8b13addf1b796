/*
 * Turns a form's column and row lines into cursor positions and writes cell text and frame
 * captions there. Cell text goes through a window set to the inside of the form, captions through
 * the whole screen, since they lie on the frame lines themselves. The title, key bar and message
 * line draw their frame first and then put captions over its lines.
 */
#include "forms/captions.h"

#include <algorithm>

#include "forms/catalogue.h"
#include "forms/form.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"

namespace {

int ColumnLine(const FormTemplate& form, int n) {
  return NthMember(form, static_cast<std::uint8_t>(n), ColumnSet);
}
int RowLine(const FormTemplate& form, int n) { return NthMember(form, static_cast<std::uint8_t>(n), RowSet); }

// A foreground such as MessageBoxForm's 142 passes whole: 128 for the blinking plus 14.
void SetFormColours(const FormTemplate& form) {
  SetBackground(static_cast<std::uint8_t>(form.background));
  SetForeground(static_cast<std::uint8_t>(form.foreground));
}

}  // namespace

void GotoCell(std::uint8_t column, std::uint8_t row, std::uint8_t subRow, const FormTemplate& form) {
  // The window must be selected first: it resets the colours, and MoveCursor counts from its
  // corner.
  SelectForm(form);
  SetFormColours(form);
  // Window column X is form column X + 1: the cell starts right of its column line.
  MoveCursor(ColumnLine(form, column), RowLine(form, row) + subRow - 1);
}

void GotoCell(std::uint8_t column, std::uint8_t row, std::uint8_t subRow, const FormPlaces& places) {
  // SelectForm with what it works out already known; its colours, 7 on the form's
  // background, give way to the form's own at once.
  SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  SelectInside(places.inside);
  SetFormColours(*places.form);
  MoveCursor(places.columnLines[column], places.rowLines[row] + subRow - 1);
}

void PadCell(const ByteSet& columnLines) {
  static constexpr std::string_view Blanks =
      "                                                                                "
      "                                                                                "
      "                                                                                "
      "               ";
  static_assert(Blanks.size() == 255, "as many as a cell can need");
  int x = CursorColumn();
  // Such an x is the first place of a cell, so a cursor still there, or just past a line, blanks
  // nothing.
  if (columnLines.Contains(x)) return;
  // Up to the next line; past the set's last possible member, so a cell with no line
  // to its right ends.
  int next = std::max(x, columnLines.NextMember(x) - 1);
  WriteText(Blanks.substr(0, std::min<std::size_t>(static_cast<std::size_t>(next - x), Blanks.size())));
}

void PutCentredText(std::uint8_t column, std::uint8_t row, std::uint8_t subRow, std::string_view text,
                    const FormTemplate& form) {
  SelectForm(form);
  int half = (ColumnLine(form, column + 1) - 2) / 2;
  if (half == 0) half = 1;
  MoveCursor(half - static_cast<int>(text.size()) / 2, RowLine(form, row) + subRow - 1);
  SetFormColours(form);
  WriteText(text);
}

void PutCaption(std::uint8_t column, std::uint8_t row, int background, int foreground, std::string_view text,
                const FormTemplate& form) {
  const int left = FormLeft(form);
  const int r = RowLine(form, row);
  const int start = ColumnLine(form, column);
  const int end = ColumnLine(form, column + 1);
  const int centre = (start + end + 1) / 2;
  const bool doubleRow = form.doubleRows.Contains(r);

  SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  SetForeground(7);
  SetBackground(static_cast<std::uint8_t>(form.background));
  MoveCursor(left - 1 + centre - (static_cast<int>(text.size()) + 2) / 2, form.y + r - 1);
  WriteChar(BoxChars[doubleRow ? 1 : 0][5]);

  std::string_view rest = text;
  std::size_t equals = text.find('=');
  if (equals != std::string_view::npos) {
    // The key name before "=" stands out in yellow on red.
    SetBackground(4);
    SetForeground(14);
    WriteText(text.substr(0, equals));
    // The "=" stays with the rest, in the caption's own colours; without one the whole text takes
    // them.
    rest = text.substr(equals);
  }
  SetForeground(static_cast<std::uint8_t>(foreground));
  SetBackground(static_cast<std::uint8_t>(background));
  WriteText(rest);

  SetForeground(7);
  SetBackground(static_cast<std::uint8_t>(form.background));
  WriteChar(BoxChars[doubleRow ? 1 : 0][3]);
}

void ShowTitle(std::string_view firstLine, std::string_view secondLine) {
  DrawFrame(TitleForm, true);
  PutCaption(1, 1, 4, 11, firstLine, TitleForm);
  PutCaption(1, 2, 4, 11, secondLine, TitleForm);
}

void ShowKeyBar(std::string_view items) {
  DrawFrame(KeyBarForm, true);
  std::uint8_t column = 1;
  std::uint8_t row = 1;
  std::string_view rest = items;
  while (!rest.empty()) {
    std::string_view item = rest;
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) {
      rest = {};
    } else {
      item = rest.substr(0, bar);
      rest = rest.substr(bar + 1);
    }
    // An empty item keeps its cell empty but uses up its place.
    if (!item.empty()) PutCaption(column, row, 3, 14, item, KeyBarForm);
    // "A||B" therefore puts B in the third cell. With four cells on each of two row lines, eight
    // items fit.
    ++column;
    if (column > 4) {
      column = 1;
      ++row;
    }
  }
}

void ShowMessageLine(std::string_view text) {
  // This form begins on the same screen row as KeyBarForm, so the message covers the key bar until
  // ShowKeyBar draws it again.
  DrawFrame(MessageLineForm, true);
  PutCaption(1, 1, 0, 15, text, MessageLineForm);
}
