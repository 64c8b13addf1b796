/*
 * ConsoleTakesUtf8 gathers the locale and environment values once, and TakesUtf8 judges them from
 * its arguments alone.
 */
#include "platform/console/charset.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

bool NamesUtf8(const char* name) {
  for (const char* at = name; *at != '\0'; ++at) {
    // Matches anywhere in the name and in either case, so "it_IT.utf8@euro" counts too.
    if (strncasecmp(at, "UTF-8", 5) == 0 || strncasecmp(at, "UTF8", 4) == 0) return true;
  }
  return false;
}

}  // namespace

bool TakesUtf8(const char* codeset, const char* lcAll, const char* lcCtype, const char* lang) {
  if (codeset != nullptr) return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
  for (const char* name : {lcAll, lcCtype, lang}) {
    // The first non-empty name decides alone: LC_ALL=C gives false even with LANG=en_US.UTF-8.
    if (Set(name)) return NamesUtf8(name);
  }
  return false;
}

bool ConsoleTakesUtf8() {
  static const bool utf8 = [] {
    const char* installed = std::setlocale(LC_CTYPE, "");
    const char* codeset = installed != nullptr ? nl_langinfo(CODESET) : nullptr;
    return TakesUtf8(codeset, std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  }();
  return utf8;
}
