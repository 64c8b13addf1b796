#pragma once
// The fields the dialogs edit the configuration in: their widths and kinds, and the
// rule by which the call sign comes back from its field. The dialogs build their
// forms from these, and the command line takes its values by them.
#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "confnodo/nodeconfig.h"
#include "forms/field.h"

struct ConfigField {
  std::uint8_t width;
  FieldKind kind;
};

constexpr ConfigField CallSignField{9, FieldKind::UpperText};
constexpr ConfigField AliasField{6, FieldKind::UpperText};
constexpr ConfigField KeyDigitField{1, FieldKind::Numeric};
constexpr ConfigField SpeedField{10, FieldKind::Grouped};
constexpr ConfigField TransparentCallField{6, FieldKind::UpperText};

struct PortFieldLayout {
  std::uint8_t offset;  // place inside the port's column
  ConfigField field;
};

// Place, width and kind of each port text inside its port column.
constexpr PortFieldLayout PortFields[PortTextCount] = {
    {1, {6, FieldKind::Grouped}},   {1, {6, FieldKind::Grouped}},                                  // clock, baud
    {5, {3, FieldKind::Grouped}},   {5, {3, FieldKind::Grouped}},   {5, {3, FieldKind::Grouped}},  // tx delay .. infra
    {5, {3, FieldKind::Grouped}},   {5, {3, FieldKind::Grouped}},                                  // random min, max
    {6, {2, FieldKind::UpperText}}, {6, {2, FieldKind::UpperText}},                                // DCD, KISS
    {1, {6, FieldKind::Grouped}},   {1, {6, FieldKind::Grouped}},   {1, {6, FieldKind::Grouped}},  // frack .. maxframe
};

// Indexes of the port texts the checks and the flags look at.
constexpr int ClockText = 0;
constexpr int IgnoreDcdText = 7;
constexpr int KissText = 8;

// The call sign keeps what stands before its first blank and is at least 6 long.
BoundedText<9> CallSignFromField(std::string_view value);
