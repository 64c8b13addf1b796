#pragma once
// Length-limited texts: a length byte and up to Max characters (code page 437 bytes).
// Assigning a longer text keeps its first Max characters; the length never exceeds Max.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

template <std::size_t Max>
class BoundedText {
  static_assert(Max >= 1 && Max <= 255, "a text holds at most 255 characters");

 public:
  static constexpr std::size_t MaxLength = Max;

  constexpr BoundedText() = default;
  constexpr BoundedText(std::string_view s) { Assign(s); }            // NOLINT: implicit on purpose
  constexpr BoundedText(const char* s) { Assign(std::string_view(s)); }  // NOLINT
  BoundedText(const std::string& s) { Assign(std::string_view(s)); }   // NOLINT
  template <std::size_t M>
  constexpr BoundedText(const BoundedText<M>& other) { Assign(other.View()); }  // NOLINT

  constexpr BoundedText& operator=(std::string_view s) { Assign(s); return *this; }
  constexpr BoundedText& operator=(const char* s) { Assign(std::string_view(s)); return *this; }
  BoundedText& operator=(const std::string& s) { Assign(std::string_view(s)); return *this; }
  template <std::size_t M>
  constexpr BoundedText& operator=(const BoundedText<M>& other) { Assign(other.View()); return *this; }

  constexpr void Assign(std::string_view s) {
    std::size_t n = s.size() < Max ? s.size() : Max;
    if (std::is_constant_evaluated()) {
      for (std::size_t i = 0; i < n; ++i) chars_[i] = s[i];
    } else if (n > 0) {
      std::memmove(chars_.data(), s.data(), n);  // s may lie inside this very text
    }
    length_ = static_cast<std::uint8_t>(n);
  }

  constexpr std::size_t Length() const { return length_; }
  constexpr bool IsEmpty() const { return length_ == 0; }
  constexpr std::string_view View() const { return std::string_view(chars_.data(), length_); }
  constexpr operator std::string_view() const { return View(); }  // NOLINT: implicit on purpose
  std::string Str() const { return std::string(View()); }

  // 0-based access to the significant characters.
  constexpr char operator[](std::size_t i) const { return chars_[i]; }
  constexpr char& operator[](std::size_t i) { return chars_[i]; }

  // Appends as much of s as fits.
  constexpr BoundedText& Append(std::string_view s) {
    for (char c : s) {
      if (length_ >= Max) break;
      chars_[length_++] = c;
    }
    return *this;
  }
  constexpr BoundedText& operator+=(std::string_view s) { return Append(s); }
  constexpr BoundedText& operator+=(char c) { return Append(std::string_view(&c, 1)); }

  // Inserts c before the 0-based position pos (pos <= Length()); nothing when full.
  constexpr bool Insert(std::size_t pos, char c) {
    if (length_ >= Max || pos > length_) return false;
    for (std::size_t i = length_; i > pos; --i) chars_[i] = chars_[i - 1];
    chars_[pos] = c;
    ++length_;
    return true;
  }
  // Removes the character at the 0-based position pos, if there is one.
  constexpr void Erase(std::size_t pos) {
    if (pos >= length_) return;
    for (std::size_t i = pos; i + 1 < length_; ++i) chars_[i] = chars_[i + 1];
    --length_;
  }
  // Keeps the first n characters.
  constexpr void Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }

  // The raw slot form: the length byte followed by the Max character positions.
  // Characters past the length are not significant.
  constexpr std::uint8_t RawLength() const { return length_; }
  constexpr const char* Data() const { return chars_.data(); }

  friend constexpr bool operator==(const BoundedText& a, std::string_view b) { return a.View() == b; }
  template <std::size_t M>
  friend constexpr bool operator==(const BoundedText& a, const BoundedText<M>& b) {
    return a.View() == b.View();
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, Max> chars_{};
};

// The general text of the system: up to 255 characters.
using Text = BoundedText<255>;
