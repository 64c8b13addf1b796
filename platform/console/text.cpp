/*
 * Converts text between code page 437 and other character sets and writes the result to standard
 * output or standard error. Output is built as a byte string first and then goes through one write
 * loop, which has two endings: the overloads with an `error` parameter return a failure to the
 * caller, the others end in the I/O error report. Input runs the other way, where a character
 * without a code becomes "?" and clears `exact`.
 */
#include "platform/console/text.h"

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/console/exitsteps.h"
#include "platform/console/ioerror.h"
#include "platform/console/shownname.h"

namespace {

// False, with errno in `error` (0 for a write that took nothing), when a write failed.
bool WriteAll(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      // A signal that ends the program is acted on here; after any other the same bytes are tried
      // again, as none were taken.
      EndOnPendingSignal();
      continue;
    }
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      return false;
    }
    // write may take only part: if 4 of 10 bytes went out, the loop goes on with the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void WriteAll(int fd, std::string_view bytes) {
  if (int error = 0; !WriteAll(fd, bytes, error))
    IoErrorExit(fd == STDOUT_FILENO ? "standard output" : "standard error", error);
}

std::string Transcoded(std::string_view cp437) { return ConsoleText(cp437); }

// A text of the system's in a set without a table here (ISO-8859-2, KOI8-R), by the
// C library's conversion: each character the set has, as it is there; a letter it
// lacks without its accent (è as e, readable where UTF-8 would show two wrong
// characters); anything else "?". UTF-8 where the C library knows no such set.
std::string Cp437ToOtherSet(std::string_view cp437, const std::string& set) {
  const iconv_t cd = ::iconv_open(set.c_str(), "UTF-8");
  // No descriptor was opened, so there is none to close on this way out.
  if (cd == reinterpret_cast<iconv_t>(-1)) return Cp437ToCharset(cp437, Charset::Utf8);
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 0x80) {
      out += c;
      continue;
    }
    std::string glyph = Cp437GlyphUtf8(code);
    char converted[16];
    char* in = glyph.data();
    char* to = converted;
    std::size_t inLeft = glyph.size(), toLeft = sizeof converted;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A glyph counts as converted only if iconv reports no error, has used up all its input, and
    // the closing call could write whatever returns the set to its initial shift state. Each glyph
    // thus stands alone, and one that fails leaves nothing in `out`.
    if (::iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
        ::iconv(cd, nullptr, nullptr, &to, &toLeft) != static_cast<std::size_t>(-1)) {
      out.append(converted, static_cast<std::size_t>(to - converted));
    } else {
      const char* letter = Cp437Unaccented(code);
      out += letter != nullptr ? letter : "?";
    }
  }
  ::iconv_close(cd);
  return out;
}

void WriteLine(int fd, std::string line) {
  line += '\n';
  WriteAll(fd, line);  // one write, so that a line is never torn from its end
}

bool WriteLine(int fd, std::string line, int& error) {
  line += '\n';
  return WriteAll(fd, line, error);
}

}  // namespace

ConsoleLine& ConsoleLine::Text(std::string_view cp437) {
  // Both Text and Name append bytes ready for the console, so a finished line must not be
  // transcoded again.
  bytes_ += Transcoded(cp437);
  return *this;
}

ConsoleLine& ConsoleLine::Name(std::string_view name) {
  bytes_ += ShownName(name);
  return *this;
}

void ConsoleWrite(std::string_view cp437) { WriteAll(STDOUT_FILENO, Transcoded(cp437)); }
void ConsoleWriteLine(std::string_view cp437) { WriteLine(STDOUT_FILENO, Transcoded(cp437)); }
void ConsoleWriteLine(const ConsoleLine& line) { WriteLine(STDOUT_FILENO, line.Bytes()); }
void ConsoleWriteErrorLine(const ConsoleLine& line) { WriteLine(STDERR_FILENO, line.Bytes()); }
bool ConsoleWriteErrorLine(const ConsoleLine& line, int& error) { return WriteLine(STDERR_FILENO, line.Bytes(), error); }
std::string Utf8Text(std::string_view cp437) { return Cp437ToCharset(cp437, Charset::Utf8); }
void WriteUtf8(std::string_view cp437) { WriteAll(STDOUT_FILENO, Utf8Text(cp437)); }
bool WriteUtf8(std::string_view cp437, int& error) { return WriteAll(STDOUT_FILENO, Utf8Text(cp437), error); }
void WriteBytes(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }
bool WriteBytes(std::string_view bytes, int& error) { return WriteAll(STDOUT_FILENO, bytes, error); }

