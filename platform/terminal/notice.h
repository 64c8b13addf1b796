#pragma once
// The notice that stands instead of the PC screen while the window is smaller than
// it: what it says, laid out on the window, and the keys that leave from it.
#include <string>
#include <vector>

#include "platform/terminal/keydecoder.h"

namespace terminal {

struct NoticeLine {
  int row = 0;     // 0-based, on the window
  int column = 0;
  std::string text;

  bool operator==(const NoticeLine&) const = default;
};

// The notice on a window of `width` x `height`: broken at word boundaries (a word
// wider than the window is cut), each line centred, the block centred; as many
// lines as the window holds.
std::vector<NoticeLine> LaidOutNotice(int width, int height);

// Esc, F8 and Ctrl+C end the program from the notice; every other key is dropped.
bool LeavesAtNotice(const KeyEvent& event);
// What stays on the normal screen after such an end.
std::string NoticeEndLine(int width, int height);
// Looks at the keys typed while the notice stands: one that leaves ends the program,
// nothing stored, with that line. The keys are dropped.
void AnswerNotice(std::vector<KeyEvent>& events, int width, int height);

}  // namespace terminal
