#pragma once
// A control sequence (ESC [ ... final) taken apart: the decoder's and the kitty
// protocol's common ground.
#include <string_view>
#include <vector>

struct CsiSequence {
  char marker = 0;        // a leading '<', '=', '>' or '?', or 0
  bool intermediates = false;
  char final = 0;
  // Parameters separated by ';', each with its sub-parameters separated by ':';
  // an empty one is -1.
  std::vector<std::vector<int>> parameters;

  // Sub-parameter `sub` of parameter `index`, or `absent`.
  int At(std::size_t index, std::size_t sub = 0, int absent = -1) const;
};

// `body` is what stands between ESC [ and the final byte.
CsiSequence ParseCsi(std::string_view body, char final);