void ConsoleWriteErrorLines(const std::vector<ConsoleLine>& lines) {
  constexpr std::size_t Chunk = 64 * 1024;  // whole lines at a time, few writes, little memory
  std::string bytes;
  for (const ConsoleLine& line : lines) {
    (bytes += line.Bytes()) += '\n';
    // Checked after a whole line is in, so a chunk can pass 64 KiB by part of its last line but
    // still ends at a line end.
    if (bytes.size() >= Chunk) {
      WriteAll(STDERR_FILENO, bytes);
      bytes.clear();
    }
  }
  // The rest below one chunk; with nothing left the write loop does not run.
  WriteAll(STDERR_FILENO, bytes);
}

std::string ConsoleText(std::string_view cp437) {
  const std::string& other = ConsoleOtherSetName();
  return other.empty() ? Cp437ToCharset(cp437, ConsoleCharset()) : Cp437ToOtherSet(cp437, other);
}

std::string Cp437ToCharset(std::string_view cp437, Charset charset) {
  charset = TextCharset(charset);
  if (charset == Charset::Cp437) return std::string(cp437);
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto code = static_cast<std::uint8_t>(c);
    // Line ends stay line ends: on the console they are never shown as glyphs.
    if (c == '\n' || c == '\r') {
      out += c;
    } else if (charset == Charset::Utf8) {
      out += Cp437GlyphUtf8(code);
    } else {
      // The code goes through Unicode to the set's byte; a negative result means there is no such
      // byte.
      const int byte = UnicodeToCharsetByte(charset, Cp437ToUnicode[code]);
      out += byte < 0 ? '?' : static_cast<char>(byte);
    }
  }
  return out;
}

std::string CharsetToCp437(std::string_view text, Charset charset, bool& exact) {
  charset = TextCharset(charset);
  exact = true;
  if (charset == Charset::Utf8) return Utf8ToCp437(text, exact);
  if (charset == Charset::Cp437) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    int code = UnicodeToCp437(CharsetByteToUnicode(charset, static_cast<std::uint8_t>(c)));
    if (code < 0) {
      // Stays false for the rest of the text: one lost character is enough.
      exact = false;
      code = '?';
    }
    out += static_cast<char>(code);
  }
  return out;
}

std::string ConsoleTextToCp437(std::string_view text, bool& exact) { return CharsetToCp437(text, ConsoleCharset(), exact); }

// Stops at the first malformed character; an empty text counts as UTF-8.
bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = Utf8Length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string Utf8ToCp437(std::string_view text, bool& exact) {
  exact = true;
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = Utf8Length(text, at);
    int code = -1;
    if (length == 0) {
      // Moves on by one byte, so each stray byte gives its own "?" and the loop still ends.
      length = 1;  // no character: the byte alone
    } else {
      auto lead = static_cast<std::uint8_t>(text[at]);
      // The mask keeps the lead byte's payload: 1F for two bytes, 0F for three, 07 for four. C3 A9
      // gives 3, then 3 << 6 | 29 hex = E9, the letter é.
      char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
      for (std::size_t i = 1; i < length; ++i) c = c << 6 | (static_cast<std::uint8_t>(text[at + i]) & 0x3Fu);
      code = UnicodeToCp437(c);
    }
    if (code < 0) {
      exact = false;
      code = '?';
    }
    out += static_cast<char>(code);
    at += length;
  }
  return out;
}
