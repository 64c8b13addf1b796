#pragma once
// The character set of the user's locale: one rule for what the programs write as
// console text (messages, on standard error too), for the bytes a user types or
// gives as arguments, and for whether CONFNODO's screen may use UTF-8.
#include <cstdint>
#include <string>

enum class Charset : std::uint8_t {
  Ascii,   // C, POSIX or nothing set: the locale names no set of 8-bit text
  Utf8,
  Latin1,  // ISO-8859-1
  Latin9,  // ISO-8859-15 (a locale @euro without a set named)
  Cp437,   // IBM437, CP437: only where the locale names it
  Other,   // a set without a table here (ISO-8859-2, KOI8-R, ...)
};

// The rule itself: `codeset` is the installed locale's character set, or null when
// the locale the environment names is not installed; then the set the name gives
// (LC_ALL, then LC_CTYPE, then LANG, the first one set), since a machine may lack
// the locale while the terminal takes it all the same.
Charset LocaleCharset(const char* codeset, const char* lcAll, const char* lcCtype, const char* lang);

// This process's locale, decided once; sets LC_CTYPE from the environment as it does.
Charset ConsoleLocaleCharset();

// The name of the locale's set where it is one without a table here (Other): the
// installed locale's, else the one its name gives ("ISO-8859-2"); empty for any
// other set, and where the locale names none (a language alone, not installed).
const std::string& ConsoleOtherSetName();

// The set of the console text: the locale's, and UTF-8 where it names none of ours
// (C, POSIX, unset, or a set without a table), as standard output already is.
Charset TextCharset(Charset locale);
Charset ConsoleCharset();

// Whether CONFNODO's screen may draw in UTF-8: only where the locale names it.
bool ConsoleTakesUtf8();

// The byte of an 8-bit set (Latin1, Latin9, Cp437) for a Unicode character, or -1
// when the set has none; ASCII is itself in each.
int UnicodeToCharsetByte(Charset charset, char32_t c);
// The Unicode character of a byte of an 8-bit set (Latin1, Latin9, Cp437: in code
// page 437 a byte below 0x20 is the control, not its glyph).
char32_t CharsetByteToUnicode(Charset charset, std::uint8_t byte);
