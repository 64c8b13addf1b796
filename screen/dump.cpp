#include "screen/dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "forms/captions.h"
#include "platform/console/ioerror.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/screenstack.h"

namespace {

// The number as it stands in the name: at least three digits.
std::string NumberText(int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", n);
  return digits;
}

bool CanBeOpened(const std::string& name) {
  // Without waiting: a name held by a pipe counts as taken, not as a place to wait.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void WriteAll(int fd, const std::string& name, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) IoErrorExit(name.c_str(), n < 0 ? errno : 0);
    done += static_cast<std::size_t>(n);
  }
}

// The characters of the 25 rows as the video BIOS reads them back.
std::string ScreenLines() {
  std::string lines;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      SetScreenCursor(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
      lines += static_cast<char>(ReadScreenChar());
    }
    lines += "\r\n";
  }
  return lines;
}

}  // namespace

void DumpScreen() {
  int number = 1;
  while (CanBeOpened("Schermo." + NumberText(number))) ++number;
  const std::string numberText = NumberText(number);
  const std::string name = "Schermo." + numberText;

  // Something that appeared under the name meanwhile is never overwritten.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) IoErrorExit(name.c_str(), errno);

  const int cursorColumn = CursorColumn();
  const int cursorRow = CursorRow();
  WriteAll(fd, name, name + "\r\n" + ScreenLines());
  if (::close(fd) != 0) IoErrorExit(name.c_str(), errno);
  MoveCursor(cursorColumn, cursorRow);

  // A dump taken while a field is edited leaves that field's help topic in place.
  const BoundedText<12> topic = HelpTopic;
  PushScreen();
  ShowMessageLine("Questa videata si trova sul file SCHERMO." + numberText + " (Premi un tasto)");
  Beep();
  // The key that closes the notice is left for whoever reads next.
  while (!KeyAvailable()) WaitForInput();
  PopScreen();
  HelpTopic = topic;
}
