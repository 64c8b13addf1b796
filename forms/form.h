#pragma once
// Form templates, the open-forms list, frame drawing and the set arithmetic that
// every position of the form engine rests on.
#include <array>
#include <cstdint>

#include "forms/byteset.h"
#include "forms/itemlist.h"

struct FormTemplate {
  ByteSet columnLines;    // form columns of the vertical lines; smallest = left edge, largest = right
  ByteSet rowLines;       // form rows of the horizontal lines; smallest = top edge, largest = bottom
  ByteSet doubleColumns;  // column lines drawn double
  ByteSet doubleRows;     // row lines drawn double
  std::uint8_t x = 0;     // screen column of form column 1; 0 = centred
  std::uint8_t y = 0;     // screen row of form row 1
  std::int16_t background = 0;
  std::int16_t foreground = 0;
};

// A template and its fields. Forms are static: opened and closed, never allocated.
struct Form : FormTemplate {
  ItemList fields;  // Field items, in the order they were added
};

// One entry per open form; destroying it leaves the form untouched.
struct OpenFormEntry : ListItem {
  explicit OpenFormEntry(Form* f) : form(f) {}
  Form* form;
};

// The open forms, oldest first.
extern ItemList OpenForms;

// A column line, used inside DrawFrame only.
struct ColumnMark : ListItem {
  explicit ColumnMark(std::uint8_t c) : column(c) {}
  std::uint8_t column;
};

// Four line styles of eleven characters: 1 single/single, 2 single column/double row,
// 3 double column/single row, 4 double/double. Index [style - 1][position].
extern const std::uint8_t BoxChars[4][11];

struct MemberBounds {
  std::uint8_t smallest;
  std::uint8_t largest;
};
// Smallest and largest member; (255, 0) for the empty set.
MemberBounds MemberRange(const ByteSet& set);

// Which set NthMember looks in.
constexpr std::uint8_t ColumnSet = 1;
constexpr std::uint8_t RowSet = 2;
// The position of the n-th member (positions 1..79 only; 79 when not reached; 0 for n = 0).
std::uint8_t NthMember(const FormTemplate& form, std::uint8_t n, std::uint8_t whichSet);

// Screen column of form column 1 (x, or centred when x is 0).
int FormLeft(const FormTemplate& form);

// Places, clears and frames the template (draw true) or only selects it (false);
// the window becomes the form's inside, its bottom row on the frame.
void DrawFrame(const FormTemplate& form, bool draw);
void OpenForm(Form& form);
void SelectForm(const FormTemplate& form);

// The inside of a form's frame in screen coordinates, and making it the window with
// the cursor at its top-left (what DrawFrame leaves; a window off the screen is
// refused, and the window stays the whole screen).
struct FormInside {
  int left, top, right, bottom;
};
FormInside InsideOf(const FormTemplate& form);
void SelectInside(const FormInside& inside);

// NthMember of every n from 0 to 255, for one of the sets.
std::array<std::uint8_t, 256> LinePositions(const FormTemplate& form, std::uint8_t whichSet);

// All a form's places, worked out once, for placing many cells of one form in a row.
struct FormPlaces {
  const FormTemplate* form;
  FormInside inside;
  std::array<std::uint8_t, 256> columnLines, rowLines;  // positions of the n-th lines
};
FormPlaces PlacesOf(const FormTemplate& form);

#include "forms/captions.h"
#include "forms/catalogue.h"
