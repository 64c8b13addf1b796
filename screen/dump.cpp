#include "screen/dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "forms/captions.h"
#include "forms/commands.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "platform/console/errorreason.h"
#include "screen/keys.h"
#include "screen/messagebox.h"
#include "screen/screenstack.h"

namespace {

// The number as it stands in the name: at least three digits.
std::string NumberText(int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", n);
  return digits;
}

std::string DumpName(int n) { return "Schermo." + NumberText(n); }

// Whatever stands under the name is never touched: a file nobody may read, a link to
// nowhere, a pipe and a directory count as taken as much as an earlier dump.
bool Taken(const std::string& name) {
  struct stat info {};
  return ::lstat(name.c_str(), &info) == 0;
}

// 0 when every byte was written, else the errno of the failure (0 is never one:
// a write that moves nothing counts as a full disk).
int WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The characters of the 25 rows as the video BIOS reads them back; the cursor is
// put back where it was.
std::string ScreenLines() {
  const int cursorColumn = CursorColumn();
  const int cursorRow = CursorRow();
  std::string lines;
  lines.reserve(static_cast<std::size_t>(ScreenRows) * (ScreenColumns + 2));
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      SetScreenCursor(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
      lines += static_cast<char>(ReadScreenChar());
    }
    lines += "\r\n";
  }
  MoveCursor(cursorColumn, cursorRow);
  return lines;
}

// Removes a dump that could not be written whole, if the name still leads to it.
void RemovePartial(const struct stat& created, const std::string& name) {
  struct stat named {};
  if (::lstat(name.c_str(), &named) == 0 && named.st_dev == created.st_dev && named.st_ino == created.st_ino)
    ::unlink(name.c_str());
}

// A window over the screen that leaves the field below as it was: its help topic and
// the last command stay those of the field.
template <typename Show>
void OverTheField(Show show) {
  const BoundedText<12> topic = HelpTopic;
  const CommandCode command = LastCommand;
  show();
  HelpTopic = topic;
  LastCommand = command;
}

// The dump is a convenience: a failure is told, and the sysop goes on where he was.
void TellFailure(const std::string& name, int error) {
  OverTheField([&] { MessageBox("Scrittura di " + name + " non riuscita: " + ErrorReason(error), false); });
}

// The first number from `number` on whose name is not taken.
int FirstFree(int number) {
  while (Taken(DumpName(number))) ++number;
  return number;
}

// Creates the first free dump file; -1 (the failure told) when it cannot be created.
// A name that appears meanwhile is passed by like any other taken one.
int CreateDump(int& number) {
  for (;;) {
    number = FirstFree(number);
    int fd = ::open(DumpName(number).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno == EEXIST) {
      ++number;
      continue;
    }
    TellFailure(DumpName(number), errno);
    return -1;
  }
}

// Writes the dump into a new file under the first free name; false (the failure told)
// when it cannot be made.
bool WriteDumpFile(int& number) {
  const int fd = CreateDump(number);
  if (fd < 0) return false;
  const std::string name = DumpName(number);
  struct stat created {};
  ::fstat(fd, &created);  // a failure leaves nothing that a name could match
  int error = WriteAll(fd, name + "\r\n" + ScreenLines());
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  RemovePartial(created, name);
  TellFailure(name, error);
  return false;
}

DumpSink Sink = nullptr;

}  // namespace

void SetDumpSink(DumpSink sink) { Sink = sink; }

void DumpScreen() {
  int number = 1;
  if (Sink != nullptr) {
    number = FirstFree(number);
    Sink(DumpName(number), DumpName(number) + "\r\n" + ScreenLines());
  } else if (!WriteDumpFile(number)) {
    return;
  }
  const std::string numberText = NumberText(number);

  // A dump taken while a field is edited leaves that field's help topic in place.
  OverTheField([&] {
    PushScreen();
    ShowMessageLine("Questa videata si trova sul file SCHERMO." + numberText + " (Premi un tasto)");
    Beep();
    // The key that closes the notice is left for whoever reads next.
    while (!KeyAvailable()) WaitForInput();
    PopScreen();
  });
}
