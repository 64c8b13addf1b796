// CONFNODO: loads the configuration block of VRKNODE1.IMG (or the image --image
// names), lets the sysop edit it and writes it back into the image only when the
// sysop confirms with F2. The other options show or change it off the screen.
#include <cstdlib>
#include <string>
#include <string_view>

#include "confnodo/commandline.h"
#include "confnodo/dialogs.h"
#include "confnodo/nodeconfig.h"
#include "platform/console/exitsteps.h"
#include "platform/console/ioerror.h"
#include "platform/console/outofmemory.h"
#include "platform/console/shownname.h"
#include "platform/console/text.h"
#include "platform/terminal/terminal.h"
#include "screen/errorreason.h"
#include "screen/keys.h"
#include "screen/messagebox.h"

namespace {

constexpr std::size_t BoxLine = 78;  // the characters between the frame of a message box

// A box's message about the image: a name too long for the line (a long --image path)
// keeps its end, the file's own name, after "...", so the message stays on its line.
std::string AboutImage(std::string_view before, std::string_view name, std::string_view after) {
  const std::size_t fixed = before.size() + after.size();
  const std::size_t room = fixed + 4 < BoxLine ? BoxLine - fixed : 4;
  std::string shown(name);
  if (shown.size() > room) shown = "..." + shown.substr(shown.size() - (room - 3));
  return std::string(before) + shown + std::string(after);
}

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
  // Every option but --image and --backup runs without the terminal.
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

  if (commandLine.backup) image.backup = DefaultBackup(image);
  if (EditConfig()) {
    switch (StoreIntoImage(image)) {
      case ImageStore::Stored:
        break;
      case ImageStore::NotOnDisk:
        // The new bytes may be there, but nothing proves that they reached the disk.
        EndWithBox(AboutImage("Scrittura di ", name,
                              " non confermata dal disco: " + ErrorReason(image.error) +
                                  "; forse aggiornato, ma non \x8A certo che sia sul disco"),
                   image, IoErrorStatus);
      case ImageStore::Replaced:
        // The edit would land in a file that the name no longer leads to.
        EndWithBox(AboutImage("", name, " cambiato o sostituito da un altro programma: non aggiornato"), image,
                   IoErrorStatus);
      case ImageStore::NotMade:
        // The new image is made beside the old one: the sysop must know where the trouble is.
        EndWithBox(AboutImage("Nuovo file accanto a ", name, " non creato: " + ErrorReason(image.error) + "; immutato"),
                   image, IoErrorStatus);
      case ImageStore::Failed:
        // The image is whole: the new one never took its place.
        EndWithBox(AboutImage("Scrittura di ", name, " non riuscita: " + ErrorReason(image.error) + "; immutato"),
                   image, IoErrorStatus);
    }
  }
  CloseImage(image);
  ExitProgram(0);
}
