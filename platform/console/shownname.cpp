/*
 * Makes a name printable by walking its bytes from left to right and copying, doubling or escaping
 * at each position. The one-argument form looks up the console's character set and hands over to
 * the other, which does the walk. In a UTF-8 console the walk leans on the length check to tell
 * whole characters from stray bytes.
 */
#include "platform/console/shownname.h"

#include <cstddef>
#include <cstdint>

#include "platform/console/charset.h"

namespace {

void Escape(std::string& out, std::uint8_t byte) {
  constexpr char Hex[] = "0123456789ABCDEF";
  out += "\\x";
  out += Hex[byte >> 4];
  out += Hex[byte & 0x0F];
}

bool IsC0OrDelete(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

bool Continues(std::string_view name, std::size_t at, std::uint8_t low = 0x80, std::uint8_t high = 0xBF) {
  if (at >= name.size()) return false;
  auto byte = static_cast<std::uint8_t>(name[at]);
  return byte >= low && byte <= high;
}

}  // namespace

// `at` must lie inside the text, as the lead byte is read unchecked; a character cut off by the
// end gives 0.
std::size_t Utf8Length(std::string_view name, std::size_t at) {
  auto lead = static_cast<std::uint8_t>(name[at]);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return Continues(name, at + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F a
    // surrogate: ED A0 80 gives 0.
    std::uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
    std::uint8_t high = lead == 0xED ? 0x9F : 0xBF;
    return Continues(name, at + 1, low, high) && Continues(name, at + 2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    std::uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
    std::uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
    return Continues(name, at + 1, low, high) && Continues(name, at + 2) && Continues(name, at + 3) ? 4 : 0;
  }
  return 0;
}

std::string ShownName(std::string_view name) { return ShownName(name, ConsoleCharset() == Charset::Utf8); }

std::string ShownName(std::string_view name, bool utf8) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    auto byte = static_cast<std::uint8_t>(name[at]);
    if (byte == '\\') {
      // A typed \x41 comes out as \\x41, so it can't be mistaken for an escaped byte.
      out += "\\\\";
      ++at;
    } else if (IsC0OrDelete(byte) || (!utf8 && byte >= 0x80 && byte <= 0x9F)) {
      Escape(out, byte);
      ++at;
    } else if (!utf8 || byte < 0x80) {
      out += name[at++];
    } else if (std::size_t length = Utf8Length(name, at); length == 0) {
      Escape(out, byte);  // no character: the byte alone
      ++at;
    } else if (byte == 0xC2 && static_cast<std::uint8_t>(name[at + 1]) <= 0x9F) {
      Escape(out, byte);  // U+0080 to U+009F, a C1 control
      Escape(out, static_cast<std::uint8_t>(name[at + 1]));
      at += 2;
    } else {
      out.append(name.substr(at, length));
      at += length;
    }
  }
  return out;
}
