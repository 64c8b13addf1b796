#include "platform/pc/keyboard.h"

#include <deque>

#include "platform/pc/backend.h"
#include "platform/console/exitsteps.h"

namespace {

constexpr std::uint8_t CtrlMakeCode = 29;

std::deque<std::uint8_t>& Buffer() {
  static std::deque<std::uint8_t> buffer;
  return buffer;
}

// One key sent and not yet handed over: its codes (none for the Ctrl key alone), and
// whether the Ctrl key's make code is still to be reported before them. `begun`: the
// make code went over at a wait before, the codes follow at the next: the rest of a
// keystroke under way, which no drop of waiting keys takes.
struct QueuedKey {
  std::uint8_t codes[2];
  std::uint8_t count;
  bool ctrl;
  bool begun = false;
  // Sent before the program got busy behind a keystroke under way: on the PC it would
  // wait in the buffer behind that keystroke's letter, where a flush takes it.
  bool ahead = false;
};

std::deque<QueuedKey>& Queue() {
  static std::deque<QueuedKey> queue;
  return queue;
}

void PutIntoBuffer(const QueuedKey& key) {
  for (std::uint8_t i = 0; i < key.count; ++i) Buffer().push_back(key.codes[i]);
}

// The next key of the queue, as much of it as one wait hands over.
void HandOverOneKey() {
  if (Queue().empty()) return;
  QueuedKey& key = Queue().front();
  if (key.ctrl) {
    key.ctrl = false;
    ReportMakeCode(CtrlMakeCode);
    key.begun = key.count > 0;
    if (key.begun) return;  // its codes at the next wait
  } else {
    PutIntoBuffer(key);
  }
  Queue().pop_front();
}

KeyboardHandler Vector9 = BiosKeyboardHandler;

}  // namespace

bool KeyAvailable() {
  Backend().PumpInput(false);
  return !Buffer().empty();
}

std::uint8_t ReadKeyboard() {
  if (Buffer().empty()) {
    do WaitForInput();  // presents before each wait
    while (Buffer().empty());
  } else {
    Backend().Present();  // a typed-ahead key still finds the screen shown
  }
  std::uint8_t code = Buffer().front();
  Buffer().pop_front();
  return code;
}

void WaitForInput() {
  EndOnPendingSignal();
  Backend().Present();
  // With keys queued only a look: those came first.
  Backend().PumpInput(Queue().empty());
  HandOverOneKey();
  EndOnPendingSignal();
}

void QueueKeyCode(std::uint8_t code, bool withCtrl) { Queue().push_back({{code, 0}, 1, withCtrl}); }

void QueueExtendedKey(std::uint8_t scanCode, bool withCtrl) {
  Queue().push_back({{0, scanCode}, 2, withCtrl});
}

void QueueCtrlPress() { Queue().push_back({{0, 0}, 0, true}); }

// The letter of a Ctrl combination whose press already went over belongs to a window
// the press opened (a box after the form it ended) as much as to the one before: it
// stays first in the queue, and the keys behind it go.
void DropQueuedKeys() {
  Backend().PumpInput(false);
  const bool keep = !Queue().empty() && Queue().front().begun;
  const QueuedKey begun = keep ? Queue().front() : QueuedKey{};
  ForgetQueuedKeys();
  if (keep) Queue().push_back(begun);
}

void ForgetQueuedKeys() { Queue().clear(); }

void ForgetKeysTypedAhead() {
  std::erase_if(Queue(), [](const QueuedKey& key) { return key.ahead; });
}

void BufferQueuedKeys() {
  Backend().PumpInput(false);
  // A keystroke under way is still coming: it and the keys sent after it wait their
  // turn, those as keys typed ahead.
  if (!Queue().empty() && Queue().front().begun) {
    for (QueuedKey& key : Queue()) key.ahead = !key.begun;
    return;
  }
  while (!Queue().empty()) {
    QueuedKey key = Queue().front();
    Queue().pop_front();
    if (key.ctrl) ReportMakeCode(CtrlMakeCode);
    PutIntoBuffer(key);
  }
}

void PushKeyCode(std::uint8_t code) { Buffer().push_back(code); }

void PushExtendedKey(std::uint8_t scanCode) {
  Buffer().push_back(0);
  Buffer().push_back(scanCode);
}

void ReportMakeCode(std::uint8_t makeCode) { Vector9(makeCode); }

void ClearKeyboardBuffer() {
  Buffer().clear();
  Queue().clear();
}

KeyboardHandler KeyboardVector() { return Vector9; }

// An empty vector would crash the first key event: it means the ordinary handler.
void SetKeyboardVector(KeyboardHandler handler) {
  Vector9 = handler != nullptr ? handler : BiosKeyboardHandler;
}

// The codes themselves reach the buffer through PushKeyCode; the make code only
// matters to a hook chained in front of this handler.
void BiosKeyboardHandler(std::uint8_t) {}

void ResetKeyboard() {
  ClearKeyboardBuffer();
  Vector9 = BiosKeyboardHandler;
}
