#pragma once
// 256-bit sets of small numbers: member n is bit n mod 8 of byte n div 8.
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>

struct ByteSet {
  std::array<std::uint8_t, 32> bytes{};

  constexpr ByteSet() = default;
  constexpr ByteSet(std::initializer_list<int> members) {
    for (int m : members) Add(m);
  }
  constexpr bool Contains(int n) const {
    return n >= 0 && n <= 255 && (bytes[static_cast<unsigned>(n) / 8] >> (n % 8) & 1) != 0;
  }
  constexpr void Add(int n) {
    if (n >= 0 && n <= 255)
      bytes[static_cast<unsigned>(n) / 8] = static_cast<std::uint8_t>(bytes[static_cast<unsigned>(n) / 8] | (1u << (n % 8)));
  }
  // The smallest member above n (n from -1), 256 when there is none.
  constexpr int NextMember(int n) const {
    for (int m = n + 1; m <= 255;) {
      unsigned bits = static_cast<unsigned>(bytes[static_cast<unsigned>(m) / 8]) >> (m % 8);
      if (bits != 0) return m + std::countr_zero(bits);
      m = (m / 8 + 1) * 8;
    }
    return 256;
  }
  constexpr bool IsEmpty() const {
    for (auto b : bytes)
      if (b) return false;
    return true;
  }
};
