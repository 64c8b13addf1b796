#include "platform/console/text.h"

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

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      EndOnPendingSignal();
      continue;
    }
    if (n <= 0) IoErrorExit(fd == STDOUT_FILENO ? "standard output" : "standard error", n < 0 ? errno : 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Line ends stay line ends: on the console they are never shown as glyphs.
std::string Transcoded(std::string_view cp437) {
  if (!ConsoleTakesUtf8()) return std::string(cp437);
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    if (c == '\n' || c == '\r') out += c;
    else out += Cp437GlyphUtf8(static_cast<std::uint8_t>(c));
  }
  return out;
}

void WriteLine(int fd, std::string line) {
  line += '\n';
  WriteAll(fd, line);  // one write, so that a line is never torn from its end
}

}  // namespace

ConsoleLine& ConsoleLine::Text(std::string_view cp437) {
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
