// The sample node image: filler that is never zero, with a configuration block over
// it. One writer for the sample image generator, the fuzz targets and the tests.
//
// The block's layout is written out here on its own, not taken from confnodo/: an image
// made with it checks the program's reading of the block rather than repeating it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sampleimage {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t ImageSize = 65536;

// Where the block's areas lie in the image.
constexpr std::size_t CallSignAt = 45619;      // length byte and 9 characters
constexpr std::size_t AliasAt = 45629;         // length byte and 6 characters
constexpr std::size_t PortsAt = 64992;         // four port records
constexpr std::size_t PortSize = 21;
constexpr std::size_t CpuClockAt = 65076;      // 16 bits, in units of 1,600 Hz
constexpr std::size_t TransparentAt = 65078;   // four slots of a length byte and 6 characters
constexpr std::size_t KeyDigitsAt = 65106;     // five bytes
constexpr std::size_t MaxFrameAt = 65111;      // one byte a port
constexpr std::size_t BlockEnd = 65115;

constexpr std::size_t PortAt(int port) { return PortsAt + PortSize * static_cast<std::size_t>(port); }  // port 0 to 3

struct Port {
  std::uint8_t clock = 0;
  std::int32_t baud = 1200;
  std::array<std::uint8_t, 5> timings = {25, 10, 5, 0, 20};  // TxDelay .. TxRandomMax
  bool ignoreDcd = false;
  bool kiss = false;
  std::uint16_t frack = 400;
  std::uint16_t watchDog = 6000;
  std::uint8_t maxFrame = 7;
};

// What the block holds; by default the sample image generator's configuration.
struct Config {
  std::string call = "IK0KBX";   // up to 9 characters
  std::string alias = "KOBRAX";  // up to 6
  std::array<Port, 4> ports = {Port{.baud = 1200}, Port{.baud = 9600}, Port{.baud = 1200}, Port{.baud = 19200}};
  std::uint16_t cpuClock = 6144;  // 9,830,400 Hz
  std::array<std::string, 4> transparentCalls = {};  // up to 6 characters each
  std::array<std::uint8_t, 5> keyDigits = {3, 1, 4, 1, 5};
};

// Values at AT as the block keeps them: little-endian numbers; a text as its length and
// its characters, blanks up to CHARS.
void Put16(Bytes& image, std::size_t at, unsigned value);
void Put32(Bytes& image, std::size_t at, std::int32_t value);
void PutText(Bytes& image, std::size_t at, const std::string& text, std::size_t chars);

// SIZE bytes of filler, none of them zero, so that a stray write of zeros shows.
Bytes Filler(std::size_t size = ImageSize);

// The block's seven areas written into IMAGE (at least BlockEnd bytes). The five reserved bytes of
// each port record and the three bytes after the alias slot are left as they are.
void PutConfig(Bytes& image, const Config& config);

// The whole sample image: ImageSize bytes of filler with the block, then cut to SIZE or
// carried on to it with 0x5A.
Bytes Build(const Config& config = {}, std::size_t size = ImageSize);

}  // namespace sampleimage
