#include "confnodo/editorimage.h"

#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include "confnodo/applyconfig.h"
#include "confnodo/keptvalues.h"
#include "confnodo/nodeconfig.h"
#include "platform/console/exitsteps.h"
#include "platform/console/ioerror.h"
#include "platform/console/text.h"
#include "platform/console/errorreason.h"
#include "screen/messagebox.h"

namespace {

constexpr std::size_t BoxLine = 78;  // the characters between the frame of a message box

// The same store may land once the cause is gone (a full disk freed, a flush that failed once).
constexpr std::string_view TryAgain = "Rimediare, poi F2 riprova; F8 esce e salva i valori scritti in un file";
// The flush failed: the image may hold the new bytes or the old ones.
constexpr std::string_view MaybeStored = "Forse aggiornato: F2 riprova; F8 esce e salva i valori scritti in un file";
// The name leads to another file now: a store would undo what that program wrote.
constexpr std::string_view KeepForLater = "F8 esce e salva i valori scritti in un file per confnodo --apply";

}  // namespace

std::string AboutImage(std::string_view before, std::string_view name, std::string_view after) {
  const std::size_t fixed = before.size() + after.size();
  const std::size_t room = fixed + 4 < BoxLine ? BoxLine - fixed : 4;
  std::string shown(name);
  if (shown.size() > room) shown = "..." + shown.substr(shown.size() - (room - 3));
  return std::string(before) + shown + std::string(after);
}

StoreBoxes StoreOutcomeBoxes(ImageStore outcome, int error, std::string_view name) {
  switch (outcome) {
    case ImageStore::Stored:
      return {};
    case ImageStore::NotOnDisk:
      // The new bytes may be there, but nothing proves that they reached the disk:
      // storing them again may, and costs nothing.
      return {AboutImage("Scrittura di ", name, " non confermata dal disco: " + ErrorReason(error)),
              std::string(MaybeStored)};
    case ImageStore::Replaced:
      return {AboutImage("", name, " cambiato o sostituito da un altro programma: non aggiornato"),
              std::string(KeepForLater)};
    case ImageStore::NotMade:
      // A new file is made beside the image (its backup): the sysop must know where the trouble is.
      return {AboutImage("Nuovo file accanto a ", name, " non creato: " + ErrorReason(error) + "; immutato"),
              std::string(TryAgain)};
    case ImageStore::Failed:
      return {AboutImage("Scrittura di ", name, " non riuscita: " + ErrorReason(error) + "; immutato"),
              std::string(TryAgain)};
  }
  return {AboutImage("Scrittura di ", name, " non riuscita"), std::string(TryAgain)};
}

namespace {

EditorImage* failedEditor = nullptr;  // the editor whose store failed, once it has

// An ending signal after a failed store (TERM at the final question, the terminal
// hung up) is a way out without a store too: what was typed is kept as F8 keeps it,
// and its name said where a terminal is left to say it on.
void KeepOnAnEnd() {
  EditorImage* editor = failedEditor;
  if (editor == nullptr || !editor->failed || editor->left) return;
  const std::vector<ConsoleLine> lines = LeaveWithoutStore(*editor);
  if (PendingEndingSignal() == SIGHUP) return;
  for (const ConsoleLine& line : lines) AddPartingLine(line);
}

}  // namespace

bool StoreFromEditor(EditorImage& editor) {
  const ImageStore outcome = StoreIntoImage(editor.image);  // before its error is read
  const StoreBoxes boxes = StoreOutcomeBoxes(outcome, editor.image.error, editor.shown);
  editor.failed = !boxes.whatToDo.empty();
  if (!editor.failed) return true;
  static bool stepAdded = false;
  if (!stepAdded) AddExitStep(KeepOnAnEnd);
  stepAdded = true;
  failedEditor = &editor;
  MessageBox(boxes.why, false);
  MessageBox(boxes.whatToDo, false);
  return false;
}

std::vector<ConsoleLine> LeaveWithoutStore(EditorImage& editor) {
  editor.left = true;
  if (failedEditor == &editor) failedEditor = nullptr;
  if (!editor.failed && StillNamed(editor.image)) return {};
  if (editor.failed) editor.status = IoErrorStatus;
  const std::string values = ShowConfig();
  const KeptValues kept = KeepValues(editor.image.place, editor.given, values, std::time(nullptr));
  std::vector<ConsoleLine> lines;
  lines.push_back(ConsoleLine().Text("CONFNODO: ").Name(editor.given).Text(" non aggiornato; "));
  if (kept.kept) {
    // The name on a line of its own, for the sysop to copy.
    lines.back().Text("i valori scritti, per --apply, sono in:");
    lines.push_back(ConsoleLine().Name(kept.path));
    return lines;
  }
  // Nowhere to keep them: they stand on the screen, to be copied.
  lines.back().Text("file dei valori scritti non creato: " + ErrorReason(kept.error) + "; eccoli, per confnodo --apply:");
  for (std::size_t at = 0; at < values.size();) {
    std::size_t end = values.find('\n', at);
    if (end == std::string::npos) end = values.size();
    lines.push_back(ConsoleLine().Text(std::string_view(values).substr(at, end - at)));
    at = end + 1;
  }
  return lines;
}
