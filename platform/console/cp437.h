#pragma once
// Code page 437: the one table from its 256 codes to Unicode, with the graphic
// glyphs for 0x00-0x1F and 0x7F (0x16 is U+25AC). Shared by the console text and
// the terminal presenter.
#include <cstdint>
#include <string>
#include <string_view>

extern const char32_t Cp437ToUnicode[256];

// The code page 437 code of a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t c);

// UTF-8 of one character of the Basic Multilingual Plane.
std::string Utf8Of(char32_t c);
// UTF-8 of one code, and of a whole code page 437 text.
std::string Cp437GlyphUtf8(std::uint8_t code);
std::string Cp437ToUtf8(std::string_view cp437);
// A letter of 0x80-0xA5 as one ASCII letter, without its accent (0x8A, è: "e"; 0x91,
// æ: "a"), for a set that lacks it; null for any other code.
const char* Cp437Unaccented(std::uint8_t code);
