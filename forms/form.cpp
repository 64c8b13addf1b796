/*
 * Turns a template's sets of line positions into a framed window on the screen and records which
 * forms are open. MemberRange finds the outer lines, LeftOf places form column 1, and DrawFrame
 * writes the frame and leaves the text window on its inside. PlacesOf packs the same geometry for
 * drawing many fields. Form positions count from 1, so form column c lies at screen column left +
 * c - 1. Fields are added after OpenForm, which empties the field list.
 */
#include "forms/form.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/pc/screenbuffer.h"
#include "screen/display.h"

ItemList OpenForms;

// Positions 0 to 8 are the junctions, three each for the top, middle and bottom row; 9 is the
// horizontal line and 10 the vertical one.
const std::uint8_t BoxChars[4][11] = {
    // ┌     ┬     ┐     ├     ┼     ┤     └     ┴     ┘     ─     │
    {0xDA, 0xC2, 0xBF, 0xC3, 0xC5, 0xB4, 0xC0, 0xC1, 0xD9, 0xC4, 0xB3},
    // ╒     ╤     ╕     ╞     ╪     ╡     ╘     ╧     ╛     ═     │
    {0xD5, 0xD1, 0xB8, 0xC6, 0xD8, 0xB5, 0xD4, 0xCF, 0xBE, 0xCD, 0xB3},
    // ╓     ╥     ╖     ╟     ╫     ╢     ╙     ╨     ╜     ─     ║
    {0xD6, 0xD2, 0xB7, 0xC7, 0xD7, 0xB6, 0xD3, 0xD0, 0xBD, 0xC4, 0xBA},
    // ╔     ╦     ╗     ╠     ╬     ╣     ╚     ╩     ╝     ═     ║
    {0xC9, 0xCB, 0xBB, 0xCC, 0xCE, 0xB9, 0xC8, 0xCA, 0xBC, 0xCD, 0xBA},
};

namespace {

// The four words of a set, member n as bit n - 64 * k of word k.
std::array<std::uint64_t, 4> SetWords(const ByteSet& set) {
  std::array<std::uint64_t, 4> words;
  for (std::size_t k = 0; k < words.size(); ++k) std::memcpy(&words[k], &set.bytes[8 * k], sizeof words[k]);
  // Bit n - 64 * k matches member n only if the first byte of each group is the lowest, so a
  // big-endian machine has to reverse the bytes.
  if constexpr (std::endian::native == std::endian::big)
    for (auto& w : words) {
      std::uint64_t swapped = 0;
      for (int j = 0; j < 8; ++j) swapped |= (w >> (8 * j) & 0xFF) << (8 * (7 - j));
      w = swapped;
    }
  return words;
}

// Centring uses half the distance between the outer lines: with lines at 1 and 61 it gives 40 - 30
// = 10, so the frame spans screen columns 10 to 70.
int LeftOf(const FormTemplate& form, MemberBounds columns) {
  if (form.x != 0) return form.x;
  return 40 - (columns.largest - columns.smallest) / 2;
}

// With left 10 and outer columns 1 and 61 the frame stands at 10 and 70, and the inside runs from
// 11 to 69.
FormInside InsideFrom(const FormTemplate& form, MemberBounds columns, MemberBounds rows) {
  const int left = LeftOf(form, columns);
  // Its bottom row is the bottom frame line itself.
  return {left + columns.smallest, form.y + rows.smallest, left + columns.largest - 2, form.y + rows.largest - 1};
}

}  // namespace

// The drawing code asks for this for every frame it places, so it looks at the set a
// word at a time rather than position by position.
MemberBounds MemberRange(const ByteSet& set) {
  const std::array<std::uint64_t, 4> words = SetWords(set);
  int low = 0;
  while (low < 4 && words[low] == 0) ++low;
  // This return also keeps the downward search from running below word 0. Loops from 255 up to 0
  // do nothing, so an empty set draws no frame.
  if (low == 4) return {255, 0};
  int high = 3;
  while (words[high] == 0) --high;
  // For members 3 and 70, word 0 has bit 3 and word 1 has bit 6: the smallest is 0 + 3, the
  // largest 64 + 7 - 1 = 70.
  const int smallest = low * 64 + std::countr_zero(words[low]);
  const int largest = high * 64 + static_cast<int>(std::bit_width(words[high])) - 1;
  return {static_cast<std::uint8_t>(smallest), static_cast<std::uint8_t>(largest)};
}

// Builds the whole table for a single lookup; for many cells of one form, PlacesOf does that work
// once.
std::uint8_t NthMember(const FormTemplate& form, std::uint8_t n, std::uint8_t whichSet) {
  return LinePositions(form, whichSet)[n];
}

int FormLeft(const FormTemplate& form) { return LeftOf(form, MemberRange(form.columnLines)); }

namespace {

// Frame characters go straight into the cells; a frame reaching past the screen is cut.
void PutFrameCell(int column, int row, std::uint8_t ch, std::uint8_t attribute) {
  // The check must precede the index, since a position below 1 would wrap to a huge unsigned
  // offset.
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  std::size_t at = static_cast<std::size_t>(row - 1) * ScreenRowBytes + static_cast<std::size_t>(column - 1) * 2;
  VideoCells[at] = ch;
  VideoCells[at + 1] = attribute;
}

// Clipping comes first because a refused window would leave the whole screen selected, and
// ClearWindow would then wipe all of it.
void ClearFrameArea(int left, int top, int right, int bottom) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, ScreenColumns);
  bottom = std::min(bottom, ScreenRows);
  if (left > right || top > bottom) return;
  SetTextWindow(left, top, right, bottom);
  ClearWindow();
}

