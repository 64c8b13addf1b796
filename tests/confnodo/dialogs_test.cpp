// EditConfig on the headless screen: the keys are typed one at a time, each when
// the dialogs wait for it, and the screen is kept as it was at every wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "confnodo/applyconfig.h"
#include "confnodo/dialogs.h"
#include "confnodo/dialogscript.h"
#include "confnodo/editorimage.h"
#include "confnodo/nodeconfig.h"
#include "forms/commands.h"
#include "forms/form.h"
#include "platform/pc/headless.h"
#include "platform/pc/keyboard.h"
#include "platform/console/text.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/messagebox.h"
#include "screen/screenstack.h"
#include "screen/scratchdir.h"
#include "paramname.h"

namespace {

using namespace dialogscript;

const std::string KissOnlyOnThreeOrFour = "Le porte in KISS possono essere solo la 3 o la 4";
const std::string ClockNotZeroOrOne = "Il divisore esterno pu\x95 solo essere 0 o 1 in questa versione-";
const std::string MoreThanOneKiss = "Non si pu\x95 configurare in KISS pi\x97 di una porta";

// The screen at one wait for a key.
struct Wait {
  std::vector<std::string> rows;   // rows 1..25 as UTF-8, index 0 = row 1
  std::vector<std::string> bytes;  // the same rows as code page 437 bytes
  std::string boxText;            // the message of a message box on the screen, else empty
  bool Shows(std::string_view text) const {
    for (const auto& r : rows)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  const std::string& Row(int r) const { return rows[static_cast<std::size_t>(r - 1)]; }
  // length characters from screen column c of row r.
  std::string Text(int c, int r, std::size_t length) const {
    return bytes[static_cast<std::size_t>(r - 1)].substr(static_cast<std::size_t>(c - 1), length);
  }
};

struct Outcome {
  bool result = false;
  std::vector<Wait> waits;
  std::vector<std::string> boxes;  // the messages in the order they were shown
  bool ranDry = false;             // the dialogs wanted more keys than the script had
  std::size_t keysLeft = 0;
};

bool MessageBoxShowing() {
  // The box frame: full width from row 22, on red.
  return headless::CharAt(1, 22) == 0xC9 && headless::CharAt(80, 25) == 0xBC &&
         ((headless::AttrAt(1, 22) >> 4) & 7) == 4;
}

std::string Trimmed(std::string s) {
  auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Keys that end the dialogs from wherever they are, so that a script that falls
// short still lets the test finish: F7 leaves the identity and transparent-calls
// forms or closes a box, F1 abandons the grid, F8 refuses at the final question.
constexpr Key BailOut[] = {F(7), F(1), F(8)};

class EditConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDialogState();
    LoadSample();
  }
  void TearDown() override { headless::SetExhaustedHandler({}); }

  static void LoadSample() {
    EditTexts.CallSign = "IK1ABC";
    EditTexts.Alias = "TORINO";
    const char* keys[5] = {"1", "2", "3", "4", "5"};
    for (int i = 0; i < 5; ++i) EditTexts.KeyTexts[i] = keys[i];
    EditTexts.SpeedText = "3200";
    const char* port[PortTextCount] = {"000000", "1200", "30", "3", "5", "0", "10", "NO", "NO", "500", "3000", "7"};
    for (int p = 0; p < PortCount; ++p)
      for (int n = 0; n < PortTextCount; ++n) EditTexts.PortTexts[p][n] = port[n];
    EditTexts.PortTexts[1][0] = "000001";
    EditTexts.PortTexts[1][1] = "9600";
    EditTexts.PortTexts[2][1] = "19200";
    EditTexts.PortTexts[3][1] = "38400";
    EditTexts.PortTexts[3][7] = "SI";
    EditTexts.TransparentCalls[0] = "AB";
    EditTexts.TransparentCalls[1] = "CD";
    EditTexts.TransparentCalls[2] = "";
    EditTexts.TransparentCalls[3] = "";
  }

  // `store`, when given, is F2's (see dialogs.h); without it F2 ends the dialogs.
  Outcome Run(const Script& script, const std::function<bool()>& store = {}) {
    Outcome out;
    std::size_t next = 0;
    std::size_t bail = 0;
    const auto& keys = script.Keys();
    headless::SetExhaustedHandler([&] {
      Wait w;
      for (int r = 1; r <= ScreenRows; ++r) {
        w.rows.push_back(headless::RowUtf8(r));
        w.bytes.push_back(headless::Row(r));
      }
      if (MessageBoxShowing()) {
        w.boxText = Trimmed(headless::Row(23).substr(1, 78));
        out.boxes.push_back(w.boxText);
      }
      out.waits.push_back(std::move(w));
      Key k;
      bool together = false;
      do {
        if (next < keys.size()) {
          k = keys[next++];
        } else {
          out.ranDry = true;
          k = BailOut[bail++ % 3];
        }
        using E = headless::ScriptEvent;
        E::Kind kind = k.extended ? E::Extended : k.ctrl ? E::CtrlKey : E::Key;
        headless::AddEvent({kind, k.code, together});
        together = true;
      } while (k.withNext);
    });
    out.result = store ? EditConfig(store) : EditConfig();
    headless::SetExhaustedHandler({});
    out.keysLeft = keys.size() - next;

    // Whatever the way out, the dialogs leave the cleared screen and no open form.
    EXPECT_TRUE(OpenForms.IsEmpty());
    EXPECT_TRUE(ScreenStack.IsEmpty());
    for (int r = 1; r <= ScreenRows; ++r) EXPECT_EQ(Trimmed(headless::Row(r)), "") << "row " << r;
    return out;
  }

