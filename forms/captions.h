#pragma once
// Captions, cell text and the three bars built on them.
#include <cstdint>
#include <string_view>

#include "forms/byteset.h"

struct FormTemplate;
struct FormPlaces;

// Cursor at the cell (column line n, row line n, sub-row), window = the form's
// inside, colours = the form's.
void GotoCell(std::uint8_t column, std::uint8_t row, std::uint8_t subRow, const FormTemplate& form);
// The same, with the form's places worked out beforehand (PlacesOf).
void GotoCell(std::uint8_t column, std::uint8_t row, std::uint8_t subRow, const FormPlaces& places);
// Blanks from the cursor up to the next column line, in the current colours.
void PadCell(const ByteSet& columnLines);
void PutCentredText(std::uint8_t column, std::uint8_t row, std::uint8_t subRow, std::string_view text,
                    const FormTemplate& form);
// A caption in a frame line, centred over a cell, between two dividers; the part
// before "=" in yellow on red. Leaves the whole screen as window, colours 7 on the
// form's background.
void PutCaption(std::uint8_t column, std::uint8_t row, int background, int foreground, std::string_view text,
                const FormTemplate& form);
void ShowTitle(std::string_view firstLine, std::string_view secondLine);
void ShowKeyBar(std::string_view items);  // items separated by "|"
void ShowMessageLine(std::string_view text);
