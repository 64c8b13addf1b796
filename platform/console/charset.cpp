#include "platform/console/charset.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "platform/console/cp437.h"

namespace {

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

// A set's name without case, '-' or '_': "ISO-8859-1", "iso88591" and "ISO_8859-1" are one.
std::string Folded(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != '-' && c != '_') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

Charset NamedCharset(std::string_view set) {
  const std::string folded = Folded(set);
  if (folded == "UTF8") return Charset::Utf8;
  if (folded == "ISO88591" || folded == "LATIN1") return Charset::Latin1;
  if (folded == "ISO885915" || folded == "LATIN9") return Charset::Latin9;
  if (folded == "IBM437" || folded == "CP437" || folded == "437") return Charset::Cp437;
  // The set of the C locale, as nl_langinfo names it.
  if (folded == "ANSIX3.41968" || folded == "ASCII" || folded == "USASCII") return Charset::Ascii;
  return Charset::Other;
}

// A locale's name: language[_territory][.set][@modifier].
Charset CharsetOfName(std::string_view name) {
  if (name == "C" || name == "POSIX") return Charset::Ascii;
  const std::size_t at = name.find('@');
  const std::string_view modifier = at == std::string_view::npos ? std::string_view() : name.substr(at + 1);
  name = name.substr(0, at);
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) return NamedCharset(name.substr(dot + 1));
  if (modifier == "euro") return Charset::Latin9;
  return Charset::Other;  // a language alone: its set is the installed locale's, unknown here
}

// The eight places where ISO-8859-15 differs from ISO-8859-1.
struct Latin9Difference {
  std::uint8_t byte;
  char32_t c;
};
constexpr Latin9Difference Latin9Differences[] = {
    {0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
    {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178},
};

}  // namespace

Charset LocaleCharset(const char* codeset, const char* lcAll, const char* lcCtype, const char* lang) {
  if (codeset != nullptr) return NamedCharset(codeset);
  for (const char* name : {lcAll, lcCtype, lang}) {
    if (Set(name)) return CharsetOfName(name);
  }
  return Charset::Ascii;
}

namespace {

struct ConsoleLocale {
  Charset charset;
  std::string otherName;
};

const ConsoleLocale& TheConsoleLocale() {
  static const ConsoleLocale locale = [] {
    const char* installed = std::setlocale(LC_CTYPE, "");
    const char* codeset = installed != nullptr ? nl_langinfo(CODESET) : nullptr;
    ConsoleLocale l{LocaleCharset(codeset, std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")), {}};
    if (l.charset != Charset::Other) return l;
    if (codeset != nullptr) {
      l.otherName = codeset;
    } else {
      for (const char* name : {std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")}) {
        if (!Set(name)) continue;
        std::string_view n(name);
        n = n.substr(0, n.find('@'));
        if (const std::size_t dot = n.find('.'); dot != std::string_view::npos) l.otherName = n.substr(dot + 1);
        break;
      }
    }
    return l;
  }();
  return locale;
}

}  // namespace

Charset ConsoleLocaleCharset() { return TheConsoleLocale().charset; }

const std::string& ConsoleOtherSetName() { return TheConsoleLocale().otherName; }

Charset TextCharset(Charset locale) {
  return locale == Charset::Ascii || locale == Charset::Other ? Charset::Utf8 : locale;
}

Charset ConsoleCharset() { return TextCharset(ConsoleLocaleCharset()); }

bool ConsoleTakesUtf8() { return ConsoleLocaleCharset() == Charset::Utf8; }

int UnicodeToCharsetByte(Charset charset, char32_t c) {
  switch (charset) {
    case Charset::Cp437:
      return UnicodeToCp437(c);
    case Charset::Latin9:
      for (const Latin9Difference& d : Latin9Differences) {
        if (d.c == c) return d.byte;
        if (d.byte == c) return -1;  // the Latin-1 character its byte no longer is
      }
      [[fallthrough]];
    case Charset::Latin1:
      return c < 0x100 ? static_cast<int>(c) : -1;
    default:
      return c < 0x80 ? static_cast<int>(c) : -1;
  }
}

char32_t CharsetByteToUnicode(Charset charset, std::uint8_t byte) {
  switch (charset) {
    case Charset::Cp437:
      return byte < 0x20 || byte == 0x7F ? byte : Cp437ToUnicode[byte];
    case Charset::Latin9:
      for (const Latin9Difference& d : Latin9Differences)
        if (d.byte == byte) return d.c;
      return byte;
    default:
      return byte;
  }
}
