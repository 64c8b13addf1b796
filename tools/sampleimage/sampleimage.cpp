/*
 * Builds the sample image in memory: Build makes a full image of filler, PutConfig lays the
 * configuration over it through the small Put functions, and the result is then cut or extended.
 * The Put functions check no bounds, so the image must already be large enough.
 */
#include "tools/sampleimage/sampleimage.h"

#include <algorithm>

namespace sampleimage {

void Put16(Bytes& image, std::size_t at, unsigned value) {
  image[at] = static_cast<std::uint8_t>(value);
  image[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Made unsigned first, so that a negative value is stored as its two's complement bytes. 19200 is
// 0x4B00 and is stored as 00 4B 00 00.
void Put32(Bytes& image, std::size_t at, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The text must not be longer than CHARS, as the length byte is taken from the text itself.
void PutText(Bytes& image, std::size_t at, const std::string& text, std::size_t chars) {
  image[at] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < chars; ++i)
    image[at + 1 + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
}

Bytes Filler(std::size_t size) {
  Bytes image(size);
  // A fixed seed gives the same filler on every run. It must not be zero, because the shifts and
  // XORs below would then stay at zero.
  std::uint32_t x = 0x2545F491u;
  for (auto& b : image) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24);
    if (b == 0) b = 0xA5;
  }
  return image;
}

void PutConfig(Bytes& image, const Config& config) {
  PutText(image, CallSignAt, config.call, 9);
  PutText(image, AliasAt, config.alias, 6);
  for (std::size_t p = 0; p < config.ports.size(); ++p) {
    const Port& port = config.ports[p];
    std::size_t at = PortAt(static_cast<int>(p));  // bytes 0 to 4 are reserved
    image[at + 5] = port.clock;
    Put32(image, at + 6, port.baud);
    std::copy(port.timings.begin(), port.timings.end(), image.begin() + static_cast<std::ptrdiff_t>(at + 10));
    image[at + 15] = port.ignoreDcd ? 1 : 0;
    image[at + 16] = port.kiss ? 1 : 0;
    Put16(image, at + 17, port.frack);
    Put16(image, at + 19, port.watchDog);
    image[MaxFrameAt + p] = port.maxFrame;
  }
  Put16(image, CpuClockAt, config.cpuClock);
  for (std::size_t i = 0; i < config.transparentCalls.size(); ++i)
    PutText(image, TransparentAt + 7 * i, config.transparentCalls[i], 6);
  std::copy(config.keyDigits.begin(), config.keyDigits.end(), image.begin() + static_cast<std::ptrdiff_t>(KeyDigitsAt));
}

Bytes Build(const Config& config, std::size_t size) {
  Bytes image = Filler();
  // Done at full size, before the resize, so that a small SIZE cuts the block off instead of
  // making PutConfig write past the end.
  PutConfig(image, config);
  image.resize(size, 0x5A);
  return image;
}

}  // namespace sampleimage
