// Sfidar's key-file reader on any bytes, arriving in pieces cut anywhere (each read
// of the reader gets one piece): the lines it reads and where it finds the end are
// those of a plain reference split. The text ends at the first Ctrl-Z or the end of
// the data; a line ends at a CR (with an LF after it) or at an LF alone; of a line
// only its first 255 characters are kept. The answer over the first five lines is
// the wrapping sum of s * c * k.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/texttolong.h"
#include "sfidar/answer.h"
#include "sfidar/keyfile.h"

namespace {

[[noreturn]] void Fail(const char* what, std::size_t line) {
  std::fprintf(stderr, "key file: %s (line %zu)\n", what, line);
  std::abort();
}

std::vector<std::string> ReferenceLines(std::string_view data) {
  std::string_view text = data.substr(0, data.find('\x1A'));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(at, std::min<std::size_t>(end - at, 255)));
    at = end;
    if (at < text.size()) {
      if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      ++at;
    }
  }
  return lines;
}

// The challenge numbers used with every key file: odd, even, negative, large.
constexpr std::int32_t Challenges[KeyNumbers] = {7, 12, -3, 2147483647, -65536};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A packet socket keeps the pieces apart, so that the reader sees short reads.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) Fail("no socket pair", 0);
  std::size_t at = 0;
  for (std::size_t k = 0; at < size; ++k) {
    std::size_t piece = k < 48 ? 1 + data[k % size] % 23 : 4096;  // no piece beyond one read
    if (piece > size - at) piece = size - at;
    if (send(ends[1], data + at, piece, MSG_DONTWAIT) != static_cast<ssize_t>(piece)) Fail("cannot send", 0);
    at += piece;
  }
  shutdown(ends[1], SHUT_WR);

  std::vector<std::string> want = ReferenceLines(bytes);
  KeyFileReader reader(ends[0], "PWD.TXT");
  ChallengeAnswer answer;
  std::uint32_t total = 0;
  std::size_t read = 0;
  while (!reader.AtEnd()) {
    if (read >= want.size()) Fail("more lines than there are", read + 1);
    Text line = reader.ReadLine();
    if (line.View() != want[read]) Fail("line differs", read + 1);
    if (read < KeyNumbers) {
      std::int32_t key = TextToLong(line);
      std::int32_t c = Challenges[read];
      answer.Add(c, key);
      std::uint32_t product = static_cast<std::uint32_t>(c) * static_cast<std::uint32_t>(key);
      total = (c & 1) ? total + product : total - product;
    }
    ++read;
  }
  if (read != want.size()) Fail("fewer lines than there are", read + 1);
  if (answer.Total() != static_cast<std::int32_t>(total)) Fail("wrong answer", 0);
  // At the end it stays at the end.
  if (!reader.AtEnd() || !reader.ReadLine().IsEmpty()) Fail("reads past the end", read + 1);
  close(ends[0]);
  close(ends[1]);
  return 0;
}
