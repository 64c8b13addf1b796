// The keys of the terminal: bytes read from standard input, turned into PC key
// codes by the decoder and queued for the keyboard, which hands them on one at a time.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/console/exitsteps.h"
#include "platform/pc/keyboard.h"
#include "platform/terminal/consolectrl.h"
#include "platform/terminal/notice.h"
#include "platform/terminal/parts.h"

namespace terminal {

volatile std::sig_atomic_t ResizePending = 0;
volatile std::sig_atomic_t ContinuePending = 0;

namespace {

bool Console = false;

ConsoleCtrlFollower Ctrl;
// The keyboards' events tell of each Ctrl press: the shift state needs looking at
// only while a press is under way.
bool CtrlPressesWatched = false;
bool CtrlPressed = false;  // told of since the last look
constexpr int MaxWaited = 9;  // the terminal and the keyboards

enum class Wait { Input, Timeout, Interrupted, HungUp };

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGCONT}) sigaddset(&set, s);
  return set;
}

// The terminal has hung up: the program ends as it would on the hang-up signal.
[[noreturn]] void TerminalGone() { EndBySignal(SIGHUP); }

// Waits for bytes, at most timeoutMs (-1: as long as it takes). A signal that ends the
// program, a new size or a continue after a stop ends the wait; one that came just
// before it is not missed, as the signals are let in only inside the wait itself.
// With `ctrlPresses`, a Ctrl press from the keyboards' events ends it as well.
// `ending`: the program is ending already (perhaps by a signal), and the wait is for
// what the terminal still has to say: a signal noted before it does not cut it short.
Wait WaitForBytes(int timeoutMs, bool stopOnResize, bool ctrlPresses = false, bool ending = false) {
  sigset_t watched = WatchedSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &watched, &previous);
  if ((!ending && PendingEndingSignal() != 0) || (stopOnResize && (ResizePending != 0 || ContinuePending != 0))) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return Wait::Interrupted;
  }
  pollfd waited[MaxWaited] = {{InputFd, POLLIN, 0}};
  nfds_t count = 1;
  if (ctrlPresses) count += static_cast<nfds_t>(CtrlPressDescriptors(waited + 1, MaxWaited - 1));
  timespec limit{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1'000'000L};
  int ready = ppoll(waited, count, timeoutMs < 0 ? nullptr : &limit, &previous);
  int error = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (ready < 0) return error == EINTR || error == EAGAIN ? Wait::Interrupted : Wait::HungUp;
  if (ready > 0 && count > 1 && TakeCtrlPresses(InputFd)) CtrlPressed = true;
  const pollfd& input = waited[0];
  if ((input.revents & POLLIN) != 0) return Wait::Input;
  if (input.revents != 0) return Wait::HungUp;  // hung up or closed, with nothing left to read
  return Wait::Timeout;
}

// The bytes read, 0 when a signal came first; false when the terminal has hung up.
bool ReadBytes(char* buffer, std::size_t size, std::size_t& got) {
  ssize_t n = read(InputFd, buffer, size);
  got = n > 0 ? static_cast<std::size_t>(n) : 0;
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// The Linux console: the Ctrl key alone is seen in the shift state, and in the
// keyboards' events where they can be read.
void FollowCtrlKey(std::vector<KeyEvent>& events) {
  bool held = false;
  if (!ConsoleCtrlHeld(InputFd, held)) {
    Console = false;  // the console stopped answering: no more polling
    return;
  }
  bool pressed = CtrlPressed;
  CtrlPressed = false;
  Ctrl.Follow(events, held, pressed, SteadyMilliseconds());
}

// How long a wait may last before the shift state is looked at again.
int CtrlLookMs() {
  if (!Console) return -1;
  // Without the keyboards' events a short press is seen only when a look falls
  // inside it; with them, only a press under way (for its repeats) is looked at.
  if (!CtrlPressesWatched) return ConsoleCtrlFollower::PollMs;
  return Ctrl.Down() ? ConsoleCtrlFollower::HeldPollMs : -1;
}

}  // namespace

KeyDecoder& Decoder() {
  static KeyDecoder decoder;
  return decoder;
}

void StartInput(bool linuxConsole) {
  Console = linuxConsole;
  Ctrl.Reset();
  CtrlPressesWatched = linuxConsole && WatchCtrlPresses(InputFd);
  CtrlPressed = false;
}

void StopInput() {
  CloseCtrlPresses();
  CtrlPressesWatched = false;
}

void KeepTypedKeys(const std::vector<KeyEvent>& events) {
  for (const KeyEvent& e : events) QueueKeyEvent(e);
}

void PumpTerminalInput(bool block) {
  std::vector<KeyEvent> events;
  for (;;) {
    int timeout = 0;
    if (block) {
      timeout = Decoder().MillisecondsToDeadline();
      int look = CtrlLookMs();
      if (look >= 0) timeout = timeout < 0 || timeout > look ? look : timeout;
    }
    Wait wait = WaitForBytes(timeout, true, CtrlPressesWatched);
    if (wait == Wait::HungUp) TerminalGone();
    if (wait == Wait::Input) {
      char buffer[512];
      std::size_t got = 0;
      if (!ReadBytes(buffer, sizeof buffer, got)) TerminalGone();
      Decoder().Feed(std::string_view(buffer, got), events);
    }
    Decoder().Expire(events);
    if (Console) FollowCtrlKey(events);
    // A look at the shift state that found nothing waits on here: back in the
    // program, every look would present the screen again.
    if (!block || !events.empty() || wait != Wait::Timeout) break;
  }
  int width = 0, height = 0;
  if (NoticeStands(width, height)) {
    // The program cannot be seen: no key reaches it, only the ones that leave count.
    AnswerNotice(events, width, height);
    ForgetQueuedKeys();
  }
  // Into the keyboard's queue, which hands them over one key at each wait.
  KeepTypedKeys(events);
  if (ContinuePending != 0) {
    ContinuePending = 0;
    // Ctrl pressed while the program was stopped was the shell's.
    if (CtrlPressesWatched) TakeCtrlPresses(InputFd);
    CtrlPressed = false;
    ResizePending = 0;  // the size is taken anew as well
    TakeTerminalBack();
    SendKeyModesAgain();
  } else if (ResizePending != 0) {
    ResizePending = 0;
    TakeNewSize();
  }
}

void ReadReplies(int ms, bool (*take)(std::vector<KeyEvent>& events)) {
  std::int64_t deadline = SteadyMilliseconds() + ms;
  std::vector<KeyEvent> events;
  for (;;) {
    std::int64_t left = deadline - SteadyMilliseconds();
    if (left <= 0) return;
    // Also when a signal ends the program: the answer would land in the shell's input.
    Wait wait = WaitForBytes(static_cast<int>(left), false, false, true);
    if (wait == Wait::HungUp) return;
    if (wait != Wait::Input) continue;
    char buffer[256];
    std::size_t got = 0;
    if (!ReadBytes(buffer, sizeof buffer, got)) return;
    Decoder().Feed(std::string_view(buffer, got), events);
    if (take(events)) return;
  }
}

bool WriteAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t put = write(OutputFd, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace terminal
