#include "confnodo/configcheck.h"

#include <cstdint>

#include "confnodo/applyconfig.h"
#include "confnodo/configfields.h"
#include "confnodo/gridchecks.h"
#include "confnodo/nodeconfig.h"
#include "confnodo/settings.h"

namespace {

const Setting& PortSetting(int port, int text) {
  for (const Setting& s : Settings())
    if (s.place == Setting::Place::Port && s.index == port && s.text == text) return s;
  return Settings().front();  // every port text has its setting
}

std::string Named(const Setting& s) {
  const std::string value = WrittenValue(s);
  return s.name + (value.empty() ? " =" : " = " + value);
}

// The length byte of a text slot, where one is beyond what the field could write.
std::string LengthFinding(const Setting& s, const LoadedBytes& bytes) {
  std::uint8_t length = 0;
  switch (s.place) {
    case Setting::Place::CallSign: length = bytes.callSignLength; break;
    case Setting::Place::Alias: length = bytes.aliasLength; break;
    case Setting::Place::TransparentCall: length = bytes.transparentCallLengths[s.index]; break;
    default: return {};
  }
  if (length <= s.field.width) return {};
  return "la lunghezza nell'immagine \x8A " + std::to_string(length) + ", pi\x97 di " + std::to_string(s.field.width);
}

std::string FlagFinding(const Setting& s, const LoadedBytes& bytes) {
  const std::uint8_t flag = s.text == IgnoreDcdText ? bytes.ignoreDcd[s.index] : bytes.kissMode[s.index];
  if (flag <= 1) return {};
  return "il byte nell'immagine vale " + std::to_string(flag) + ", non 0 o 1";
}

// A number as a sysop would type it for the field to keep it: a negative one with its
// zeros after the sign, where the field's own filling would put them before it.
std::string AsTyped(const Setting& s, const std::string& value) {
  if (s.shown != Setting::Shown::Number || value.empty() || value[0] != '-' || value.size() >= s.field.width) return value;
  return "-" + std::string(s.field.width - value.size(), '0') + value.substr(1);
}

// Why the value could not have been stored by its field, else empty.
std::string ValueFinding(const Setting& s, const LoadedBytes& bytes) {
  if (s.shown == Setting::Shown::Flag) return FlagFinding(s, bytes);
  if (std::string why = LengthFinding(s, bytes); !why.empty()) return why;
  const std::string value = ShownValue(s);
  Judged judged = JudgeValue(s, AsTyped(s, value));
  if (judged.refused) return judged.why;
  // Taken, but the field would make it another value: a lower-case letter, what
  // follows a blank in the call sign.
  if (judged.shown != value) return "il campo lo scriverebbe come \"" + judged.shown + "\"";
  return {};
}

}  // namespace

std::vector<std::string> CheckConfig() {
  std::vector<std::string> lines;
  const GridCheck grid = CheckPortGrid(EditTexts.PortTexts);
  for (const GridFinding& finding : grid.findings) {
    std::string names;
    for (int port : finding.ports) names += (names.empty() ? "" : ", ") + Named(PortSetting(port, finding.text));
    lines.push_back(names + ": " + finding.message);
  }
  const LoadedBytes bytes = BytesAsLoaded();
  for (const Setting& s : Settings())
    if (std::string why = ValueFinding(s, bytes); !why.empty()) lines.push_back(Named(s) + ": " + why);
  return lines;
}
