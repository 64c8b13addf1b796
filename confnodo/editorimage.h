#pragma once
// The editor's dealings with its image beyond the dialogs: the boxes that tell the
// sysop about it, the store of F2, and what is kept when the sysop leaves without one.
#include <string>
#include <string_view>
#include <vector>

#include "confnodo/imagefile.h"
#include "platform/console/text.h"

// A box's message about the image: a name too long for the line (a long --image path)
// keeps its end, the file's own name, after "...", so that the message stays on its line.
std::string AboutImage(std::string_view before, std::string_view name, std::string_view after);

// What the boxes after a store say: why it did not land as asked (empty when there is
// nothing to tell) and, when the sysop is back at the final question, what to do there.
struct StoreBoxes {
  std::string why;
  std::string whatToDo;  // empty when the dialogs are done
};
// `name` as the boxes show it (code page 437); `error` the image's.
StoreBoxes StoreOutcomeBoxes(ImageStore outcome, int error, std::string_view name);

struct EditorImage {
  ImageFile& image;
  std::string given;   // the image's name as given (--image), for the file of kept values
  std::string shown;   // the same in code page 437, for the boxes
  std::string loaded = {};  // the values as loaded (ShowConfig), set by KeepTypedOnAnEnd
  bool failed = false; // a store failed and none has landed since
  bool storing = false; // StoreFromEditor's store is under way
  bool stored = false; // a store landed: the image holds what was typed
  bool left = false;   // LeaveWithoutStore has run
  int status = 0;      // the program's status at its end
};

// From now on (the image loaded, before the dialogs), an ending signal (TERM, INT, a
// hang-up, ...: EndBySignal) wherever the dialogs are keeps what was typed, the field
// being edited included, as LeaveWithoutStore does, when it differs from the values
// as loaded; nothing typed, nothing kept. Through an exit step, at the program's
// orderly end, never in a signal handler; the status stays the signal's. The file's
// name is said on the normal screen after the end, or, after a hang-up, only to a
// standard error that is no terminal (see AddPartingErrorLine).
void KeepTypedOnAnEnd(EditorImage& editor);

// The store of F2 with its boxes: true when the dialogs are done (the store landed);
// false when it failed, or its flush did (the image may hold the new bytes), and the
// sysop is to answer the final question again. From a failure on, any end but F2's
// and F8's (an ending signal, an I/O error report) keeps what was typed as
// LeaveWithoutStore does, typed or not.
bool StoreFromEditor(EditorImage& editor);

// The sysop leaves without a store: after a failed one, or when the image was replaced
// meanwhile, what was typed is kept in a file for --apply (see keptvalues.h): the
// values the sysop changed, the others as comments, so that --apply does not undo what
// another program wrote into them meanwhile. The
// lines to say on the normal screen after the end: that file's name or, where no file
// could be made, the values themselves. A failed store makes the status 74.
std::vector<ConsoleLine> LeaveWithoutStore(EditorImage& editor);
// What was typed, kept in a file for --apply (see keptvalues.h), whatever the image
// holds: the lines that LeaveWithoutStore says.
std::vector<ConsoleLine> KeepWhatWasTyped(const EditorImage& editor);
