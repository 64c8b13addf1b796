// The terminal's own key modes, switched on at the start and given back at every end.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/terminal/cellwriter.h"
#include "platform/terminal/parts.h"

namespace terminal {

namespace {

// The private mode in which Meta sends Esc before the character.
constexpr int MetaEscapeMode = 1036;
constexpr std::string_view AskMetaEscape = "\x1b[?1036$p";
constexpr std::string_view MetaEscapeOn = "\x1b[?1036h";
constexpr std::string_view MetaEscapeOff = "\x1b[?1036l";
// The state a mode report gives for a mode that is off (0 unknown, 1 on, 3 and 4 fixed).
constexpr int ModeReset = 2;

bool KeypadSent = false;  // smkx went out: rmkx at the end
bool MetaReported = false;
int MetaState = 0;
bool MetaSet = false;     // the mode was found off and put on: off again at the end
// MetaSet as a stop, which comes at any moment, reads it.
volatile std::sig_atomic_t MetaOnNow = 0;
struct sigaction StopBefore {};  // ncurses' own, which gives the screen back and stops
bool StopTaken = false;

void Send(std::string_view bytes) {
  FlushScreen();
  WriteAll(bytes.data(), bytes.size());
}

void SetMeta(bool on) {
  MetaSet = on;
  MetaOnNow = on ? 1 : 0;
}

void WriteNow(std::string_view bytes) {
  ssize_t written = ::write(OutputFd, bytes.data(), bytes.size());
  (void)written;  // in a signal handler nothing more can be done about it
}

// A stop (SIGTSTP) gives the shell the Meta mode it had, then stops as ncurses does
// (the screen given back); once it goes on, the mode is ours again. Where the stop
// never comes (a process group no shell controls) it goes on at once. Either way
// ncurses has drawn its own idea of the screen (blank) meanwhile, and no SIGCONT may
// come: the screen is taken back as after one.
void GiveMetaBackAndStop(int signal) {
  const bool meta = MetaOnNow != 0;
  if (meta) WriteNow(MetaEscapeOff);
  CursorToCornerNow();
  if (StopBefore.sa_handler != SIG_DFL && StopBefore.sa_handler != SIG_IGN) {
    StopBefore.sa_handler(signal);
  } else {
    ::raise(SIGSTOP);
  }
  if (meta) WriteNow(MetaEscapeOn);
  ContinuePending = 1;
}

void TakeStops() {
  if (StopTaken) return;
  struct sigaction ours {};
  ours.sa_handler = GiveMetaBackAndStop;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = 0;
  if (sigaction(SIGTSTP, nullptr, &StopBefore) != 0) return;
  // Stops that were ignored stay ignored; a handler with its own arguments is left alone.
  if (StopBefore.sa_handler == SIG_IGN || (StopBefore.sa_flags & SA_SIGINFO) != 0) return;
  StopTaken = sigaction(SIGTSTP, &ours, nullptr) == 0;
}

void GiveStopsBack() {
  if (StopTaken) sigaction(SIGTSTP, &StopBefore, nullptr);
  StopTaken = false;
}

// ÷ and µ are Alt+W and Alt+5 until the terminal is known to send Meta as an Esc,
// unless the sysop wants them as the characters everywhere.
bool EightBitMetaWanted() {
  const char* wanted = std::getenv("KOBRAX_EIGHTBIT_META");
  return wanted == nullptr || std::strcmp(wanted, "off") != 0;
}

}  // namespace

void SwitchKeyModesOn() {
  KeypadSent = Capability("smkx");
  SendCapability("smkx");
  MetaReported = false;
  SetMeta(false);
  TakeStops();
  Decoder().SetEightBitMeta(EightBitMetaWanted());
}

std::string_view MetaModeQuestion() { return AskMetaEscape; }

void TakeModeReport(const KeyEvent& report) {
  if (report.mode != MetaEscapeMode) return;
  MetaReported = true;
  MetaState = report.code;
}

// Where the terminal says the mode is off, it is put on; where it says nothing (it
// does not answer such a question) it is put on as well and off at the end, its
// usual state; where it says on, or knows no such mode, it is left alone. Under the
// kitty protocol Alt reports itself.
void MetaModeAnswered(bool kittyKeys) {
  // Meta is known to come as an Esc where the terminal says so, where it said the mode
  // is off and takes it on now, and under the kitty protocol (which reports Alt). A
  // terminal that did not answer (tmux, screen) or knows no such mode may still pass
  // on the eighth-bit form of an outer terminal.
  const bool known = kittyKeys || (MetaReported && MetaState >= 1 && MetaState <= 3);
  if (known) Decoder().SetEightBitMeta(false);
  if (kittyKeys || MetaSet || (MetaReported && MetaState != ModeReset)) return;
  SetMeta(true);
  Send(MetaEscapeOn);
}

void SwitchKeyModesOff() {
  if (MetaSet) Send(MetaEscapeOff);
  SetMeta(false);
  GiveStopsBack();
  if (KeypadSent) SendCapability("rmkx");
  KeypadSent = false;
}

void SendKeyModesAgain() {
  if (KeypadSent) SendCapability("smkx");
  if (MetaSet) Send(MetaEscapeOn);
}

}  // namespace terminal
