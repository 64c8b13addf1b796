// The names a sysop nearly typed and the words a flag takes.
#include "confnodo/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NearestNames, ASlipOfTheKeysFindsTheNamesMeant) {
  struct Case {
    const char* typed;
    std::vector<std::string> nearest;
  };
  const Case cases[] = {
      {"port1.bauds", {"port1.baud"}},
      {"port1.bud", {"port1.baud"}},
      {"prot1.baud", {"port1.baud"}},  // two letters swapped: two edits
      {"port5.baud", {"port1.baud", "port2.baud", "port3.baud", "port4.baud"}},
      {"CALL", {"call"}},
      {"alais", {"alias"}},
      {"key6", {"key1", "key2", "key3", "key4", "key5"}},
      {"cpu-speed", {"cpu_speed"}},
      {"port3.kis", {"port3.kiss"}},
      {"transparent", {"transparent1", "transparent2", "transparent3", "transparent4"}},
      // A port's setting without its port: every port's (four edits from each, no slip).
      {"kiss", {"port1.kiss", "port2.kiss", "port3.kiss", "port4.kiss"}},
      {"TXDELAY", {"port1.txdelay", "port2.txdelay", "port3.txdelay", "port4.txdelay"}},
      {"port", {}},
      {"frequency", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestNames(c.typed), c.nearest) << c.typed;
}

TEST(FlagWord, EveryWordForYesAndNoInAnyCase) {
  struct Case {
    const char* typed;
    const char* word;
  };
  const Case cases[] = {
      {"SI", "SI"},   {"si", "SI"},     {"sI", "SI"},   {"yes", "SI"}, {"Yes", "SI"},  {"TRUE", "SI"},
      {"true", "SI"}, {"on", "SI"},     {"On", "SI"},   {"1", "SI"},   {"NO", "NO"},   {"no", "NO"},
      {"s\xC3\xAC", "SI"}, {"S\xC3\xAC", "SI"}, {"S\xC3\x8C", "SI"}, {"s\x8D", "SI"},  // sì in UTF-8, in code page 437
      {"nO", "NO"},   {"false", "NO"},  {"False", "NO"}, {"OFF", "NO"}, {"off", "NO"}, {"0", "NO"},
      // Anything else stays as it is, for the field to refuse.
      {"S", "S"},     {"2", "2"},       {"y", "y"},     {"", ""},      {"yes ", "yes "}, {"01", "01"},
  };
  for (const Case& c : cases) EXPECT_EQ(FlagWord(c.typed), c.word) << c.typed;
}

TEST(TakeValue, AFlagRefusalNamesTheWordsTaken) {
  const Setting* kiss = FindSetting("port3.kiss");
  ASSERT_NE(kiss, nullptr);
  for (const char* value : {"maybe", "S", "2", "s\xC3\xAC\xC3\xAC"}) {
    const Judged judged = JudgeValue(*kiss, value);
    EXPECT_TRUE(judged.refused) << value;
    EXPECT_EQ(judged.why, "dev'essere SI o NO (o s\x8D, yes/no, true/false, on/off, 1/0)") << value;
  }
  const Judged yes = JudgeValue(*kiss, "yes");
  EXPECT_FALSE(yes.refused);
  EXPECT_EQ(yes.shown, "SI");
}

}  // namespace
