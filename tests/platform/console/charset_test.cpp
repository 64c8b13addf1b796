// Whether the console takes UTF-8: the installed locale's character set, else the
// name the environment gives.
#include "platform/console/charset.h"

#include <gtest/gtest.h>

namespace {

struct CharsetCase {
  const char* codeset;  // null: the locale is not installed
  const char* lcAll;
  const char* lcCtype;
  const char* lang;
  bool utf8;
};

TEST(Charset, InstalledLocaleFirstThenTheNameByPrecedence) {
  const CharsetCase cases[] = {
      {"UTF-8", nullptr, nullptr, "C.UTF-8", true},
      {"ANSI_X3.4-1968", nullptr, nullptr, "C", false},
      {"ANSI_X3.4-1968", nullptr, nullptr, nullptr, false},         // nothing set: C
      {"ISO-8859-1", nullptr, nullptr, "it_IT.UTF-8", false},       // installed: its own set counts
      {"utf8", nullptr, nullptr, nullptr, true},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", true},             // not installed: the name
      {nullptr, nullptr, nullptr, "it_IT.utf8", true},
      {nullptr, nullptr, nullptr, "it_IT", false},
      {nullptr, "C", nullptr, "en_US.UTF-8", false},                // LC_ALL before LANG
      {nullptr, nullptr, "it_IT.UTF-8", "C", true},                 // LC_CTYPE before LANG
      {nullptr, "", "", "de_DE.UTF-8", true},                       // empty counts as unset
      {nullptr, "it_IT@euro", "en_US.UTF-8", nullptr, false},
      {nullptr, nullptr, nullptr, nullptr, false},
  };
  for (const CharsetCase& c : cases) {
    EXPECT_EQ(TakesUtf8(c.codeset, c.lcAll, c.lcCtype, c.lang), c.utf8)
        << (c.codeset ? c.codeset : "(not installed)") << " LC_ALL=" << (c.lcAll ? c.lcAll : "-")
        << " LC_CTYPE=" << (c.lcCtype ? c.lcCtype : "-") << " LANG=" << (c.lang ? c.lang : "-");
  }
}

}  // namespace
