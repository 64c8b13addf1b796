// The terminal key decoder on any bytes from the terminal, read in pieces cut
// anywhere. While no time passes, the pieces give the same keys as the whole; once
// the waiting times are over, nothing is left waiting; and the decoder takes a plain
// key normally after whatever came before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/terminal/keydecoder.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "key decoder: %s\n", what);
  std::abort();
}

std::int64_t Now = 0;
std::int64_t Clock() { return Now; }

// All the bytes, then the time runs out, then a plain "x".
std::vector<KeyEvent> Decode(std::string_view bytes, const std::uint8_t* cuts, std::size_t cutCount, bool kitty) {
  Now = 1000;
  KeyDecoder decoder(Clock);
  decoder.SetKittyMode(kitty);
  std::vector<KeyEvent> out;
  std::size_t at = 0;
  for (std::size_t k = 0; at < bytes.size(); ++k) {
    std::size_t piece = cutCount == 0 ? bytes.size() : 1 + cuts[k % cutCount] % 9;
    if (piece > bytes.size() - at) piece = bytes.size() - at;
    decoder.Feed(bytes.substr(at, piece), out);
    at += piece;
  }
  Now += 10 * KeyDecoder::SequenceDelayMs;
  decoder.Expire(out);
  if (decoder.MillisecondsToDeadline() != -1) Fail("something still waits after its time");
  decoder.Feed("x", out);
  if (out.empty() || !(out.back() == KeyEvent{KeyEvent::Code, 'x', false})) Fail("a plain key is not taken after the input");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool kitty = data[0] & 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<KeyEvent> whole = Decode(bytes, nullptr, 0, kitty);
  std::vector<KeyEvent> pieces = Decode(bytes, data, size, kitty);
  if (whole != pieces) Fail("pieces give other keys than the whole");
  return 0;
}
