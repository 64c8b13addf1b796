#include "screen/help.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "forms/captions.h"
#include "forms/catalogue.h"
#include "forms/form.h"
#include "platform/console/ioerror.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "screen/helppage.h"
#include "screen/keys.h"
#include "screen/screenstack.h"

namespace {

constexpr std::string_view HelpDirectory = "hlp/";

// A topic is a file name inside hlp/: nothing that would name a place outside it.
bool IsPlainFileName(std::string_view topic) {
  return !topic.empty() && topic != "." && topic != ".." && topic.find('/') == std::string_view::npos &&
         topic.find('\0') == std::string_view::npos;
}

// Opens the help file of the topic for reading; -1 when there is none to read (a
// directory or a device counts as none, and so does a topic that is not a plain name).
int OpenHelpFile(const std::string& path, std::string_view topic) {
  if (!IsPlainFileName(topic)) return -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads the lines of the page from an opened file; only as much as the page shows.
HelpLineCollector ReadHelpLines(int fd, const std::string& path) {
  HelpLineCollector collector;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      IoErrorExit(path.c_str(), error);
    }
    if (n == 0) break;
    if (!collector.Feed(std::string_view(buffer, static_cast<std::size_t>(n)))) break;
  }
  collector.Finish();
  ::close(fd);
  return collector;
}

void ShowHelpFile(std::string_view topic, const HelpLineCollector& collector) {
  PutCaption(1, 1, 0, 15, "*** Schermo di aiuto ***", HelpForm);
  PutCaption(1, 3, 0, 7, "\"" + std::string(topic) + "\"", HelpForm);
  GotoCell(1, 2, 1, HelpForm);
  SetBackground(static_cast<std::uint8_t>(HelpForm.background));
  SetForeground(7);
  for (const std::string& line : collector.Lines()) WriteHelpLine(line);
}

void ShowNoHelp(std::string_view topic) {
  PutCentredText(1, 1, 1, "*** Aiuto non disponibile ***", HelpForm);
  GotoCell(1, 2, 1, HelpForm);
  WriteText("(\"" + std::string(topic) + "\")");
}

}  // namespace

void ShowHelp() {
  PushScreen();
  OpenForm(HelpForm);
  const BoundedText<12> topic = HelpTopic;
  const std::string path = std::string(HelpDirectory) + topic.Str();
  int fd = topic.IsEmpty() ? -1 : OpenHelpFile(path, topic);
  if (fd >= 0)
    ShowHelpFile(topic, ReadHelpLines(fd, path));
  else
    ShowNoHelp(topic);
  ShowMessageLine("Premere un tasto per continuare");

  // Straight from the keyboard: no hot key acts here, and an extended key is taken whole.
  if (ReadKeyboard() == 0) (void)ReadKeyboard();
  FlushKeys();

  PopScreen();
  HelpTopic = topic;  // the topic is still the one of what is being edited
}
