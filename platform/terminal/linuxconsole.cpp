// The Linux console lets its own program read the keyboard's shift state and
// drive the speaker; no other terminal does.
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <sys/ioctl.h>

#include <cstdlib>
#include <cstring>

#include "platform/terminal/parts.h"

namespace terminal {

namespace {

constexpr char ShiftStateRequest = 6;  // TIOCLINUX: the shift state of the keyboard
constexpr unsigned TimerClockHz = 1193180;
constexpr int CtrlBits = (1 << KG_CTRL) | (1 << KG_CTRLL) | (1 << KG_CTRLR);

}  // namespace

bool ConsoleCtrlHeld(int fd, bool& held) {
  char request[1] = {ShiftStateRequest};
  if (ioctl(fd, TIOCLINUX, request) < 0) return false;
  held = (static_cast<unsigned char>(request[0]) & CtrlBits) != 0;
  return true;
}

bool IsLinuxConsole(int fd) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || std::strcmp(term, "linux") != 0) return false;
  bool held = false;
  return ConsoleCtrlHeld(fd, held);
}

bool ConsoleTone(int fd, unsigned frequencyHz) {
  // The speaker's timer counts down from this divisor; 0 is silence.
  unsigned long divisor = frequencyHz == 0 ? 0 : TimerClockHz / frequencyHz;
  return ioctl(fd, KIOCSOUND, divisor) == 0;
}

}  // namespace terminal
