#pragma once
// What the tests of the editor, the form loop and the screen services share: the
// whole platform and the screen services back to a clean start, a Ctrl-key block of
// their own, and keys given in steps, each step run when the program waits for a key
// the script does not hold yet (so that a step can look at the screen first).
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/catalogue.h"
#include "forms/commands.h"
#include "forms/form.h"
#include "platform/pc/bios.h"
#include "platform/pc/headless.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/screenstack.h"

// Key text: every byte a key code, except that 0 takes the next byte as the scan
// code of an extended key.
inline void TypeKeys(std::string_view keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '\0' && i + 1 < keys.size())
      headless::AddExtended(static_cast<std::uint8_t>(keys[++i]));
    else
      headless::AddKey(static_cast<std::uint8_t>(keys[i]));
  }
}

inline std::string Extended(std::uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// Keys by name, for key texts.
inline const std::string KTab = "\t";
inline const std::string KEnter = "\r";
inline const std::string KEsc = "\x1b";
inline const std::string KBack = "\b";
inline const std::string KHome = Extended(71);
inline const std::string KUp = Extended(72);
inline const std::string KPgUp = Extended(73);
inline const std::string KLeft = Extended(75);
inline const std::string KRight = Extended(77);
inline const std::string KEnd = Extended(79);
inline const std::string KDown = Extended(80);
inline const std::string KPgDn = Extended(81);
inline const std::string KIns = Extended(82);
inline const std::string KDel = Extended(83);
inline const std::string KShiftTab = Extended(15);
inline std::string KF(int n) { return Extended(static_cast<std::uint8_t>(58 + n)); }

class ScriptedUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    headless::SetExhaustedHandler([this] { OnScriptExhausted(); });
  }
  void TearDown() override {
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " step(s) of keys were never asked for";
    steps_.clear();
    ResetAll();
    CtrlBlock = nullptr;
  }

  // Run when the program waits for a key and the script has none: the step looks at
  // the screen as it is at that moment and gives the next keys.
  void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }
  void ThenKeys(std::string keys) {
    Then([keys] { TypeKeys(keys); });
  }
  int WaitsWithoutKeys() const { return unexpectedWaits_; }

 private:
  void ResetAll() {
    headless::Reset();
    ScreenStack.Clear();
    OpenForms.Clear();
    for (Form* form : {&IdentityForm, &PortGridForm, &TransparentCallsForm, &TitleForm, &KeyBarForm,
                       &MessageLineForm, &MessageBoxForm, &HelpForm})
      form->fields.Clear();
    Monochrome = false;
    VideoCells = CellMemory();
    HelpTopic = "";
    LastCommand = CmdNone;
    // A block of our own: a Ctrl press of the script sets its flag through vector 9.
    ctrlBlock_ = CtrlKeyBlock{};
    CtrlBlock = &ctrlBlock_;
    SetKeyboardVector(CtrlKeyHook);
  }

  void OnScriptExhausted() {
    if (!steps_.empty()) {
      auto step = std::move(steps_.front());
      steps_.pop_front();
      step();
      return;
    }
    ++unexpectedWaits_;
    ADD_FAILURE() << "the program waited for a key the test did not give";
    // Esc ends whatever waits; past a few the default handler ends the run.
    if (unexpectedWaits_ <= 5) headless::AddKey(27);
  }

  std::deque<std::function<void()>> steps_;
  int unexpectedWaits_ = 0;
  CtrlKeyBlock ctrlBlock_{};
};

inline std::vector<std::uint8_t> CellsNow() {
  return std::vector<std::uint8_t>(CellMemory(), CellMemory() + CellMemorySize);
}

// Everything a window over the screen must give back.
struct ScreenState {
  std::vector<std::uint8_t> cells = CellsNow();
  TextWindow window = CurrentTextWindow();
  int column = CursorColumn();
  int row = CursorRow();
};

inline void ExpectSameScreen(const ScreenState& before) {
  ScreenState now;
  EXPECT_TRUE(now.cells == before.cells) << "the cells differ";
  EXPECT_EQ(now.window.left, before.window.left);
  EXPECT_EQ(now.window.top, before.window.top);
  EXPECT_EQ(now.window.right, before.window.right);
  EXPECT_EQ(now.window.bottom, before.window.bottom);
  EXPECT_EQ(now.column, before.column);
  EXPECT_EQ(now.row, before.row);
}

// Fills the screen with a pattern of characters and attributes that no window draws.
inline void PaintPattern() {
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c) {
      std::uint8_t* cell = CellMemory() + (r - 1) * ScreenRowBytes + (c - 1) * 2;
      cell[0] = static_cast<std::uint8_t>('A' + (r + c) % 26);
      cell[1] = static_cast<std::uint8_t>((r * 7 + c) % 128);
    }
}
