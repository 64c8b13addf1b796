#include "screen/messagebox.h"

#include "forms/captions.h"
#include "forms/catalogue.h"
#include "forms/commands.h"
#include "forms/form.h"
#include "platform/pc/keyboard.h"
#include "screen/display.h"
#include "screen/hotkeys.h"
#include "screen/keys.h"
#include "screen/screenstack.h"

namespace {

constexpr std::string_view EscapeLine = "<Esc> = Rinuncia all'operazione";
constexpr std::string_view AnyKeyLine = "Premere un tasto per continuare";

}  // namespace

void MessageBox(std::string_view text, bool anyKey) {
  PushScreen();
  LastCommand = CmdNone;
  OpenForm(MessageBoxForm);
  PutCentredText(1, 1, 1, text, MessageBoxForm);
  PutCentredText(1, 1, 2, anyKey ? AnyKeyLine : EscapeLine, MessageBoxForm);
  Beep();
  if (anyKey) {
    (void)GetKey();  // a key typed ahead closes the box at once
    // The rest typed ahead goes (behind the letter of a Ctrl combination whose press
    // came before the box as well); keys sent after the one that closed it stay.
    FlushKeys();
  } else {
    // Only a key pressed while the box is seen answers it: neither those typed
    // before it nor those still on their way when it came.
    DropQueuedKeys();
    FlushKeys();
    LastCommand = ReadCommand();
  }
  PopScreen();  // leaves HelpTopic empty: whoever edits next sets its own
}
