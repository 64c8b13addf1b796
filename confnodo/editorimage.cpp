#include "confnodo/editorimage.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "confnodo/applyconfig.h"
#include "confnodo/dialogs.h"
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
    case ImageStore::Torn:
      // Part of the new bytes may be there: the same store again makes the image whole.
      return {AboutImage("Scrittura di ", name, " a met\x85: " + ErrorReason(error)), std::string(TryAgain)};
    case ImageStore::Replaced:
      return {AboutImage("", name, " cambiato o sostituito da un altro programma: non aggiornato"),
              std::string(KeepForLater)};
    case ImageStore::NotMade:
      // The backup's, not the image's: the sysop must know where the trouble is.
      return {AboutImage("Backup di ", name, " non riuscito: " + ErrorReason(error) + "; immutato"),
              std::string(TryAgain)};
    case ImageStore::Failed:
      return {AboutImage("Scrittura di ", name, " non riuscita: " + ErrorReason(error) + "; immutato"),
              std::string(TryAgain)};
  }
  return {AboutImage("Scrittura di ", name, " non riuscita"), std::string(TryAgain)};
}

namespace {

// The values as they stand, those the sysop left as the image held them (a line of
// `loaded`) made comments: applied to an image another program changed meanwhile,
// the file must not give it back what it had.
std::string TypedValues(const std::string& loaded, const std::string& now) {
  if (loaded.empty()) return now;
  std::set<std::string_view> before;
  for (std::size_t at = 0; at < loaded.size();) {
    const std::size_t end = std::min(loaded.find('\n', at), loaded.size());
    before.insert(std::string_view(loaded).substr(at, end - at));
    at = end + 1;
  }
  std::string values = "# i valori non cambiati nell'editor sono commenti: --apply lascia quelli dell'immagine\n";
  for (std::size_t at = 0; at < now.size();) {
    const std::size_t end = std::min(now.find('\n', at), now.size());
    const std::string_view line = std::string_view(now).substr(at, end - at);
    if (!line.empty() && line.front() != '#' && before.count(line) != 0) values += "# ";
    values += line;
    values += '\n';
    at = end + 1;
  }
  return values;
}

EditorImage* watched = nullptr;  // the editor whose typing an end keeps

// An end that is neither F2's nor F8's is a way out without a store too: after a failed
// store whatever the end, from the load on at an ending signal when something was
// typed. The values go where F8 puts them, and the name is said where someone reads it.
void KeepOnAnEnd() {
  EditorImage* editor = watched;
  if (editor == nullptr || editor->left || editor->stored) return;
  // The store that the signal ended at its end (held off until then) has put the
  // values into the image: nothing is left to keep.
  if (editor->storing && editor->image.stored != ImageFile::Way::None) return;
  const int signal = EndingSignal();
  if (!editor->failed) {
    if (signal == 0) return;
    TakeTypedValues();
    if (ShowConfig() == editor->loaded) return;
  }
  editor->left = true;
  const std::vector<ConsoleLine> lines = KeepWhatWasTyped(*editor);
  for (const ConsoleLine& line : lines) {
    if (signal == SIGHUP) AddPartingErrorLine(line);
    else AddPartingLine(line);
  }
}

}  // namespace

void KeepTypedOnAnEnd(EditorImage& editor) {
  editor.loaded = ShowConfig();
  if (watched == nullptr) AddExitStep(KeepOnAnEnd);
  watched = &editor;
}

bool StoreFromEditor(EditorImage& editor) {
  editor.storing = true;
  editor.image.stored = ImageFile::Way::None;  // StoreImage tells how, once it has
  const ImageStore outcome = StoreIntoImage(editor.image);  // before its error is read
  editor.storing = false;
  const StoreBoxes boxes = StoreOutcomeBoxes(outcome, editor.image.error, editor.shown);
  editor.failed = !boxes.whatToDo.empty();
  editor.stored = !editor.failed;
  if (!editor.failed) return true;
  MessageBox(boxes.why, false);
  MessageBox(boxes.whatToDo, false);
  return false;
}

std::vector<ConsoleLine> LeaveWithoutStore(EditorImage& editor) {
  editor.left = true;
  if (!editor.failed && StillNamed(editor.image)) return {};
  if (editor.failed) editor.status = IoErrorStatus;
  return KeepWhatWasTyped(editor);
}

std::vector<ConsoleLine> KeepWhatWasTyped(const EditorImage& editor) {
  const std::string values = TypedValues(editor.loaded, ShowConfig());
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
