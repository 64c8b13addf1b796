// TextToLong against a reference written here from the rules of the conversion, on
// any text; and the texts of every 32-bit value converting back to that value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/texttolong.h"

namespace {

// The reference: leading blanks, an optional sign, then decimal digits whose value is
// at most 2147483647, or "$" and hex digits (either case) whose value fits in 32 bits;
// nothing may follow. Values are collected as arbitrary-length digit strings, so an
// overflow is judged on the whole number, leading zeros included.
std::optional<std::int32_t> Reference(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool minus = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) minus = t[i++] == '-';
  bool hex = false;
  if (i < t.size() && t[i] == '$') {
    hex = true;
    ++i;
  }
  std::string_view digits = t.substr(i);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    bool ok = hex ? std::strchr("0123456789abcdefABCDEF", c) != nullptr && c != '\0'
                  : (c >= '0' && c <= '9');
    if (!ok) return std::nullopt;
  }
  // Drop leading zeros; the significant digits decide whether the value fits.
  std::size_t first = digits.find_first_not_of('0');
  std::string_view significant = first == std::string_view::npos ? "" : digits.substr(first);
  std::uint32_t bits = 0;
  if (hex) {
    if (significant.size() > 8) return std::nullopt;
    for (char c : significant) {
      unsigned d = c <= '9' ? static_cast<unsigned>(c - '0')
                            : static_cast<unsigned>((c | 0x20) - 'a' + 10);
      bits = bits << 4 | d;
    }
  } else {
    if (significant.size() > 10) return std::nullopt;
    if (significant.size() == 10 && significant > std::string_view("2147483647")) return std::nullopt;
    for (char c : significant) bits = bits * 10u + static_cast<unsigned>(c - '0');
  }
  if (minus) bits = ~bits + 1u;
  return static_cast<std::int32_t>(bits);
}

[[noreturn]] void Fail(std::string_view text, std::int32_t got, std::int32_t want) {
  std::fprintf(stderr, "TextToLong(\"");
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
      std::fputc(c, stderr);
    else
      std::fprintf(stderr, "\\x%02X", c);
  }
  std::fprintf(stderr, "\") = %ld, expected %ld\n", static_cast<long>(got), static_cast<long>(want));
  std::abort();
}

void Expect(std::string_view text, std::int32_t want) {
  std::int32_t got = TextToLong(text);
  if (got != want) Fail(text, got, want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<std::int32_t> want = Reference(text);
  Expect(text, want.value_or(0));

  // The first four bytes as a value: its decimal and hex texts, signed and with
  // blanks in front, all give it back.
  if (size >= 4) {
    std::uint32_t bits = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                         static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    auto value = static_cast<std::int32_t>(bits);
    std::string blanks(data[0] % 4, ' ');
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "$%X", bits);
    Expect(blanks + buffer, value);
    std::snprintf(buffer, sizeof buffer, "-$%x", bits);
    Expect(blanks + buffer, static_cast<std::int32_t>(~bits + 1u));
    if (value != INT32_MIN) {
      std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(value));
      Expect(blanks + buffer, value);
      // A trailing blank is never part of a number.
      Expect(blanks + buffer + " ", 0);
    } else {
      // Its magnitude does not fit before the sign is applied.
      Expect("-2147483648", 0);
    }
  }
  return 0;
}
