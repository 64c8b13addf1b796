#pragma once
// The whole-text number conversion shared by CONFNODO and Sfidar.
#include <cstdint>
#include <optional>
#include <string_view>

// Leading blanks, an optional "+" or "-", then decimal digits or "$" and hex digits
// (either case), ending exactly at the end of the text. A decimal value must fit in
// a signed 32-bit number before the sign is applied; a hex value may use all 32 bits.
// Every failure gives 0.
std::int32_t TextToLong(std::string_view text);
// The same conversion, telling a failure apart from a 0.
std::optional<std::int32_t> ReadLong(std::string_view text);
