// The terminal key decoder on any bytes from the terminal, read in pieces cut
// anywhere, with or without keys named by a terminal description. While no time passes, the pieces give the same keys as the whole; once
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

// Keys as terminal descriptions name them, of each shape the decoder looks them up in.
const std::vector<NamedKey>& DescribedKeys() {
  static const std::vector<NamedKey> keys = {
      {"\x1b\t", {KeyEvent::Extended, 15}},     {"\x1b[[A", {KeyEvent::Extended, 59}},
      {"\x1bOt", {KeyEvent::Extended, 63}},      {"\x1b[P", {KeyEvent::Extended, 62}},
      {"\x1b[224z", {KeyEvent::Extended, 59}},   {"\x1b[2~", {KeyEvent::Extended, 82}},
  };
  return keys;
}

// All the bytes, then the time runs out, then a plain "x".
std::vector<KeyEvent> Decode(std::string_view bytes, const std::uint8_t* cuts, std::size_t cutCount, bool kitty,
                             bool described) {
  Now = 1000;
  KeyDecoder decoder(Clock);
  decoder.SetKittyMode(kitty);
  if (described) decoder.SetNamedKeys(DescribedKeys());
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
  bool described = data[0] & 2;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<KeyEvent> whole = Decode(bytes, nullptr, 0, kitty, described);
  std::vector<KeyEvent> pieces = Decode(bytes, data, size, kitty, described);
  if (whole != pieces) Fail("pieces give other keys than the whole");
  return 0;
}
