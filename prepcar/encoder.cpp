#include "prepcar/encoder.h"

#include <bit>
#include <cstring>

namespace {

// Flag bit of source byte i when it had bit 5 clear; 0x20 is never a flag.
constexpr std::uint8_t FlagBits[GroupSource] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40, 0x80};
constexpr std::uint8_t Bit5 = 0x20;

}  // namespace

std::int32_t GroupCount(std::int32_t size) {
  // All in 32 bits: the subtraction wraps (done unsigned, where that is defined), so
  // an image of 2 GiB up to 255 bytes more still counts on from one just under 2 GiB.
  auto shifted = static_cast<std::int32_t>(static_cast<std::uint32_t>(size) - 256u);
  return shifted / 7 + 1;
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

namespace {

// A group at a time as one 64-bit word. Bit 5 is set in the seven bytes at once; the
// "bit 5 was clear" bits (bit 8i + 5 for byte i) are moved by one multiplication
// straight to their flag bits in the top byte: byte i to bit 56 + flag position
// (0, 1, 2, 3, 4, 6, 7). No two partial products meet, so nothing carries into the
// top byte. The words are little-endian, hence the byte loop elsewhere.
constexpr std::uint64_t Bit5s = 0x0020202020202020u;
constexpr std::uint64_t SevenBytes = 0x00FFFFFFFFFFFFFFu;
constexpr std::uint64_t TopByte = 0xFF00000000000000u;
constexpr std::uint64_t DataMarkWord = static_cast<std::uint64_t>(DataGroupMark) << 56;
constexpr std::uint64_t FlagShift(int byte, int flagBit) {
  return std::uint64_t{1} << (56 + flagBit - (8 * byte + 5));
}
constexpr std::uint64_t ToFlags = FlagShift(0, 0) | FlagShift(1, 1) | FlagShift(2, 2) | FlagShift(3, 3) |
                                  FlagShift(4, 4) | FlagShift(5, 6) | FlagShift(6, 7);

// The sum of the bytes is kept in four 16-bit lanes of byte pairs; each group adds
// at most 2 x 255 to a lane, so the lanes are folded every 64 groups.
constexpr std::uint64_t Lanes = 0x00FF00FF00FF00FFu;
constexpr std::size_t FoldEvery = 64;

std::uint32_t Fold(std::uint64_t lanes) {
  constexpr std::uint64_t Halves = 0x0000FFFF0000FFFFu;
  std::uint64_t pairs = (lanes & Halves) + (lanes >> 16 & Halves);  // two 32-bit lanes
  return static_cast<std::uint32_t>(pairs) + static_cast<std::uint32_t>(pairs >> 32);
}

}  // namespace

std::uint32_t EncodeDataGroups(const std::uint8_t* source, std::size_t groups, std::uint8_t* encoded,
                               std::uint32_t sum) {
  if constexpr (std::endian::native != std::endian::little) {
    for (std::size_t i = 0; i < groups * GroupSource; ++i) sum += source[i];
    for (std::size_t g = 0; g < groups; ++g)
      EncodeGroup(source + g * GroupSource, encoded + g * GroupEncoded, DataGroupMark);
    return sum;
  }
  std::uint64_t lanes = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    std::uint64_t v = 0;
    // Eight bytes where an eighth follows within the block, seven for the last group.
    if (g + 1 < groups) {
      std::memcpy(&v, source, sizeof v);
      v &= SevenBytes;
    } else {
      std::memcpy(&v, source, GroupSource);
    }
    std::uint64_t word = v | Bit5s | DataMarkWord | ((~v & Bit5s) * ToFlags & TopByte);
    std::memcpy(encoded, &word, sizeof word);
    lanes += (v & Lanes) + (v >> 8 & Lanes);
    if (g % FoldEvery == FoldEvery - 1) {
      sum += Fold(lanes);
      lanes = 0;
    }
    source += GroupSource;
    encoded += GroupEncoded;
  }
  return sum + Fold(lanes);
}

void EncodeTrailer(std::uint32_t sum, std::uint8_t* trailer) {
  std::uint8_t source[GroupSource] = {};
  for (std::size_t i = 0; i < 4; ++i) source[i] = static_cast<std::uint8_t>(sum >> (8 * i));
  EncodeGroup(source, trailer, FinalGroupMark);
  trailer[GroupEncoded] = EndMark;
}