  // Runs the script and checks that it was used exactly: no key left over, none missing.
  Outcome RunExactly(const Script& script, const std::function<bool()>& store = {}) {
    Outcome out = Run(script, store);
    EXPECT_FALSE(out.ranDry) << "the dialogs waited for more keys than the script has";
    EXPECT_EQ(out.keysLeft, 0u) << "the dialogs ended before the script did";
    return out;
  }
};

// --- The screens -------------------------------------------------------------

TEST_F(EditConfigTest, FirstScreenShowsTitleIdentityFormAndKeyBar) {
  Outcome out = RunExactly(Script().Press(F(7)).Press(F(1)));
  ASSERT_FALSE(out.waits.empty());
  const Wait& first = out.waits[0];
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "╔══════════════════╡Programma di configurazione nodo KOBRAX╞═══════════════════╗"},
      {2, "╚═══════════════════════════╡Versione 1.0.0 - 2026╞════════════════════════════╝"},
      {3, std::string(80, ' ')},
      {4, "       ╔══╡Call╞═══╤═╡Alias╞╦═══════╤═══╤═══╤═══╤═══╤═══╦══╡CPU Speed╞══╗       "},
      {5, "       ║ IK1ABC▬▬▬ │ TORINO ║ Pwd:  │ 1 │ 2 │ 3 │ 4 │ 5 ║         3.200 ║       "},
      {6, "       ╚═══════════╧════════╩═══════╧═══╧═══╧═══╧═══╧═══╩═══════════════╝       "},
      {7, std::string(80, ' ')},
      {23, std::string(80, ' ')},
      {24, "┌───┤F7=Prosegue├──┬───────────────────┬───────────────────┬───────────────────┐"},
      {25, "└──────────────────┴───────────────────┴───────────────────┴───────────────────┘"},
  };
  for (const auto& [row, text] : expected) EXPECT_EQ(first.Row(row), text) << "row " << row;
}

TEST_F(EditConfigTest, PortGridShowsLabelsPortsAndKeyBar) {
  Outcome out = RunExactly(Script().Press(F(7)).Press(F(1)));
  ASSERT_EQ(out.waits.size(), 2u);
  const Wait& grid = out.waits[1];
  // Port 1's clock is being edited: the editor shows its zeros as blanks.
  const std::vector<std::string> expected = {
      "╔══════════════╡Parametri╞═════════════╤╡Porta 1╞╤╡Porta 2╞╤╡Porta 3╞╤╡Porta 4╞╗",
      "║ Clock: 0=Int 1=Ext                   │         │       1 │       0 │       0 ║",
      "║ Baud                                 │   1.200 │   9.600 │  19.200 │  38.400 ║",
      "║ TxDelay  (s/100)                     │      30 │      30 │      30 │      30 ║",
      "║ TxDecay (s/100)                      │       3 │       3 │       3 │       3 ║",
      "║ TxInfraDelay (s/100)                 │       5 │       5 │       5 │       5 ║",
      "║ TxRandomMin (s/100)                  │       0 │       0 │       0 │       0 ║",
      "║ TxRandomMax (s/100)                  │      10 │      10 │      10 │      10 ║",
      "║ Ignora DCD                           │      NO │      NO │      NO │      SI ║",
      "║ KissMode                             │      NO │      NO │      NO │      NO ║",
      "║ Tempo di ripet.(Frack) (s/100)       │     500 │     500 │     500 │     500 ║",
      "║ WatchDog (s/100)                     │   3.000 │   3.000 │   3.000 │   3.000 ║",
      "║ MaxFrame                             │       7 │       7 │       7 │       7 ║",
      "╚══════════════════════════════════════╧═════════╧═════════╧═════════╧═════════╝",
  };
  for (int i = 0; i < static_cast<int>(expected.size()); ++i)
    EXPECT_EQ(grid.Row(8 + i), expected[static_cast<std::size_t>(i)]) << "row " << 8 + i;
  EXPECT_EQ(grid.Row(24), "┌───┤F7=Prosegue├──┬───┤F1=Rinuncia├───┬───────────────────┬───────────────────┐");
  // The identity form stays on the screen above the grid.
  EXPECT_EQ(grid.Row(5), out.waits[0].Row(5));
}

// --- The identity form ----------------------------------------------------------

struct CallSignCase {
  const char* typed;
  const char* stored;
};

