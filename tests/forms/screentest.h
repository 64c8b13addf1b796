#pragma once
// What the form and screen tests share: a clean screen with no form open, and
// helpers to write expected rows out.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "forms/catalogue.h"
#include "forms/form.h"
#include "platform/pc/headless.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/screenstack.h"

inline std::vector<Form*> CatalogueForms() {
  return {&IdentityForm, &PortGridForm,    &TransparentCallsForm, &TitleForm,
          &KeyBarForm,   &MessageLineForm, &MessageBoxForm,       &HelpForm};
}

// Every test starts on the power-on screen (blank, attribute 7, whole-screen window)
// with no form open, no saved screen and a colour display.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override { ResetAll(); }

  static void ResetAll() {
    ScreenStack.Clear();
    OpenForms.Clear();
    for (Form* form : CatalogueForms()) form->fields.Clear();
    Monochrome = false;
    VideoCells = CellMemory();
    ResetScreenBuffer();
    headless::ResetScript();
    HelpTopic = "";
  }
};

inline const std::string BlankRow(80, ' ');

// An attribute row from runs of (count, attribute); the counts must add up to 80.
inline std::vector<std::uint8_t> AttrRuns(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<std::uint8_t> row;
  for (auto [count, attribute] : runs) row.insert(row.end(), static_cast<std::size_t>(count), static_cast<std::uint8_t>(attribute));
  EXPECT_EQ(row.size(), 80u) << "attribute runs do not fill a row";
  return row;
}

// The whole cell memory, to compare before and after.
inline std::vector<std::uint8_t> CellSnapshot() {
  return std::vector<std::uint8_t>(CellMemory(), CellMemory() + CellMemorySize);
}

inline void ExpectWindow(int left, int top, int right, int bottom) {
  TextWindow w = CurrentTextWindow();
  EXPECT_EQ(w.left, left);
  EXPECT_EQ(w.top, top);
  EXPECT_EQ(w.right, right);
  EXPECT_EQ(w.bottom, bottom);
}

inline void ExpectCursor(int column, int row) {
  EXPECT_EQ(CursorColumn(), column);
  EXPECT_EQ(CursorRow(), row);
}
