// The terminal's own key modes, switched on at the start and given back at every end.
#include <string_view>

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

void Send(std::string_view bytes) {
  FlushScreen();
  WriteAll(bytes.data(), bytes.size());
}

}  // namespace

void SwitchKeyModesOn() {
  KeypadSent = Capability("smkx");
  SendCapability("smkx");
  MetaReported = false;
  MetaSet = false;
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
  if (kittyKeys || MetaSet || (MetaReported && MetaState != ModeReset)) return;
  MetaSet = true;
  Send(MetaEscapeOn);
}

void SwitchKeyModesOff() {
  if (MetaSet) Send(MetaEscapeOff);
  MetaSet = false;
  if (KeypadSent) SendCapability("rmkx");
  KeypadSent = false;
}

void SendKeyModesAgain() {
  if (KeypadSent) SendCapability("smkx");
  if (MetaSet) Send(MetaEscapeOn);
}

}  // namespace terminal
