#pragma once
// Pieces the fuzz targets of the configuration share.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "confnodo/nodeconfig.h"
#include "platform/pc/headless.h"

namespace fuzzkit {

// The input bytes from `from` on as a key script: 0 and the next byte an extended key,
// 0xFE and the next byte a key typed with Ctrl held, 0xFF a press of the Ctrl key alone,
// any other byte that key.
inline void AddScriptedKeys(const std::uint8_t* data, std::size_t from, std::size_t size) {
  for (std::size_t i = from; i < size; ++i) {
    std::uint8_t b = data[i];
    if ((b == 0 || b == 0xFE) && i + 1 < size) {
      std::uint8_t next = data[++i];
      if (b == 0)
        headless::AddExtended(next);
      else
        headless::AddCtrlKey(static_cast<std::uint8_t>(next % 32));
    } else if (b == 0xFF) {
      headless::AddCtrlPress();
    } else {
      headless::AddKey(b);
    }
  }
}

// The stretches a store must leave alone: everything but the seven areas, the reserved
// bytes of each port record and the three bytes after the alias slot.
struct Kept {
  std::size_t from, count;
};
inline std::vector<Kept> Untouchable(std::size_t imageSize) {
  std::vector<Kept> keep{{0, CallSignOffset}, {AliasOffset + 7, PortsOffset - (AliasOffset + 7)}};
  for (std::size_t p = 0; p < PortCount; ++p) keep.push_back({PortsOffset + PortRecordSize * p, 5});
  keep.push_back({BlockEnd, imageSize - BlockEnd});
  return keep;
}

}  // namespace fuzzkit
