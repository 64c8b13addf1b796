#include "screen/screenstack.h"

#include <cstring>
#include <string>

#include "forms/form.h"
#include "platform/pc/backend.h"
#include "platform/console/exitsteps.h"
#include "screen/display.h"
#include "screen/keys.h"

ItemList ScreenStack;

namespace {

std::uint16_t EncodeCorner(int column, int row) {
  return static_cast<std::uint16_t>((column - 1) | ((row - 1) << 8));
}
int CornerColumn(std::uint16_t corner) { return (corner & 0xFF) + 1; }
int CornerRow(std::uint16_t corner) { return (corner >> 8) + 1; }

// Closes the form of every entry from the cursor of OpenForms to its end.
void CloseFormsFromCursor() {
  for (; !OpenForms.AtEnd(); OpenForms.Next()) static_cast<OpenFormEntry*>(OpenForms.Current())->form->fields.Done();
}

}  // namespace

void PushScreen() {
  auto* saved = new SavedScreen;
  ScreenStack.Append(saved);
  saved->cursorColumn = static_cast<std::uint8_t>(CursorColumn());
  saved->cursorRow = static_cast<std::uint8_t>(CursorRow());
  TextWindow window = CurrentTextWindow();
  saved->windowTopLeft = EncodeCorner(window.left, window.top);
  saved->windowBottomRight = EncodeCorner(window.right, window.bottom);
  std::memcpy(saved->cells, VideoCells, CellMemorySize);
  saved->textMode = static_cast<std::int16_t>(CurrentTextMode());
  saved->lastOpenForm = OpenForms.Tail();
}

void PopScreen() {
  HelpTopic = "";
  if (ScreenStack.IsEmpty()) FatalError(102);
  ScreenStack.Last();
  auto* saved = static_cast<SavedScreen*>(ScreenStack.Current());

  // Close what was opened since the push: everything after the marker, or all forms
  // when none was open then.
  if (saved->lastOpenForm != nullptr) {
    ListNode* firstOpenedSince = saved->lastOpenForm->next;
    OpenForms.SetCursor(firstOpenedSince);
    CloseFormsFromCursor();
    OpenForms.TruncateFrom(firstOpenedSince);
  } else {
    CloseAllForms();
  }

  if (CurrentTextMode() != saved->textMode) SwitchTextMode(saved->textMode);
  std::memcpy(VideoCells, saved->cells, CellMemorySize);
  SetTextWindow(CornerColumn(saved->windowTopLeft), CornerRow(saved->windowTopLeft),
                CornerColumn(saved->windowBottomRight), CornerRow(saved->windowBottomRight));
  MoveCursor(saved->cursorColumn, saved->cursorRow);
  ScreenStack.Remove(saved);
  HideCursor();
}

void CloseAllForms() {
  OpenForms.First();
  CloseFormsFromCursor();
  OpenForms.Done();
  OpenForms.Init();
  ResetScreen();
  SetInsertCursor();
}

void FatalError(std::uint16_t number) {
  std::string line = "Errore database bloccante n." + std::to_string(number);
  WriteNewLine();
  WriteText(line);
  WriteNewLine();
  Backend().Present();
  // The screen goes when the terminal is given back: the line stays readable after it.
  AddPartingLine(line);
  ExitProgram(0);
}