void PrintTo(const CallSignCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class CallSignCopyBack : public EditConfigTest, public ::testing::WithParamInterface<CallSignCase> {};

TEST_P(CallSignCopyBack, CutAtFirstBlankAndFilledToSix) {
  Outcome out = RunExactly(Script().Type(GetParam().typed).Press(Enter).Press(F(7)).Press(F(1)));
  EXPECT_FALSE(out.result);
  EXPECT_EQ(EditTexts.CallSign.Str(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Typed, CallSignCopyBack,
                         ::testing::Values(CallSignCase{"ik1 xyz", "IK1   "},     // cut at the blank
                                           CallSignCase{"ab", "AB    "},          // filled to 6
                                           CallSignCase{"iw2abcd", "IW2ABCD"},    // 7 stays whole
                                           CallSignCase{"iw2abcdef", "IW2ABCDEF"},  // 9 stays whole
                                           CallSignCase{"i1abcd", "I1ABCD"}),
                         testnames::PrintedName());

TEST_F(EditConfigTest, IdentityTextsAreCopiedBackAfterF7) {
  Script s;
  s.Press(Tab).Type("milano").Press(Tab)  // alias
      .Press(Tab).Press(Tab).Type("7").Press(Tab)  // key digit 3
      .Press(Tab).Press(Tab).Type("4800").Press(Enter);  // CPU speed, then back on the call sign
  s.Press(F(7)).Press(F(1));
  Outcome out = RunExactly(s);
  EXPECT_EQ(EditTexts.CallSign.Str(), "IK1ABC");
  EXPECT_EQ(EditTexts.Alias.Str(), "MILANO");
  const char* keys[5] = {"1", "2", "7", "4", "5"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(EditTexts.KeyTexts[i].Str(), keys[i]) << "key " << i + 1;
  EXPECT_EQ(EditTexts.SpeedText.Str(), "0000004800");
}

TEST_F(EditConfigTest, F1InIdentityFormRunsItAgainFromTheFirstField) {
  // F1 on the alias: the form starts over on the call sign, where ZZ then lands.
  Script s;
  s.Press(Tab).Press(F(1)).Type("zz").Press(Enter).Press(F(7));
  s.Press(F(7)).Press(F(2));
  Outcome out = RunExactly(s);
  EXPECT_TRUE(out.result);
  EXPECT_EQ(EditTexts.CallSign.Str(), "ZZ    ");
  EXPECT_EQ(EditTexts.Alias.Str(), "TORINO");
}

TEST_F(EditConfigTest, OtherEndingKeysInIdentityFormDoNotLeaveIt) {
  Script s;
  for (Key k : {Esc, F(1), F(2), F(8), PgDn, Up}) s.Press(k);
  s.Press(F(7)).Press(F(1));
  Outcome out = RunExactly(s);
  ASSERT_EQ(out.waits.size(), 8u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_FALSE(out.waits[i].Shows("Porta 1")) << "wait " << i;
    EXPECT_TRUE(out.waits[i].Shows("F7=Prosegue")) << "wait " << i;
  }
  EXPECT_TRUE(out.waits[7].Shows("F1=Rinuncia"));
}

// --- The dump keys in a field ------------------------------------------------------

// The dumps go into the current directory: a scratch one. A Ctrl-key block of the
// test's own, so that the Ctrl key's press is seen.
class DumpKeysInAField : public EditConfigTest {
 protected:
  void SetUp() override {
    EditConfigTest::SetUp();
    CtrlBlock = &block_;
    SetKeyboardVector(CtrlKeyHook);
  }
  void TearDown() override {
    SetKeyboardVector(nullptr);
    CtrlBlock = nullptr;
    EditConfigTest::TearDown();
  }
  static std::string DumpOf(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  ScratchDirectory scratch_;
  CtrlKeyBlock block_{};
};

// After Alt+W the key that closes the notice is a key of its own, not the second
// half of Alt+W typed as a character: Tab moves on, Home starts the form again.
struct AfterAltWCase {
  const char* name;
  Key closing;
  std::string call, alias;  // after a z typed next
  const char* shown;        // on the screen when the z is typed
};
void PrintTo(const AfterAltWCase& c, std::ostream* out) { *out << c.name; }

class KeyClosingTheAltWNotice : public DumpKeysInAField, public ::testing::WithParamInterface<AfterAltWCase> {};

TEST_P(KeyClosingTheAltWNotice, ActsOnTheField) {
  const AfterAltWCase& c = GetParam();
  Outcome out = RunExactly(Script().Press(AltW).Press(c.closing).Type("z").Press(F(7)).Press(F(1)));
  ASSERT_EQ(out.waits.size(), 5u);
  EXPECT_TRUE(out.waits[1].Shows("Questa videata si trova sul file SCHERMO.001 (Premi un tasto)"));
  // When the z is typed: the identity form again, the call sign as it was.
  EXPECT_FALSE(out.waits[2].Shows("SCHERMO")) << out.waits[2].Row(24);
  EXPECT_TRUE(out.waits[2].Shows(c.shown)) << out.waits[2].Row(6);
  EXPECT_EQ(EditTexts.CallSign.Str(), c.call);
  EXPECT_EQ(EditTexts.Alias.Str(), c.alias);
  EXPECT_NE(DumpOf("Schermo.001").find("IK1ABC"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyClosingTheAltWNotice,
                         ::testing::Values(AfterAltWCase{"Tab", Tab, "IK1ABC", "ZORINO", "IK1ABC"},
                                           AfterAltWCase{"Home", Home, "ZK1ABC", "TORINO", "IK1ABC"},
                                           AfterAltWCase{"Enter", Enter, "      ", "ZORINO", "TORINO"},
                                           AfterAltWCase{"ShiftTab", ShiftTab, "IK1ABC", "TORINO", "IK1ABC"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+Q acts first as the lone Ctrl (Home: the form starts again), then dumps; the
// key sent with it closes the notice and is typed, as one typed after it would be.
struct CtrlQCase {
  const char* name;
  bool together;
};
void PrintTo(const CtrlQCase& c, std::ostream* out) { *out << c.name; }

class KeyAfterCtrlQ : public DumpKeysInAField, public ::testing::WithParamInterface<CtrlQCase> {};

TEST_P(KeyAfterCtrlQ, ClosesTheNoticeAndIsTyped) {
  Script s;
  s.Press(Tab);  // on the alias: Ctrl's Home takes the cursor back to the call sign
  if (GetParam().together)
    s.Paste({CtrlQ, Key{false, 'x'}});
  else
    s.Press(CtrlQ).Type("x");
  Outcome out = RunExactly(s.Press(F(7)).Press(F(1)));
  EXPECT_EQ(EditTexts.CallSign.Str(), "XK1ABC");
  EXPECT_EQ(EditTexts.Alias.Str(), "TORINO");
  EXPECT_NE(DumpOf("Schermo.001").find("IK1ABC"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("Schermo.002"));
  // At the F7: the identity form with the x typed, the notice gone.
  const Wait& atF7 = out.waits[out.waits.size() - 2];
  EXPECT_TRUE(atF7.Shows("XK1ABC"));
  EXPECT_FALSE(atF7.Shows("SCHERMO"));
}

INSTANTIATE_TEST_SUITE_P(Sent, KeyAfterCtrlQ,
                         ::testing::Values(CtrlQCase{"Together", true}, CtrlQCase{"OneAfterTheOther", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The port grid checks ---------------------------------------------------------

struct CheckCase {
  const char* name;
  std::vector<int> kissPorts;                    // ports set to SI
  std::vector<std::pair<int, const char*>> clocks;  // port, typed clock
  std::vector<std::string> messages;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class PortGridChecks : public EditConfigTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(PortGridChecks, MessagesInPortOrderAndMoreThanOneKissLast) {
  const CheckCase& c = GetParam();
  Script s;
  s.Press(F(7));
  // Edits in field order: each port's clock comes before its KISS text.
  for (int p = 1; p <= PortCount; ++p) {
    for (const auto& [port, clock] : c.clocks)
      if (port == p) s.SetPort(p, 1, clock);
    for (int port : c.kissPorts)
      if (port == p) s.SetPort(p, 9, "SI");
  }
  s.GridEnds(F(7));
  for (std::size_t i = 0; i < c.messages.size(); ++i) s.Press(Esc);  // each box takes one key
  if (!c.messages.empty()) {
    s.GridEnds(F(1));  // still in the grid: abandon
  } else {
    if (c.kissPorts.size() == 1) s.Press(F(7));  // the transparent calls
    s.Press(F(8));  // refuse at the final question
  }
  Outcome out = RunExactly(s);
  EXPECT_EQ(out.boxes, c.messages);
  EXPECT_FALSE(out.result);
  if (!c.messages.empty()) {
    // The grid comes back showing what was typed (KissMode is screen row 17).
    const Wait& again = out.waits.back();
    EXPECT_TRUE(again.boxText.empty());
    for (int port : c.kissPorts) EXPECT_EQ(again.Text(47 + 10 * (port - 1), 17, 2), "SI");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortGridChecks,
    ::testing::Values(
        CheckCase{"KissOn1And2Clock2On3", {1, 2}, {{3, "2"}},
                  {KissOnlyOnThreeOrFour, KissOnlyOnThreeOrFour, ClockNotZeroOrOne, MoreThanOneKiss}},
        CheckCase{"KissOn3And4", {3, 4}, {}, {MoreThanOneKiss}},
        CheckCase{"KissOn1Clock2On4", {1}, {{4, "2"}}, {KissOnlyOnThreeOrFour, ClockNotZeroOrOne}},
        CheckCase{"KissOn2ClockOn2", {2}, {{2, "3"}}, {KissOnlyOnThreeOrFour, ClockNotZeroOrOne}},
        CheckCase{"ClocksOn1And2", {}, {{1, "2"}, {2, "10"}}, {ClockNotZeroOrOne, ClockNotZeroOrOne}},
        CheckCase{"KissOn3Alone", {3}, {}, {}},
        CheckCase{"ClocksZeroAndOne", {}, {{1, "1"}, {2, "0"}}, {}},
        CheckCase{"NothingChanged", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A number its byte or word cannot hold is refused on F7 like the three checks: a
// box naming the port and the parameter, then the grid again with the number typed.
struct HeldCase {
  const char* name;
  struct Typed {
    int port, text;
    const char* typed;
    const char* shown;  // the cell as the grid shows it again
  };
  std::vector<Typed> typed;  // in field order
  std::vector<std::string> messages;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class PortGridHeldValues : public EditConfigTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(PortGridHeldValues, RefusedOnF7WithTheGridBack) {
  const HeldCase& c = GetParam();
  Script s;
  s.Press(F(7));
  for (const auto& t : c.typed) s.SetPort(t.port, t.text, t.typed);
  s.GridEnds(F(7));
  for (std::size_t i = 0; i < c.messages.size(); ++i) s.Press(Esc);
  s.GridEnds(F(1));
  Outcome out = RunExactly(s);
  EXPECT_EQ(out.boxes, c.messages);
  EXPECT_FALSE(out.result);
  // The grid comes back with every number as it was typed.
  const Wait& again = out.waits.back();
  EXPECT_TRUE(again.boxText.empty());
  for (const auto& t : c.typed)
    EXPECT_EQ(again.Text(42 + 10 * (t.port - 1), 8 + t.text, 7), t.shown) << "port " << t.port << " text " << t.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortGridHeldValues,
    ::testing::Values(
        HeldCase{"TxDelay", {{1, 3, "256", "    256"}}, {"Il TxDelay della porta 1 pu\x95 solo essere da 0 a 255"}},
        HeldCase{"TxTimingsOfOnePortInTheirOrder",
                 {{2, 4, "999", "    999"}, {2, 5, "300", "    300"}, {2, 6, "-99", "    -99"}, {2, 7, "256", "    256"}},
                 {"Il TxDecay della porta 2 pu\x95 solo essere da 0 a 255",
                  "Il TxInfraDelay della porta 2 pu\x95 solo essere da 0 a 255",
                  "Il TxRandomMin della porta 2 pu\x95 solo essere da 0 a 255",
                  "Il TxRandomMax della porta 2 pu\x95 solo essere da 0 a 255"}},
        HeldCase{"WordsAndMaxFrame", {{3, 10, "65536", " 65.536"}, {3, 11, "99999", " 99.999"}, {4, 12, "256", "    256"}},
                 {"Il Frack della porta 3 pu\x95 solo essere da 0 a 65535",
                  "Il WatchDog della porta 3 pu\x95 solo essere da 0 a 65535",
                  "Il MaxFrame della porta 4 pu\x95 solo essere da 0 a 255"}},
        HeldCase{"AfterTheClockCheckOfItsPort", {{2, 1, "2", "      2"}, {2, 12, "300", "    300"}},
                 {ClockNotZeroOrOne, "Il MaxFrame della porta 2 pu\x95 solo essere da 0 a 255"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditConfigTest, PortGridHeldValueBoxAsShown) {
  Script s;
  s.Press(F(7)).SetPort(4, 9, "SI").SetPort(4, 12, "300").GridEnds(F(7)).Press(Esc).GridEnds(F(1));
  Outcome out = RunExactly(s);
  ASSERT_EQ(out.boxes.size(), 1u);
  const Wait* box = nullptr;
  for (const Wait& w : out.waits)
    if (!w.boxText.empty()) box = &w;
  ASSERT_NE(box, nullptr);
  const std::vector<std::pair<int, std::string>> expected = {
      {20, "║ MaxFrame                             │       7 │       7 │       7 │     300 ║"},
      {22, "╔══════════════════════════════════════════════════════════════════════════════╗"},
      {23, "║           Il MaxFrame della porta 4 può solo essere da 0 a 255               ║"},
      {24, "║                      <Esc> = Rinuncia all'operazione                         ║"},
      {25, "╚══════════════════════════════════════════════════════════════════════════════╝"},
  };
  for (const auto& [row, text] : expected) EXPECT_EQ(box->Row(row), text) << "row " << row;
}

// The CPU speed's steps must fit their 16 bits: F7 on the identity form shows a box
// and the form again, with the speed as typed; a speed that rounds into them goes on.
TEST_F(EditConfigTest, IdentitySpeedBeyondItsStepsIsRefusedOnF7) {
  Script s;
  // Digits beyond 32 bits too: their conversion would give 0.
  s.Press(Tab, 7).Type("9999999999").Press(Enter).Press(F(7)).Press(Esc);
  s.Press(Tab, 7).Type("104857600").Press(Enter).Press(F(7)).Press(Esc);
  s.Press(Tab, 7).Type("104857599").Press(Enter).Press(F(7)).GridEnds(F(1));
  Outcome out = RunExactly(s);
  EXPECT_EQ(out.boxes, std::vector<std::string>(2, "La CPU Speed pu\x95 solo essere da 0 a 104856000"));
  const Wait* box = nullptr;
  std::size_t at = 0;
  for (std::size_t i = 0; i < out.waits.size(); ++i)
    if (!out.waits[i].boxText.empty()) box = &out.waits[i], at = i;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Row(23), "║               La CPU Speed può solo essere da 0 a 104856000                  ║");
  ASSERT_LT(at + 1, out.waits.size());
  EXPECT_EQ(out.waits[at + 1].Row(5), "       ║ IK1ABC    │ TORINO ║ Pwd:  │ 1 │ 2 │ 3 │ 4 │ 5 ║   104.857.600 ║       ");
  EXPECT_FALSE(out.waits[at + 1].Shows("Porta 1"));
  EXPECT_EQ(EditTexts.SpeedText.Str(), "0104857599");
}

TEST_F(EditConfigTest, KissTextOtherThanSiDoesNotCount) {
  // "S" alone is blank-filled to "S " and is not a KISS port.
  Script s;
  s.Press(F(7)).SetPort(1, 9, "S").SetPort(2, 9, "si").GridEnds(F(7));
  s.Press(Esc);  // port 2 is SI (typed letters turn upper case)
  s.GridEnds(F(1));
  Outcome out = RunExactly(s);
  EXPECT_EQ(out.boxes, std::vector<std::string>{KissOnlyOnThreeOrFour});
  EXPECT_EQ(EditTexts.PortTexts[0][8].Str(), "S ");
  EXPECT_EQ(EditTexts.PortTexts[1][8].Str(), "SI");
}

class GridEndingKey : public EditConfigTest, public ::testing::WithParamInterface<Key> {};

TEST_P(GridEndingKey, CopiesBackChecksAndRunsTheGridAgain) {
  Script s;
  s.Press(F(7)).SetPort(1, 9, "SI").GridEnds(GetParam());
  s.Press(Esc);      // the KISS message
  s.GridEnds(F(1));  // the grid again: abandon
  Outcome out = RunExactly(s);
  EXPECT_EQ(out.boxes, std::vector<std::string>{KissOnlyOnThreeOrFour});
  EXPECT_FALSE(out.result);
  EXPECT_EQ(EditTexts.PortTexts[0][8].Str(), "SI");
}

INSTANTIATE_TEST_SUITE_P(Keys, GridEndingKey,
                         ::testing::Values(Esc, F(2), F(3), F(8), F(10), Up, Down, PgUp, PgDn, End, Home),
                         testnames::PrintedName());

// A Ctrl combination typed in a grid field whose check then fails: its press ends the
// grid (as Home), the check's box comes, and the letter, the same keystroke, is the
// box's: Ctrl+Q dumps the box, which then waits on (an Esc closes the notice and the
// box), Ctrl+A closes it. The letter used to be dropped with the keys typed ahead.
struct CtrlAtABoxCase {
  const char* name;
  std::uint8_t letter;
  bool dumped;
};
void PrintTo(const CtrlAtABoxCase& c, std::ostream* out) { *out << c.name; }

class CtrlKeyAtAGridCheck : public DumpKeysInAField, public ::testing::WithParamInterface<CtrlAtABoxCase> {};

TEST_P(CtrlKeyAtAGridCheck, ItsLetterGoesToTheBox) {
  const CtrlAtABoxCase& c = GetParam();
  Script s;
  s.Press(F(7)).SetPort(1, 9, "SI").GridEnds(Key{false, c.letter, true});
  if (c.dumped) s.Press(Esc);
  s.GridEnds(F(1));  // the grid again: abandon
  Outcome out = RunExactly(s);
  EXPECT_FALSE(headless::Tones().empty()) << "no box beeped";
  // The box is waited at only for the Esc after the dump: Ctrl+A's letter closes it at once.
  EXPECT_EQ(out.boxes, c.dumped ? std::vector<std::string>{KissOnlyOnThreeOrFour} : std::vector<std::string>{});
  EXPECT_EQ(std::filesystem::exists("Schermo.001"), c.dumped);
  if (c.dumped) {
    EXPECT_NE(DumpOf("Schermo.001").find(KissOnlyOnThreeOrFour), std::string::npos);
  }
  EXPECT_TRUE(out.waits.back().boxText.empty()) << "the box is still open at the last wait";
  EXPECT_FALSE(out.result);
}

INSTANTIATE_TEST_SUITE_P(Keys, CtrlKeyAtAGridCheck,
                         ::testing::Values(CtrlAtABoxCase{"CtrlQ", 17, true}, CtrlAtABoxCase{"CtrlA", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditConfigTest, F1InPortGridCopiesNothingBack) {
  Script s;
  s.Press(F(7));
  s.SetPort(1, 9, "SI").GridEnds(F(7)).Press(Esc);  // a failed pass copies back
  s.SetPort(1, 1, "1").SetPort(3, 2, "4800");       // then changes that F1 throws away
  s.Press(F(1));
  Outcome out = RunExactly(s);
  EXPECT_FALSE(out.result);
  EXPECT_EQ(EditTexts.PortTexts[0][8].Str(), "SI");
  EXPECT_EQ(EditTexts.PortTexts[0][0].Str(), "000000");
  EXPECT_EQ(EditTexts.PortTexts[2][1].Str(), "19200");
  EXPECT_EQ(EditTexts.TransparentCalls[0].Str(), "AB");
}

TEST_F(EditConfigTest, PortTextsAreCopiedBackAfterF7) {
  Script s;
  s.Press(F(7)).SetPort(2, 2, "1200").SetPort(4, 3, "255").SetPort(4, 12, "255").GridEnds(F(7)).Press(F(2));
  Outcome out = RunExactly(s);
  EXPECT_TRUE(out.result);
  // Numbers come back filled with zeros to their width, also those only passed over.
  EXPECT_EQ(EditTexts.PortTexts[1][1].Str(), "001200");
  EXPECT_EQ(EditTexts.PortTexts[3][2].Str(), "255");
  EXPECT_EQ(EditTexts.PortTexts[3][11].Str(), "000255");
  EXPECT_EQ(EditTexts.PortTexts[3][1].Str(), "038400");
  EXPECT_EQ(EditTexts.PortTexts[3][7].Str(), "SI");
}

// --- The transparent-calls form ---------------------------------------------------

struct TransparentCase {
  int kissPort;  // 0: none
  bool formShown;
};

void PrintTo(const TransparentCase& c, std::ostream* os) { *os << "KISS port " << c.kissPort; }

class TransparentCallsShown : public EditConfigTest, public ::testing::WithParamInterface<TransparentCase> {};

TEST_P(TransparentCallsShown, OnlyForOneKissPort) {
  const TransparentCase& c = GetParam();
  Script s;
  s.Press(F(7));
  if (c.kissPort) s.SetPort(c.kissPort, 9, "SI");
  s.GridEnds(F(7));
  if (c.formShown) s.Press(Esc).Press(F(1)).Press(F(2)).Press(F(7));  // only F7 leaves it
  s.Press(F(2));
  Outcome out = RunExactly(s);
  EXPECT_TRUE(out.result);
  EXPECT_TRUE(out.boxes.empty());
  int formWaits = 0;
  for (const Wait& w : out.waits)
    if (w.Shows("Calls trasparenti per KISS")) {
      ++formWaits;
      if (!w.Shows("F2=Aggiorna")) {
        EXPECT_TRUE(w.Shows("F7=Prosegue"));
      }
    }
  // The form stays on screen under the final question, so count only its own waits.
  int finalWaits = 0;
  for (const Wait& w : out.waits)
    if (w.Shows("F2=Aggiorna")) ++finalWaits;
  EXPECT_EQ(finalWaits, 1);
  EXPECT_EQ(formWaits - (c.formShown ? finalWaits : 0), c.formShown ? 4 : 0);
  // The first call sign is left with F7 when the form runs, which fills it to six.
  EXPECT_EQ(EditTexts.TransparentCalls[0].Str(), c.formShown ? "AB    " : "AB");
  EXPECT_EQ(EditTexts.TransparentCalls[1].Str(), "CD");
}

INSTANTIATE_TEST_SUITE_P(Ports, TransparentCallsShown,
                         ::testing::Values(TransparentCase{0, false}, TransparentCase{3, true},
                                           TransparentCase{4, true}),
                         testnames::PrintedName());

TEST_F(EditConfigTest, TransparentCallsAreTypedAndCopiedBack) {
  Script s;
  s.Press(F(7)).SetPort(4, 9, "SI").GridEnds(F(7));
  s.Press(Tab).Type("ik2xyz").Press(Tab).Type("a").Press(Enter).Press(F(7));
  s.Press(F(2));
  Outcome out = RunExactly(s);
  EXPECT_TRUE(out.result);
  EXPECT_EQ(EditTexts.TransparentCalls[0].Str(), "AB    ");
  EXPECT_EQ(EditTexts.TransparentCalls[1].Str(), "IK2XYZ");
  EXPECT_EQ(EditTexts.TransparentCalls[2].Str(), "A     ");
  // An empty text of this kind starts as blanks; left with nothing typed, it stays empty.
  EXPECT_EQ(EditTexts.TransparentCalls[3].Str(), "");
}

// --- The final question -----------------------------------------------------------

struct FinalCase {
  Key answer;
  bool result;
};

void PrintTo(const FinalCase& c, std::ostream* os) { PrintTo(c.answer, os); }

class FinalQuestion : public EditConfigTest, public ::testing::WithParamInterface<FinalCase> {};

TEST_P(FinalQuestion, IgnoresEveryOtherKey) {
  const std::vector<Key> ignored = {Esc, F(1), F(7), Enter, Tab, ShiftTab, {false, 'x'}, Home, F(10)};
  Script s;
  s.Press(F(7)).Press(F(7));
  for (Key k : ignored) s.Press(k);
  s.Press(GetParam().answer);
  Outcome out = RunExactly(s);
  EXPECT_EQ(out.result, GetParam().result);
  ASSERT_EQ(out.waits.size(), 2 + ignored.size() + 1);
  for (std::size_t i = 2; i < out.waits.size(); ++i) {
    EXPECT_EQ(out.waits[i].Row(24),
              "┌───┤F2=Aggiorna├──┬─┤F8=Non aggiorna├─┬───────────────────┬───────────────────┐")
        << "wait " << i;
    EXPECT_EQ(out.waits[i].Row(5), out.waits[0].Row(5));  // the forms stay under the question
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, FinalQuestion,
                         ::testing::Values(FinalCase{F(2), true}, FinalCase{F(8), false}),
                         testnames::PrintedName());

// --- A store that fails -------------------------------------------------------------

const std::string QuestionBar = "┌───┤F2=Aggiorna├──┬─┤F8=Non aggiorna├─┬───────────────────┬───────────────────┐";

// The first F2's store fails and says so in its box; the sysop is back at the final
// question over the forms as typed: F2 tries again (and ends the dialogs when that
// store lands), F8 leaves. Other keys are still ignored.
struct RetryCase {
  Key answer;
  bool result;
  int stores;
};
void PrintTo(const RetryCase& c, std::ostream* os) { PrintTo(c.answer, os); }

class StoreFailsFirst : public EditConfigTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(StoreFailsFirst, TheQuestionComesBackWithEverythingTyped) {
  int stores = 0;
  auto store = [&] {
    if (++stores > 1) return true;
    MessageBox("Scrittura di VRKNODE1.IMG non riuscita: spazio esaurito sul disco; immutato", false);
    return false;
  };
  Script s;
  s.Type("IW9ZZZ").Press(Enter).Press(F(7)).GridEnds(F(7)).Press(F(2)).Press(Esc).Press(Enter).Press(GetParam().answer);
  Outcome out = RunExactly(s, store);
  EXPECT_EQ(out.result, GetParam().result);
  EXPECT_EQ(stores, GetParam().stores);
  EXPECT_EQ(out.boxes, std::vector<std::string>{"Scrittura di VRKNODE1.IMG non riuscita: spazio esaurito sul disco; immutato"});
  // The waits: 8 keys into the identity form, the grid, the question, the box, the
  // question again for Enter (ignored) and for the answer.
  ASSERT_EQ(out.waits.size(), 13u);
  const Wait& asked = out.waits[9];
  EXPECT_TRUE(asked.Shows("IW9ZZZ"));
  EXPECT_NE(out.waits[10].boxText, "");
  for (std::size_t i : {11u, 12u}) {
    EXPECT_EQ(out.waits[i].boxText, "") << "wait " << i;
    for (int r = 1; r <= ScreenRows; ++r) EXPECT_EQ(out.waits[i].Row(r), asked.Row(r)) << "wait " << i << " row " << r;
  }
  EXPECT_EQ(asked.Row(24), QuestionBar);
  EXPECT_EQ(EditTexts.CallSign.View(), "IW9ZZZ");
}

INSTANTIATE_TEST_SUITE_P(Answers, StoreFailsFirst,
                         ::testing::Values(RetryCase{F(2), true, 2}, RetryCase{F(8), false, 1}));

// The real store of F2 over an image that another program renamed a file over while
// the dialogs ran: two boxes (why, then what to do), the question again, and F8
// keeps what was typed in a file beside the image for --apply, whose name is the
// line after the end.
class ReplacedImage : public EditConfigTest {
 protected:
  ScratchDirectory scratch_;
};

TEST_F(ReplacedImage, IsToldThenWhatWasTypedIsKeptOnF8) {
  const std::string make = std::string("'") + KOBRAX_BIN_DIR + "/kobrax-mkimage' VRKNODE1.IMG >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ImageFile image;
  ASSERT_EQ(OpenImage(image, "VRKNODE1.IMG"), ImageOpen::Opened);
  ASSERT_TRUE(LoadConfig(image));
  WriteFile("other.img", std::string(65536, 'x'));
  ASSERT_EQ(std::rename("other.img", "VRKNODE1.IMG"), 0);
  EditorImage editor{image, "VRKNODE1.IMG", "VRKNODE1.IMG"};
  editor.loaded = ShowConfig();
  Script s;
  s.Type("IW9ZZZ").Press(Enter).Press(F(7)).GridEnds(F(7)).Press(F(2)).Press(Esc).Press(Esc).Press(F(8));
  Outcome out = RunExactly(s, [&] { return StoreFromEditor(editor); });
  EXPECT_FALSE(out.result);
  ASSERT_EQ(out.boxes.size(), 2u);
  const std::vector<std::pair<int, std::string>> why = {
      {22, "╔══════════════════════════════════════════════════════════════════════════════╗"},
      {23, "║ VRKNODE1.IMG cambiato o sostituito da un altro programma: non aggiornato     ║"},
      {24, "║                      <Esc> = Rinuncia all'operazione                         ║"},
      {25, "╚══════════════════════════════════════════════════════════════════════════════╝"},
  };
  const std::vector<std::pair<int, std::string>> whatToDo = {
      {23, "║     F8 esce e salva i valori scritti in un file per confnodo --apply         ║"},
      {24, "║                      <Esc> = Rinuncia all'operazione                         ║"},
  };
  const std::size_t box = out.waits.size() - 3;  // the two boxes, then the question
  for (const auto& [row, text] : why) EXPECT_EQ(out.waits[box].Row(row), text) << "row " << row;
  for (const auto& [row, text] : whatToDo) EXPECT_EQ(out.waits[box + 1].Row(row), text) << "row " << row;
  EXPECT_EQ(out.waits.back().Row(24), QuestionBar);

  const std::vector<ConsoleLine> said = LeaveWithoutStore(editor);
  EXPECT_EQ(editor.status, 74);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].Bytes(), ConsoleLine().Text("CONFNODO: VRKNODE1.IMG non aggiornato; i valori scritti, per --apply, sono in:").Bytes());
  const std::string kept = said[1].Bytes();
  EXPECT_EQ(kept.rfind("VRKNODE1.IMG.da-applicare-", 0), 0u) << kept;
  const std::string text = ReadFile(kept);
  EXPECT_NE(text.find("\ncall = IW9ZZZ\n"), std::string::npos) << text;
  // What the sysop left as it was stays a comment: --apply keeps the image's.
  EXPECT_NE(text.find("\n# alias = KOBRAX\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nalias ="), std::string::npos) << text;
  EXPECT_EQ(ReadFile("VRKNODE1.IMG"), std::string(65536, 'x')) << "the file now under the name was written";
  CloseImage(image);
}

}  // namespace
