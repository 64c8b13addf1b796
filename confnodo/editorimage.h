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
  bool failed = false; // a store failed and none has landed since
  bool left = false;   // LeaveWithoutStore has run
  int status = 0;      // the program's status at its end
};

// The store of F2 with its boxes: true when the dialogs are done (the store landed);
// false when it failed, or its flush did (the image may hold the new bytes), and the
// sysop is to answer the final question again. From a failure on, an ending signal
// (TERM, a hang-up) keeps what was typed as LeaveWithoutStore does, through an exit
// step; the name is said on the screen after the end but for a hang-up.
bool StoreFromEditor(EditorImage& editor);

// The sysop leaves without a store: after a failed one, or when the image was replaced
// meanwhile, what was typed is kept in a file for --apply (see keptvalues.h). The
// lines to say on the normal screen after the end: that file's name or, where no file
// could be made, the values themselves. A failed store makes the status 74.
std::vector<ConsoleLine> LeaveWithoutStore(EditorImage& editor);
