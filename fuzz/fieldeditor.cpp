// The field editor on every editable kind, any width a form gives (1 to 20; a date 8), any
// starting value up to a few characters longer than the field, and any keys; the
// keys that follow the script are Enter, which every kind accepts.
//  - The editor ends; it writes only on the field's own row, never left of the field
//    (the row has room for the value however long it is).
//  - An accepted numeric value (not a date) that fitted is exactly w characters;
//    an accepted upper-case text that fitted is w characters without a lower-case letter;
//    a text is never longer than it may be.
//  - Each screen dump holds the screen of its moment (dumps are kept in memory).
// Input: kind, width, value length, column, then key events as for the CONFNODO target.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/commands.h"
#include "forms/editor.h"
#include "forms/field.h"
#include "forms/form.h"
#include "fuzz/fuzzkit.h"
#include "fuzz/scratch.h"
#include "platform/pc/headless.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/screenstack.h"

namespace {

constexpr int FieldRow = 12;
constexpr std::size_t TailLimit = 50;

[[noreturn]] void Fail(const char* what, long detail = -1) {
  std::fprintf(stderr, "field editor: %s (%ld)\n", what, detail);
  std::abort();
}

void Setup() {
  fuzzkit::EnterScratchDirectory("editor");  // no file of the code under test goes elsewhere
  fuzzkit::KeepDumpsInMemory();
  headless::Reset();
  OpenForms.Init();
  ScreenStack.Init();
  InstallCtrlHook();
  DetectDisplay();
}

// Letters in every cell but the last (writing there would scroll), so that any
// stray write shows. Written once through the screen output, then copied: the same
// screen each time at a fraction of the cost.
void ShowLetters() {
  static const std::vector<std::uint8_t> cells = [] {
    ResetScreenBuffer();
    for (int r = 1; r <= ScreenRows; ++r) {
      MoveCursor(1, r);
      for (int c = 1; c < ScreenColumns || (r < ScreenRows && c == ScreenColumns); ++c)
        WriteChar(static_cast<std::uint8_t>('a' + (r * 7 + c) % 26));
    }
    return std::vector<std::uint8_t>(CellMemory(), CellMemory() + CellMemorySize);
  }();
  ResetScreenBuffer();
  std::memcpy(CellMemory(), cells.data(), cells.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  if (size < 4) return 0;
  const auto kind = static_cast<FieldKind>(data[0] % 6);  // Numeric .. Date, no caption
  // A date is always entered as DDMMYYYY, so its field is 8 wide.
  const auto width = static_cast<std::uint8_t>(kind == FieldKind::Date ? 8 : 1 + data[1] % 20);
  const std::size_t length = data[2] % (width + 7u);
  const bool numeric = IsNumericKind(kind);
  Text value;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t b = data[(4 + i) % size];
    value += static_cast<char>(numeric ? '0' + b % 10 : 'A' + b % 26);
  }
  // Room for the widest showing: a blank, the value (which may be longer than the
  // field, and is then shown whole), group points or date points.
  const int longest = static_cast<int>(length > width ? length : width);
  const int room = 1 + longest + (longest - 1) / 3 + 2;
  const int x0 = 1 + data[3] % (ScreenColumns - room);

  headless::ResetScript();
  FlushKeys();
  LastCommand = CmdNone;
  HelpTopic = "";
  ShowLetters();
  MoveCursor(x0, FieldRow);
  const fuzzkit::ScreenText<> before;

  headless::ClearTones();  // the log of beeps would grow over millions of inputs
  fuzzkit::AddScriptedKeys(data, 4 + length, size);
  std::size_t tail = 0;
  headless::SetExhaustedHandler([&] {
    if (++tail > TailLimit) Fail("the editor does not end on Enter", static_cast<long>(tail));
    headless::AddKey(13);
  });
  EditText(value, width, kind);
  headless::SetExhaustedHandler({});

  if (!OpenForms.IsEmpty() || !ScreenStack.IsEmpty()) Fail("a form or a saved screen is left");
  const fuzzkit::ScreenText<> after;
  for (int r = 1; r <= ScreenRows; ++r) {
    if (r != FieldRow && after.Row(r) != before.Row(r)) Fail("a row other than the field's was written", r);
    const auto left = static_cast<std::size_t>(x0 - 1);
    if (r == FieldRow && after.Row(r).substr(0, left) != before.Row(r).substr(0, left))
      Fail("the row was written left of the field", r);
  }
  const bool accepted = LastCommand != CmdNone;
  if (length <= width && accepted) {
    if (numeric && kind != FieldKind::Date && value.Length() != width) Fail("a numeric value not filled out", static_cast<long>(value.Length()));
    if (kind == FieldKind::UpperText) {
      if (value.Length() != width) Fail("an upper-case text not filled out", static_cast<long>(value.Length()));
      for (char c : value.View())
        if (c >= 'a' && c <= 'z') Fail("a lower-case letter in an upper-case text");
    }
  }
  if (!numeric && length <= width && value.Length() > width) Fail("a text longer than its field", static_cast<long>(value.Length()));
  fuzzkit::DropLeftoverKeys();
  return 0;
}
