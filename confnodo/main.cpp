// CONFNODO: loads the configuration block of VRKNODE1.IMG, lets the sysop edit it
// and writes it back into the image only when the sysop confirms with F2.
#include <cstdlib>

#include "confnodo/dialogs.h"
#include "confnodo/nodeconfig.h"
#include "platform/console/exitsteps.h"
#include "platform/console/ioerror.h"
#include "platform/terminal/terminal.h"
#include "screen/keys.h"
#include "screen/messagebox.h"

namespace {

constexpr const char* ImageName = "VRKNODE1.IMG";

}  // namespace

int main() {
  SetProgramName("CONFNODO");
  if (!StartTerminal()) ExitProgram(EXIT_FAILURE);  // the terminal has said why
  // Before the image is opened, so that even the missing-image message is boxed.
  InitScreenServices();

  ImageFile image;
  switch (OpenImage(image, ImageName)) {
    case ImageOpen::Opened:
      break;
    case ImageOpen::NotFound:
      MessageBox("Non trovato file VRKNODE1.IMG", false);
      ExitProgram(0);
    case ImageOpen::Locked:
      // Two sessions storing the block they loaded would undo each other's edits.
      MessageBox("Il file VRKNODE1.IMG \x8A gi\x85 in modifica in un'altra sessione", false);
      ExitProgram(0);
  }
  // An image that cannot hold the block is left alone: editing values that were
  // never read would write garbage into the node.
  if (!LoadConfig(image)) {
    MessageBox("Il file VRKNODE1.IMG \x8A troppo corto: non contiene la configurazione", false);
    CloseImage(image);
    ExitProgram(0);
  }

  if (EditConfig()) {
    bool stored;
    {
      SignalHoldOff holdOff;  // an ending signal waits until the block is written whole
      stored = StoreConfig(image);
    }
    if (!stored) {
      // Never let a half-written image pass as an updated one.
      MessageBox("Scrittura di VRKNODE1.IMG non riuscita: il file pu\x95 essere incompleto", false);
      CloseImage(image);
      ExitProgram(IoErrorStatus);
    }
  }
  CloseImage(image);
  ExitProgram(0);
}
