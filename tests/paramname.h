// The name a case of a parameterised test goes by in the test's name (and so in
// ctest's lines): its printed value, each run of characters a name may not hold made
// one underscore ("F1 xterm" gives F1_xterm) and cut after a word within 32
// characters, never its index or its bytes. For INSTANTIATE_TEST_SUITE_P's last
// argument; a case type that prints nothing readable needs a PrintTo, or a name
// generator of its own.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace testnames {

inline std::string NameOf(const std::string& printed) {
  std::string name;
  for (char c : printed) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (letterOrDigit) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  // A long description is cut after a word, short enough for the test's line.
  constexpr std::size_t Longest = 32;
  if (name.size() > Longest) {
    const std::size_t cut = name.rfind('_', Longest);
    name.resize(cut != std::string::npos && cut > Longest / 2 ? cut : Longest);
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// Two cases that print alike get _2, _3, ... after the name: GoogleTest names the
// cases of one instantiation in order from index 0, so the names taken so far are
// those since the last index 0.
struct PrintedName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    static std::set<std::string> taken;
    if (info.index == 0) taken.clear();
    std::string name = NameOf(::testing::PrintToString(info.param));
    if (name.empty()) name = "Case";
    const std::string first = name;
    for (int n = 2; !taken.insert(name).second; ++n) name = first + "_" + std::to_string(n);
    return name;
  }
};

}  // namespace testnames
