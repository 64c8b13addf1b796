#pragma once
// The stack of saved screens, and the closing of forms.
#include <cstdint>

#include "forms/itemlist.h"
#include "platform/pc/screenbuffer.h"

struct SavedScreen : ListItem {
  ~SavedScreen() override = default;  // only releases the item
  std::uint8_t cells[CellMemorySize];
  std::uint8_t cursorColumn = 1;
  std::uint8_t cursorRow = 1;
  std::uint16_t windowTopLeft = 0;      // low byte column - 1, high byte row - 1
  std::uint16_t windowBottomRight = 0;
  std::int16_t textMode = 3;
  ListNode* lastOpenForm = nullptr;     // OpenForms' tail at the push
};

extern ItemList ScreenStack;

void PushScreen();
void PopScreen();
void CloseAllForms();
[[noreturn]] void FatalError(std::uint16_t number);
