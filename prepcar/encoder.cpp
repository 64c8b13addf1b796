#include "prepcar/encoder.h"

namespace {

// Flag bit of source byte i when it had bit 5 clear; 0x20 is never a flag.
constexpr std::uint8_t FlagBits[GroupSource] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40, 0x80};
constexpr std::uint8_t Bit5 = 0x20;

}  // namespace

std::int32_t GroupCount(std::int32_t size) {
  // Wider than 32 bits for the subtraction only: the quotient always fits.
  return static_cast<std::int32_t>((static_cast<std::int64_t>(size) - 256) / 7 + 1);
}

void EncodeGroup(const std::uint8_t* source, std::uint8_t* encoded, std::uint8_t mark) {
  std::uint8_t flags = mark;
  for (std::size_t i = 0; i < GroupSource; ++i) {
    std::uint8_t b = source[i];
    if ((b & Bit5) == 0) flags = static_cast<std::uint8_t>(flags | FlagBits[i]);
    encoded[i] = static_cast<std::uint8_t>(b | Bit5);
  }
  encoded[GroupSource] = flags;
}

std::uint32_t EncodeDataGroups(const std::uint8_t* source, std::size_t groups, std::uint8_t* encoded,
                               std::uint32_t sum) {
  for (std::size_t g = 0; g < groups; ++g) {
    for (std::size_t i = 0; i < GroupSource; ++i) sum += source[i];
    EncodeGroup(source, encoded, DataGroupMark);
    source += GroupSource;
    encoded += GroupEncoded;
  }
  return sum;
}

void EncodeTrailer(std::uint32_t sum, std::uint8_t* trailer) {
  std::uint8_t source[GroupSource] = {};
  for (std::size_t i = 0; i < 4; ++i) source[i] = static_cast<std::uint8_t>(sum >> (8 * i));
  EncodeGroup(source, trailer, FinalGroupMark);
  trailer[GroupEncoded] = EndMark;
}
