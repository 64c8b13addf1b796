#pragma once
// Whether the user's terminal takes UTF-8: one rule for the console texts of all
// three programs and for CONFNODO's screen.

// The locale's character set when the locale is installed; otherwise the name the
// user gave (LC_ALL, then LC_CTYPE, then LANG, the first one set), since a machine
// may lack the locale while the terminal is UTF-8 all the same. Decided once; sets
// LC_CTYPE from the environment as it does.
bool ConsoleTakesUtf8();

// The rule itself: `codeset` is the installed locale's character set, or null when
// the locale the environment names is not installed.
bool TakesUtf8(const char* codeset, const char* lcAll, const char* lcCtype, const char* lang);
