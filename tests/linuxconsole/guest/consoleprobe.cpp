// consoleprobe: what a program may leave changed on the Linux console it ran on,
// read on the guest machine of the console tests: the keyboard mode, the key map
// entries of the two Ctrl keys, and whether the hardware cursor is shown.
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

namespace {

constexpr int LeftCtrl = 29;
constexpr int RightCtrl = 97;
constexpr unsigned char CursorStartRegister = 0x0A;
constexpr unsigned char CursorEndRegister = 0x0B;
constexpr off_t CrtIndexPort = 0x3D4;
constexpr off_t CrtDataPort = 0x3D5;

int CrtRegister(int ports, unsigned char index) {
  unsigned char value = 0;
  if (pwrite(ports, &index, 1, CrtIndexPort) != 1 || pread(ports, &value, 1, CrtDataPort) != 1) return -1;
  return value;
}

}  // namespace

int main() {
  int mode = -1;
  if (ioctl(0, KDGKBMODE, &mode) != 0) {
    std::perror("consoleprobe: KDGKBMODE");
    return 1;
  }
  std::printf("keyboard mode %d\n", mode);
  for (int table : {0, 1 << KG_CTRL}) {
    for (int key : {LeftCtrl, RightCtrl}) {
      kbentry entry{static_cast<unsigned char>(table), static_cast<unsigned char>(key), 0};
      if (ioctl(0, KDGKBENT, &entry) != 0) return 1;
      std::printf("key map %d/%d 0x%04x\n", table, key, entry.kb_value);
    }
  }
  // The VGA text cursor is off when its start line is past its end line (as the
  // console hides it) or its disable bit is set.
  int ports = open("/dev/port", O_RDWR | O_CLOEXEC);
  int start = ports < 0 ? -1 : CrtRegister(ports, CursorStartRegister);
  int end = ports < 0 ? -1 : CrtRegister(ports, CursorEndRegister);
  if (start < 0 || end < 0) {
    std::perror("consoleprobe: /dev/port");
    return 1;
  }
  bool shown = (start & 0x20) == 0 && (start & 0x1F) <= (end & 0x1F);
  std::printf("cursor %s\n", shown ? "shown" : "hidden");
  return 0;
}
