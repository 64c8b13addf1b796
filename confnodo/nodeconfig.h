#pragma once
// The configuration block inside the node image, its in-memory copy, the edit texts
// of the dialogs and the conversions between them.
#include <cstdint>

#include "common/text.h"
#include "confnodo/imagefile.h"

constexpr std::int32_t CallSignOffset = 45619;
constexpr std::int32_t AliasOffset = 45629;
constexpr std::int32_t PortsOffset = 64992;
constexpr std::int32_t CpuClockOffset = 65076;
constexpr std::int32_t TransparentCallsOffset = 65078;
constexpr std::int32_t KeyDigitsOffset = 65106;
constexpr std::int32_t MaxFrameOffset = 65111;
constexpr std::int32_t BlockEnd = 65115;  // an image shorter than this cannot hold the block
constexpr int PortCount = 4;
constexpr int PortRecordSize = 21;
constexpr int PortTextCount = 12;
constexpr std::int32_t CpuClockStep = 1600;  // Hz of CPU speed per unit of CpuClock

struct NodeConfig {
  BoundedText<9> CallSign;
  BoundedText<9> Alias;
  std::uint8_t Ports[PortCount][PortRecordSize]{};  // raw records, so the reserved bytes survive
  std::uint16_t CpuClock = 0;
  BoundedText<6> TransparentCalls[4];
  std::uint8_t KeyDigits[5]{};
  std::uint8_t MaxFrame[4]{};
};

// The edit texts of the dialogs. CallSign, Alias and TransparentCalls are the
// NodeConfig texts themselves.
struct ConfigTexts {
  BoundedText<9>& CallSign;
  BoundedText<9>& Alias;
  BoundedText<5> KeyTexts[5];
  BoundedText<30> SpeedText;
  BoundedText<20> PortTexts[PortCount][PortTextCount];  // [port 0..3][text 0..11]
  BoundedText<6> (&TransparentCalls)[4];
};

extern NodeConfig Node;
extern ConfigTexts EditTexts;

// Reads the seven areas and builds the edit texts. False (nothing loaded) when the
// image is too short to hold the whole block, or when a read failed: the image's
// `failed` is then set, with the read's errno in `error` (0 for a read that came
// back short, which is a short image too).
bool LoadConfig(ImageFile& image);
// What the load found beyond what the edit texts show: the length bytes of the text
// slots (a text is cut to its maximum) and the ports' flag bytes (any but 0 is SI).
struct LoadedBytes {
  std::uint8_t callSignLength = 0;
  std::uint8_t aliasLength = 0;
  std::uint8_t transparentCallLengths[4]{};
  std::uint8_t ignoreDcd[PortCount]{};
  std::uint8_t kissMode[PortCount]{};
};
LoadedBytes BytesAsLoaded();

// Rebuilds the block from the edit texts and writes the seven areas into `image` in
// place: for a copy of the image (see StoreIntoImage), never for the image itself.
// False when a write failed or the image is too short to hold the block.
bool StoreConfig(ImageFile& image);

// The store of a confirmed configuration: a copy of the whole image with the seven
// areas written into it, put in place of the image by StoreImage (whole or not at all).
// An ending signal noted before it begins ends the program first (128 + n), nothing
// written; one that comes during it is held until the store is done (see exitsteps.h).
ImageStore StoreIntoImage(ImageFile& image);
