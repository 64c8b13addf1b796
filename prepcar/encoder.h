#pragma once
// The upload encoding: groups of 7 bytes sent as 8, each with bit 5 set, the eighth
// byte telling which of the seven had it clear.
#include <cstddef>
#include <cstdint>

constexpr std::size_t GroupSource = 7;
constexpr std::size_t GroupEncoded = 8;
constexpr std::uint8_t DataGroupMark = 0x20;   // flag byte of a data group
constexpr std::uint8_t FinalGroupMark = 0x40;  // flag byte of the final group (bit 5 clear)
constexpr std::uint8_t EndMark = 0x0D;

// The number of data groups for an input of `size` bytes (size as a signed 32-bit
// number); 0 or less means none.
std::int32_t GroupCount(std::int32_t size);

// Encodes one group of 7 source bytes into 8; `mark` is DataGroupMark or FinalGroupMark.
void EncodeGroup(const std::uint8_t* source, std::uint8_t* encoded, std::uint8_t mark);

// Encodes `groups` consecutive data groups (7 bytes each in, 8 each out) and returns
// the sum of their source bytes, wrapping at 32 bits, added to `sum`. With the
// processor's vector instructions where it has them (chosen at run time).
std::uint32_t EncodeDataGroups(const std::uint8_t* source, std::size_t groups, std::uint8_t* encoded,
                               std::uint32_t sum);

// The ways of encoding them, all giving the same bytes and sum: the scalar loop (a
// group a 64-bit word, the reference of the others) and the vector ones.
enum class EncoderPath { Scalar, Avx2 };
bool EncoderPathRuns(EncoderPath path);  // on this processor
std::uint32_t EncodeDataGroupsWith(EncoderPath path, const std::uint8_t* source, std::size_t groups,
                                   std::uint8_t* encoded, std::uint32_t sum);

// The final group carrying the sum, then the end mark: 9 bytes.
constexpr std::size_t TrailerSize = GroupEncoded + 1;
void EncodeTrailer(std::uint32_t sum, std::uint8_t* trailer);
