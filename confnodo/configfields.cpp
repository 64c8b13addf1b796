#include "confnodo/configfields.h"

#include "common/texttolong.h"

bool AreaHolds(const ConfigField& field, std::string_view text) {
  if (!IsNumericKind(field.kind)) return true;
  const HeldValues& held = field.held;
  // Divided and multiplied as the store divides: toward zero, in 32 bits.
  const std::int64_t value = TextToLong(text) / held.step * static_cast<std::int64_t>(held.step);
  return value >= held.smallest && value <= held.largest;
}

std::string HeldValuesText(const ConfigField& field) {
  return "pu\x95 solo essere da " + std::to_string(field.held.smallest) + " a " + std::to_string(field.held.largest);
}

BoundedText<9> CallSignFromField(std::string_view value) {
  BoundedText<9> call = value;
  std::string_view kept = call.View();
  if (auto blank = kept.find(' '); blank != std::string_view::npos) kept = kept.substr(0, blank);
  call = kept;
  while (call.Length() < 6) call += ' ';
  return call;
}
