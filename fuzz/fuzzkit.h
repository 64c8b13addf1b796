#pragma once
// Pieces the fuzz targets of the configuration share.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "confnodo/nodeconfig.h"
#include "platform/pc/headless.h"
#include "platform/pc/screenbuffer.h"
#include "screen/dump.h"

namespace fuzzkit {

// The input bytes from `from` on as a key script: 0 and the next byte an extended key,
// 0xFE and the next byte a key typed with Ctrl held, 0xFF a press of the Ctrl key alone,
// any other byte that key.
//
// Of the keys that make a screen dump (code 17: Ctrl+Q, also Alt+W after its 0) only the
// first few of an input are typed. Each dump reads the whole screen cell by cell, which
// takes as long as dozens of other keys, and puts everything back: more of them in one
// input find nothing that the first did not, but a corpus drifts to inputs made of
// them (their counts are new coverage), and the fuzzing slows to a crawl.
constexpr int DumpKeysTyped = 4;
inline void AddScriptedKeys(const std::uint8_t* data, std::size_t from, std::size_t size) {
  constexpr std::uint8_t DumpKey = 17;
  int dumps = 0;
  auto typed = [&](std::uint8_t code) { return code != DumpKey || ++dumps <= DumpKeysTyped; };
  for (std::size_t i = from; i < size; ++i) {
    std::uint8_t b = data[i];
    if ((b == 0 || b == 0xFE) && i + 1 < size) {
      std::uint8_t next = data[++i];
      if (b == 0) {
        if (typed(next)) headless::AddExtended(next);
      } else {
        auto code = static_cast<std::uint8_t>(next % 32);
        if (typed(code)) headless::AddCtrlKey(code);
      }
    } else if (b == 0xFF) {
      headless::AddCtrlPress();
    } else if (typed(b)) {
      headless::AddKey(b);
    }
  }
}

// The characters of screen rows, read straight from the cells: the checks after
// every input cost more than many inputs themselves when each row is built as a text.
template <int FirstRow = 1, int LastRow = ScreenRows>
struct ScreenText {
  std::array<char, (LastRow - FirstRow + 1) * ScreenColumns> chars;

  ScreenText() {
    // 2 bytes a cell, the rows one after the other.
    const std::uint8_t* cells = CellMemory() + static_cast<std::size_t>(FirstRow - 1) * ScreenRowBytes;
    for (std::size_t i = 0; i < chars.size(); ++i) chars[i] = static_cast<char>(cells[2 * i]);
  }
  std::string_view Row(int row) const {  // FirstRow to LastRow
    return {chars.data() + static_cast<std::size_t>(row - FirstRow) * ScreenColumns, ScreenColumns};
  }
};

// The keys an input left untyped go at its end, not at the start of the next one: an
// input that ends holding more memory than it began with is run again by libFuzzer
// and followed by a search of the whole heap for leaks, which costs more than the
// input itself.
inline void DropLeftoverKeys() { headless::ResetScript(); }

// Screen dumps are checked and dropped instead of written: as files, each would cost
// file work, and an input made of dump keys would leave thousands of them for the
// search of a free name to pass. Nothing is left, so each dump finds its first name
// free; what it holds must be the screen of the moment, row by row.
inline void KeepDumpsInMemory() {
  SetDumpSink([](const std::string& name, std::string_view contents) {
    const ScreenText<> screen;
    std::string_view rest = contents;
    bool same = rest.substr(0, name.size() + 2) == name + "\r\n";
    rest.remove_prefix(std::min(rest.size(), name.size() + 2));
    for (int r = 1; same && r <= ScreenRows; ++r) {
      same = rest.size() >= ScreenColumns + 2 && rest.substr(0, ScreenColumns) == screen.Row(r) &&
             rest.substr(ScreenColumns, 2) == "\r\n";
      rest.remove_prefix(std::min<std::size_t>(rest.size(), ScreenColumns + 2));
    }
    if (!same || !rest.empty()) {
      std::fprintf(stderr, "%s: the dump is not the screen\n", name.c_str());
      std::abort();
    }
  });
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
