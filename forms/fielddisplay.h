#pragma once
// Field display and the value formats shared by the display and the editor.
#include <cstdint>
#include <string_view>

#include "common/text.h"

struct Form;
struct Field;

constexpr std::uint8_t FillChar = 22;  // marks positions the value does not reach

void DrawFields(Form& form);
void FieldColour(int colour, const Field& field);
Text GroupDigits(std::string_view text, std::uint8_t n);
BoundedText<8> DateToEntry(std::string_view text);    // YYYYMMDD -> DDMMYYYY
BoundedText<8> DateToStored(std::string_view text);   // DDMMYYYY -> YYYYMMDD
BoundedText<10> DateToDisplay(std::string_view text); // DDMMYYYY -> DD.MM.YYYY
bool DateValid(std::string_view storedDate);
