// The Ctrl key's presses as the keyboards' event devices tell them, where this user
// may read them: a press is seen the moment it happens, however short, and with no
// looking at the shift state while no key is down. Read only, never grabbed, so the
// console and everybody else get every key as before.
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/terminal/parts.h"

namespace terminal {

namespace {

constexpr int MaxKeyboards = 8;
constexpr unsigned ConsoleMajor = 4;  // /dev/tty1 to /dev/tty63
constexpr unsigned LastConsole = 63;

int Keyboards[MaxKeyboards];
int KeyboardCount = 0;
unsigned OwnConsole = 0;  // 0: the console cannot tell which one it is

bool HasBit(const unsigned char* bits, int n) { return (bits[n / 8] & (1 << (n % 8))) != 0; }

bool IsKeyboardWithCtrl(int fd) {
  unsigned char keys[KEY_MAX / 8 + 1] = {};
  if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0) return false;
  return HasBit(keys, KEY_LEFTCTRL) || HasBit(keys, KEY_RIGHTCTRL);
}

// The presses of another console's user are not ours.
bool OwnConsoleShown(int consoleFd) {
  if (OwnConsole == 0) return true;
  vt_stat state{};
  if (ioctl(consoleFd, VT_GETSTATE, &state) < 0) return true;
  return state.v_active == OwnConsole;
}

}  // namespace

bool WatchCtrlPresses(int consoleFd) {
  CloseCtrlPresses();
  struct stat console {};
  if (fstat(consoleFd, &console) == 0 && major(console.st_rdev) == ConsoleMajor &&
      minor(console.st_rdev) <= LastConsole) {
    OwnConsole = minor(console.st_rdev);
  }
  DIR* devices = opendir("/dev/input");
  if (devices == nullptr) return false;
  while (dirent* entry = readdir(devices)) {
    if (std::strncmp(entry->d_name, "event", 5) != 0 || KeyboardCount == MaxKeyboards) continue;
    std::string path = std::string("/dev/input/") + entry->d_name;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;  // most users may not read them: the shift state is looked at instead
    if (IsKeyboardWithCtrl(fd)) {
      Keyboards[KeyboardCount++] = fd;
    } else {
      close(fd);
    }
  }
  closedir(devices);
  return KeyboardCount > 0;
}

void CloseCtrlPresses() {
  for (int i = 0; i < KeyboardCount; ++i) close(Keyboards[i]);
  KeyboardCount = 0;
}

int CtrlPressDescriptors(pollfd* out, int room) {
  int n = 0;
  for (int i = 0; i < KeyboardCount && n < room; ++i) out[n++] = {Keyboards[i], POLLIN, 0};
  return n;
}

bool TakeCtrlPresses(int consoleFd) {
  bool pressed = false;
  for (int i = 0; i < KeyboardCount; ++i) {
    input_event events[64];
    for (;;) {
      ssize_t got = read(Keyboards[i], events, sizeof events);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) break;
      if (got <= 0) {
        // Unplugged: it would wake every wait from now on.
        close(Keyboards[i]);
        Keyboards[i--] = Keyboards[--KeyboardCount];
        break;
      }
      for (ssize_t k = 0; k < got / static_cast<ssize_t>(sizeof(input_event)); ++k) {
        const input_event& e = events[k];
        // 1 is a key going down; the repeats (2) are made by the follower.
        if (e.type == EV_KEY && e.value == 1 && (e.code == KEY_LEFTCTRL || e.code == KEY_RIGHTCTRL)) pressed = true;
      }
    }
  }
  return pressed && OwnConsoleShown(consoleFd);
}

}  // namespace terminal
