#pragma once
// The answer to the node's challenge: the sum of s * c * k over the five numbers,
// s being +1 for an odd challenge number and -1 for an even one, wrapping at 32 bits.
#include <cstdint>

constexpr int KeyNumbers = 5;

class ChallengeAnswer {
 public:
  void Add(std::int32_t challenge, std::int32_t key);
  std::int32_t Total() const { return static_cast<std::int32_t>(total_); }

 private:
  std::uint32_t total_ = 0;  // unsigned, so that the wrap is defined
};
