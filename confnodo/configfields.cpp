#include "confnodo/configfields.h"

#include "common/texttolong.h"

namespace {

// Decimal digits too many for 32 bits are a number all the same, one no area holds:
// their conversion fails, and the store would take them as 0, a value nobody typed.
bool BeyondLong(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i == text.size() || text.find_first_not_of("0123456789", i) != std::string_view::npos) return false;
  return !ReadLong(text);
}

}  // namespace

bool AreaHolds(const ConfigField& field, std::string_view text) {
  if (!IsNumericKind(field.kind)) return true;
  if (BeyondLong(text)) return false;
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