// A double column crossing a single row gives style 3; at the right end of the top row the
// position is 0 + 2, which picks ╖.
std::uint8_t Junction(const FormTemplate& form, int c, int r, int c1, int c2, int rowBase) {
  int style = 1 + (form.doubleColumns.Contains(c) ? 2 : 0) + (form.doubleRows.Contains(r) ? 1 : 0);
  int position = rowBase + (c == c1 ? 0 : c == c2 ? 2 : 1);
  return BoxChars[style - 1][position];
}

}  // namespace

void DrawFrame(const FormTemplate& form, bool draw) {
  // Frame cells are written raw, so the background goes into the high four bits: background 1
  // gives 0x17.
  const std::uint8_t frameAttribute =
      Monochrome ? std::uint8_t{7} : static_cast<std::uint8_t>(form.background * 16 + 7);
  SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  SetBackground(static_cast<std::uint8_t>(form.background));
  SetForeground(7);

  MemberBounds columns = MemberRange(form.columnLines);
  MemberBounds rows = MemberRange(form.rowLines);
  const int c1 = columns.smallest, c2 = columns.largest;
  const int r1 = rows.smallest, r2 = rows.largest;
  const int left = LeftOf(form, columns);
  const int top = form.y;

  if (draw) {
    // Collected once, so that rows without a horizontal line visit just the column lines instead
    // of testing every position.
    ItemList marks;
    for (int c = 1; c <= ScreenColumns; ++c)
      if (form.columnLines.Contains(c)) marks.Append(new ColumnMark(static_cast<std::uint8_t>(c)));

    SetBackground(static_cast<std::uint8_t>(form.background));
    SetForeground(static_cast<std::uint8_t>(form.foreground));
    ClearFrameArea(left + c1 - 1, top + r1 - 1, left + c2 - 1, top + r2 - 1);
    // ClearFrameArea narrowed the window; the whole screen must be current again in case
    // SelectInside is refused.
    SetTextWindow(1, 1, ScreenColumns, ScreenRows);

    for (int r = r1; r <= r2; ++r) {
      const int screenRow = top + r - 1;
      const int rowBase = r == r2 ? 6 : r == r1 ? 0 : 3;  // bottom wins on a one-row frame
      if (form.rowLines.Contains(r)) {
        const int horizontal = BoxChars[form.doubleRows.Contains(r) ? 1 : 0][9];
        for (int c = c1; c <= c2; ++c) {
          std::uint8_t ch = form.columnLines.Contains(c) ? Junction(form, c, r, c1, c2, rowBase)
                                                         : static_cast<std::uint8_t>(horizontal);
          PutFrameCell(left + c - 1, screenRow, ch, frameAttribute);
        }
      } else {
        auto vertical = [&](int c) {
          PutFrameCell(left + c - 1, screenRow, BoxChars[form.doubleColumns.Contains(c) ? 2 : 0][10],
                       frameAttribute);
        };
        // The left edge is taken from c1 itself, since marks begin at column 1 and would miss a
        // line at position 0.
        vertical(c1);
        for (marks.First(); !marks.AtEnd(); marks.Next()) {
          int c = static_cast<ColumnMark*>(marks.Current())->column;
          if (c > c1) vertical(c);
        }
      }
    }
    marks.Done();
  }

  SelectInside(InsideFrom(form, columns, rows));
}

void OpenForm(Form& form) {
  DrawFrame(form, true);
  // Init releases nothing, so fields left from an earlier opening must be cleared before the form
  // is opened again.
  form.fields.Init();
  OpenForms.Append(new OpenFormEntry(&form));
}

void SelectForm(const FormTemplate& form) { DrawFrame(form, false); }

FormInside InsideOf(const FormTemplate& form) {
  return InsideFrom(form, MemberRange(form.columnLines), MemberRange(form.rowLines));
}

void SelectInside(const FormInside& inside) {
  SetTextWindow(inside.left, inside.top, inside.right, inside.bottom);
  MoveCursor(1, 1);
}

std::array<std::uint8_t, 256> LinePositions(const FormTemplate& form, std::uint8_t whichSet) {
  // Only positions 1..79 are looked at: a line on column 80 reads as 79, and so does a
  // member that is not there.
  const ByteSet& set = whichSet == ColumnSet ? form.columnLines : form.rowLines;
  std::array<std::uint8_t, 256> positions;
  // Prefilling supplies the answer for lines that do not exist: with lines at 1 and 20, entries 0
  // to 3 read 0, 1, 20, 79.
  positions.fill(79);
  positions[0] = 0;
  std::size_t n = 0;
  for (int p = 1; p <= 79; ++p)
    if (set.Contains(p)) positions[++n] = static_cast<std::uint8_t>(p);
  return positions;
}

// The result points to the template and copies its geometry, so it must not outlive the template
// and goes stale when the sets or the place change.
FormPlaces PlacesOf(const FormTemplate& form) {
  return {&form, InsideOf(form), LinePositions(form, ColumnSet), LinePositions(form, RowSet)};
}
