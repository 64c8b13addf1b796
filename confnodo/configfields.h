#pragma once
// The fields the dialogs edit the configuration in: their widths and kinds, what the
// image's area behind each number field can hold, and the rule by which the call
// sign comes back from its field. The dialogs build their forms from these, and the
// command line takes its values by them.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "common/text.h"
#include "confnodo/nodeconfig.h"
#include "forms/field.h"

// The values a number field's area holds, as the store rounds them: the CPU speed
// goes into the image in steps, cut toward zero, and only the steps must fit.
struct HeldValues {
  std::int32_t smallest = 0;
  std::int32_t largest = 0;
  std::int32_t step = 1;
};

constexpr HeldValues ByteHeld{0, 255};
constexpr HeldValues WordHeld{0, 65535};
constexpr HeldValues LongHeld{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
constexpr HeldValues SpeedHeld{0, 65535 * CpuClockStep, CpuClockStep};

struct ConfigField {
  std::uint8_t width;
  FieldKind kind;
  HeldValues held{};  // of a number field
};

constexpr ConfigField CallSignField{9, FieldKind::UpperText};
constexpr ConfigField AliasField{6, FieldKind::UpperText};
constexpr ConfigField KeyDigitField{1, FieldKind::Numeric, ByteHeld};
constexpr ConfigField SpeedField{10, FieldKind::Grouped, SpeedHeld};
constexpr ConfigField TransparentCallField{6, FieldKind::UpperText};

struct PortFieldLayout {
  std::uint8_t offset;  // place inside the port's column
  ConfigField field;
};

// Place, width and kind of each port text inside its port column.
constexpr ConfigField PortByteField{3, FieldKind::Grouped, ByteHeld};
constexpr ConfigField PortFlagField{2, FieldKind::UpperText};
constexpr PortFieldLayout PortFields[PortTextCount] = {
    {1, {6, FieldKind::Grouped, ByteHeld}}, {1, {6, FieldKind::Grouped, LongHeld}},  // clock, baud
    {5, PortByteField}, {5, PortByteField}, {5, PortByteField},                      // tx delay .. infra
    {5, PortByteField}, {5, PortByteField},                                          // random min, max
    {6, PortFlagField}, {6, PortFlagField},                                          // DCD, KISS
    {1, {6, FieldKind::Grouped, WordHeld}}, {1, {6, FieldKind::Grouped, WordHeld}},  // frack, watchdog
    {1, {6, FieldKind::Grouped, ByteHeld}},                                          // maxframe
};

// Indexes of the port texts the checks and the flags look at.
constexpr int ClockText = 0;
constexpr int IgnoreDcdText = 7;
constexpr int KissText = 8;

// Whether the image's area holds a number field's text as the store takes it (a
// text that is no number is stored as 0, which every area holds). Text fields
// hold whatever they take.
bool AreaHolds(const ConfigField& field, std::string_view text);
// What a refusal of a value the area cannot hold says: "può solo essere da 0 a 255"
// (code page 437).
std::string HeldValuesText(const ConfigField& field);

// The call sign keeps what stands before its first blank and is at least 6 long.
BoundedText<9> CallSignFromField(std::string_view value);
