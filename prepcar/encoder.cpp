#include "prepcar/encoder.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

static std::uint32_t EncodeDataGroupsScalar(const std::uint8_t* source, std::size_t groups, std::uint8_t* encoded,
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

#if defined(__x86_64__)

namespace {

// The same encoding with AVX2, four groups a 32-byte vector, two in each 16-byte half:
// the groups' 7 bytes spread to 8 with a zero in each eighth place (pshufb), bit 5 set
// in the seven, and the flag byte as the sum of the flag bits of the bytes whose bit 5
// was clear (psadbw over each group's 8 bytes; the zero eighth byte brings the data
// mark's 0x20). The byte sum is psadbw of the spread bytes, in 64-bit lanes that
// cannot overflow. Each load reaches two bytes past its groups, so the last groups
// are left to the scalar loop.
__attribute__((target("avx2"))) std::uint32_t EncodeAvx2(const std::uint8_t* source, std::size_t groups,
                                                        std::uint8_t* encoded, std::uint32_t sum) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, -1, 7, 8, 9, 10, 11, 12, 13, -1,  //
                                          0, 1, 2, 3, 4, 5, 6, -1, 7, 8, 9, 10, 11, 12, 13, -1);
  const __m256i bit5 = _mm256_set1_epi8(Bit5);
  const __m256i dataBit5 = _mm256_set1_epi64x(static_cast<long long>(Bit5s));
  // FlagBits in the seven places of a group, the data mark in the eighth.
  const __m256i flagBits = _mm256_set1_epi64x(0x2080401008040201LL);
  const __m256i zero = _mm256_setzero_si256();
  __m256i lanes = zero;
  std::size_t g = 0;
  for (; g + 5 <= groups; g += 4) {
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * GroupSource));
    __m256i s = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), spread);
    lanes = _mm256_add_epi64(lanes, _mm256_sad_epu8(s, zero));
    __m256i clear = _mm256_cmpeq_epi8(_mm256_and_si256(s, bit5), zero);
    __m256i flags = _mm256_sad_epu8(_mm256_and_si256(clear, flagBits), zero);
    __m256i out = _mm256_or_si256(_mm256_or_si256(s, dataBit5), _mm256_slli_epi64(flags, 56));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(encoded), out);
    source += 4 * GroupSource;
    encoded += 4 * GroupEncoded;
  }
  __m128i pairs = _mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
  const auto folded =
      static_cast<std::uint32_t>(_mm_cvtsi128_si64(pairs) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(pairs, pairs)));
  return EncodeDataGroupsScalar(source, groups - g, encoded, sum + folded);
}

}  // namespace

#endif

bool EncoderPathRuns(EncoderPath path) {
  switch (path) {
    case EncoderPath::Scalar: return true;
#if defined(__x86_64__)
    case EncoderPath::Avx2: return __builtin_cpu_supports("avx2");
#else
    default: return false;
#endif
  }
  return false;
}

std::uint32_t EncodeDataGroupsWith(EncoderPath path, const std::uint8_t* source, std::size_t groups,
                                   std::uint8_t* encoded, std::uint32_t sum) {
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__x86_64__)
    if (path == EncoderPath::Avx2) return EncodeAvx2(source, groups, encoded, sum);
#endif
  }
  return EncodeDataGroupsScalar(source, groups, encoded, sum);
}

std::uint32_t EncodeDataGroups(const std::uint8_t* source, std::size_t groups, std::uint8_t* encoded,
                               std::uint32_t sum) {
  // The fastest the processor runs, chosen once.
  static const EncoderPath path = EncoderPathRuns(EncoderPath::Avx2) ? EncoderPath::Avx2 : EncoderPath::Scalar;
  return EncodeDataGroupsWith(path, source, groups, encoded, sum);
}

void EncodeTrailer(std::uint32_t sum, std::uint8_t* trailer) {
  std::uint8_t source[GroupSource] = {};
  for (std::size_t i = 0; i < 4; ++i) source[i] = static_cast<std::uint8_t>(sum >> (8 * i));
  EncodeGroup(source, trailer, FinalGroupMark);
  trailer[GroupEncoded] = EndMark;
}
