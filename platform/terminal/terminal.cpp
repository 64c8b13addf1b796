// The terminal backend: start-up, the PlatformBackend the platform talks to, and
// the exit step that gives the terminal back as it was found.
#include "platform/terminal/terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

#include "platform/console/charset.h"
#include "platform/console/exitsteps.h"
#include "platform/console/ioerror.h"
#include "platform/console/text.h"
#include "platform/pc/backend.h"
#include "platform/pc/screenbuffer.h"
#include "platform/terminal/parts.h"

namespace {

TerminalFacts Facts;
void (*FactsChanged)() = nullptr;
bool ConsoleTones = false;  // the console's speaker answered
bool ToneOn = false;

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// Where the terminal takes UTF-8, the glyphs need a UTF-8 character classification,
// from an installed locale when the user's is not; only LC_CTYPE is changed.
// Elsewhere ncurses works in C: the cells go out as ASCII, the terminal's line-drawing
// set, and what the locale's own 8-bit set holds as its bytes (glyph.h).
bool ChooseCharacterSet() {
  if (!ConsoleTakesUtf8()) return false;
  if (Utf8Locale()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && Utf8Locale()) return true;
  }
  std::setlocale(LC_CTYPE, "C");
  return false;
}

void NoteResize(int) { terminal::ResizePending = 1; }
void NoteContinue(int) { terminal::ContinuePending = 1; }

// The wait for input returns on these and takes the new size or the terminal back.
void CatchResizeAndContinue() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  action.sa_handler = NoteResize;
  sigaction(SIGWINCH, &action, nullptr);
  action.sa_handler = NoteContinue;
  sigaction(SIGCONT, &action, nullptr);
}

void SleepMilliseconds(unsigned ms) {
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += static_cast<time_t>(ms / 1000);
  until.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
  if (until.tv_nsec >= 1'000'000'000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1'000'000'000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

class TerminalBackend final : public PlatformBackend {
 public:
  void Present() override { terminal::PresentCells(); }
  void PumpInput(bool block) override { terminal::PumpTerminalInput(block); }

  void Tone(unsigned frequencyHz) override {
    if (frequencyHz > 0) terminal::PresentCells();  // what the sound is about is on the screen
    if (ConsoleTones) {
      if (terminal::ConsoleTone(terminal::InputFd, frequencyHz)) return;
      ConsoleTones = false;
    }
    // Elsewhere one ring of the bell stands for the whole sound.
    if (frequencyHz > 0 && !ToneOn) terminal::RingBell();
    ToneOn = frequencyHz > 0;
  }

  void Delay(unsigned ms) override { SleepMilliseconds(ms); }
};

TerminalBackend TheBackend;

void RestoreTerminal() {
  if (!Facts.started) return;
  Facts.started = false;
  SetBackend(nullptr);
  if (ConsoleTones) terminal::ConsoleTone(terminal::InputFd, 0);
  terminal::StopInput();
  terminal::SwitchKittyKeysOff();
  terminal::SwitchKeyModesOff();
  terminal::CloseScreen();
}

// `reason` as it goes to the console (a ConsoleLine's bytes), after the program's
// name as its other reports give it ("CONFNODO: ..."), for a mail to be searched by one.
bool Refuse(const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", ProgramName(), reason.c_str());
  return false;
}

}  // namespace

bool StartTerminal() {
  if (Facts.started) return true;
  if (isatty(terminal::InputFd) == 0 || isatty(terminal::OutputFd) == 0) {
    return Refuse(ConsoleLine().Text("standard input e standard output devono essere un terminale").Bytes());
  }
  Facts.utf8 = ChooseCharacterSet();
  // Ours before ncurses looks: it then leaves the ending signals and the size to us.
  InstallEndingSignalHandlers();
  CatchResizeAndContinue();
  std::string error;
  if (!terminal::OpenScreen(Facts.utf8, error)) return Refuse(error);
  Facts.started = true;
  AddExitStep(RestoreTerminal);
  SetBackend(&TheBackend);

  Facts.linuxConsole = terminal::IsLinuxConsole(terminal::InputFd);
  ConsoleTones = Facts.linuxConsole && terminal::ConsoleTone(terminal::InputFd, 0);
  ToneOn = false;
  terminal::StartInput(Facts.linuxConsole);
  terminal::Decoder().SetTypedCharset(ConsoleCharset());  // typed bytes in the locale's set
  Facts.colours = terminal::TerminalColours();
  Facts.palette = terminal::PaletteName(terminal::ScreenPalette());
  SwitchTextMode(Facts.colours < 8 || terminal::ScreenPalette() == terminal::Palette::Monochrome ? 7 : 3);
  // The console shows the Ctrl key through its shift state; elsewhere the kitty
  // protocol does, where the terminal has it (known once it answers).
  terminal::SwitchKeyModesOn();
  if (!Facts.linuxConsole) terminal::AskForKittyKeys();
  return true;
}

TerminalFacts CurrentTerminalFacts() {
  TerminalFacts facts = Facts;
  facts.kittyKeys = terminal::KittyKeysOn();
  return facts;
}

void WhenTerminalFactsChange(void (*changed)()) { FactsChanged = changed; }

void terminal::TerminalFactsChanged() {
  if (FactsChanged != nullptr) FactsChanged();
}
