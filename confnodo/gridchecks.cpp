#include "confnodo/gridchecks.h"

#include "confnodo/configfields.h"

namespace {

constexpr std::string_view KissOnlyOnThreeOrFour = "Le porte in KISS possono essere solo la 3 o la 4";
constexpr std::string_view ClockNotZeroOrOne = "Il divisore esterno pu\x95 solo essere 0 o 1 in questa versione-";
constexpr std::string_view MoreThanOneKiss = "Non si pu\x95 configurare in KISS pi\x97 di una porta";

}  // namespace

GridCheck CheckPortGrid(const PortTextGrid& texts) {
  GridCheck check;
  for (int p = 1; p <= PortCount; ++p) {
    const auto& port = texts[p - 1];
    // Compared exactly: the fields fill the clock to "000000" or "000001" and the
    // KISS text to two characters, so that only "SI" is a yes.
    bool kiss = port[KissText] == "SI";
    if (kiss) ++check.kissPorts;
    if (kiss && (p == 1 || p == 2)) check.messages.push_back(KissOnlyOnThreeOrFour);
    if (!(port[ClockText] == "000000") && !(port[ClockText] == "000001")) check.messages.push_back(ClockNotZeroOrOne);
  }
  if (check.kissPorts > 1) check.messages.push_back(MoreThanOneKiss);
  return check;
}

bool AsksTransparentCalls(int kissPorts) { return kissPorts == 1; }
