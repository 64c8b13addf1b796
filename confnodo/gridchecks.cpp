#include "confnodo/gridchecks.h"

#include <string_view>

#include "confnodo/configfields.h"

namespace {

constexpr std::string_view KissOnlyOnThreeOrFour = "Le porte in KISS possono essere solo la 3 o la 4";
constexpr std::string_view ClockNotZeroOrOne = "Il divisore esterno pu\x95 solo essere 0 o 1 in questa versione-";
constexpr std::string_view MoreThanOneKiss = "Non si pu\x95 configurare in KISS pi\x97 di una porta";

// The parameters as the boxes name them.
constexpr std::string_view ParameterNames[PortTextCount] = {
    "Clock",      "Baud",        "TxDelay",    "TxDecay", "TxInfraDelay", "TxRandomMin",
    "TxRandomMax", "Ignora DCD", "KissMode",   "Frack",   "WatchDog",     "MaxFrame",
};

}  // namespace

GridCheck CheckPortGrid(const PortTextGrid& texts) {
  GridCheck check;
  std::vector<int> kiss;
  for (int p = 0; p < PortCount; ++p) {
    const auto& port = texts[p];
    // Compared exactly: the fields fill the clock to "000000" or "000001" and the
    // KISS text to two characters, so that only "SI" is a yes.
    if (port[KissText] == "SI") kiss.push_back(p);
    if (port[KissText] == "SI" && p < 2) check.findings.push_back({std::string(KissOnlyOnThreeOrFour), {p}, KissText});
    if (!(port[ClockText] == "000000") && !(port[ClockText] == "000001"))
      check.findings.push_back({std::string(ClockNotZeroOrOne), {p}, ClockText});
    // A number is never cut to what its byte or word holds; the clock's own check is
    // narrower than its byte.
    for (int n = 0; n < PortTextCount; ++n) {
      const ConfigField& field = PortFields[n].field;
      if (n == ClockText || AreaHolds(field, port[n].View())) continue;
      check.findings.push_back(
          {"Il " + std::string(ParameterNames[n]) + " della porta " + std::to_string(p + 1) + " " + HeldValuesText(field),
           {p}, n});
    }
  }
  check.kissPorts = static_cast<int>(kiss.size());
  if (check.kissPorts > 1) check.findings.push_back({std::string(MoreThanOneKiss), kiss, KissText});
  return check;
}

bool AsksTransparentCalls(int kissPorts) { return kissPorts == 1; }
