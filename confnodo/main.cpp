// CONFNODO: loads the configuration block of VRKNODE1.IMG (or the image --image
// names), lets the sysop edit it and writes it back into the image only when the
// sysop confirms with F2. The other options show or change it off the screen.
#include <cstdlib>
#include <string>
#include <string_view>

#include "confnodo/commandline.h"
#include "confnodo/dialogs.h"
#include "confnodo/editorimage.h"
#include "confnodo/nodeconfig.h"
#include "platform/console/exitsteps.h"
#include "platform/console/ioerror.h"
#include "platform/console/outofmemory.h"
#include "platform/console/shownname.h"
#include "platform/console/text.h"
#include "platform/terminal/terminal.h"
#include "platform/console/errorreason.h"
#include "screen/keys.h"
#include "screen/messagebox.h"

namespace {

[[noreturn]] void EndWithBox(std::string_view text, ImageFile& image, int status) {
  MessageBox(text, false);
  CloseImage(image);
  ExitProgram(status);
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName("CONFNODO");
  EndOnOutOfMemory();
  const CommandLine commandLine = ParseCommandLine(argc, argv);
  // Every option but --image, --backup and --suffix runs without the terminal.
  if (commandLine.mode != CommandLine::Mode::Editor) return RunCommandLine(commandLine);
  bool exact = false;
  // As the box shows it: by the rule of every name shown (shownname.h), then in code page 437.
  const std::string name = ConsoleTextToCp437(ShownName(commandLine.image), exact);

  if (!StartTerminal()) ExitProgram(EXIT_FAILURE);  // the terminal has said why
  // Before the image is opened, so that even the missing-image message is boxed.
  InitScreenServices();

  ImageFile image;
  switch (OpenImage(image, commandLine.image.c_str())) {
    case ImageOpen::Opened:
      break;
    case ImageOpen::NotFound:
      EndWithBox(AboutImage("Non trovato file ", name, ""), image, 0);
    case ImageOpen::Locked:
      // Two sessions storing the block they loaded would undo each other's edits.
      EndWithBox(AboutImage("Il file ", name, " \x8A gi\x85 in modifica in un'altra sessione"), image, 0);
  }
  // An image that cannot hold the block, or could not be read, is left alone:
  // editing values that were never read would write garbage into the node.
  if (!LoadConfig(image)) {
    if (image.failed && image.error != 0)
      EndWithBox(AboutImage("Lettura di ", name, " non riuscita: " + ErrorReason(image.error)), image, IoErrorStatus);
    EndWithBox(AboutImage("Il file ", name, " \x8A troppo corto: non contiene la configurazione"), image, 0);
  }

  EditorImage editor{image, commandLine.image, name};
  KeepTypedOnAnEnd(editor);
  // The backup's name chosen at each store, as late as it can be: a numbered backup's
  // number is the next one then.
  if (!EditConfig([&] {
        ChooseImageBackup(commandLine, image);
        return StoreFromEditor(editor);
      }))
    for (const ConsoleLine& line : LeaveWithoutStore(editor)) AddPartingLine(line);  // once the screen is back
  CloseImage(image);
  ExitProgram(editor.status);
}
