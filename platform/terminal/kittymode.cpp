// Switching the kitty keyboard protocol on and off on the terminal. The questions go
// out at start and nothing waits for their answers: the first picture is drawn at
// once, and the answers are taken among the bytes the terminal sends whenever they
// come. Only the key decoder changes with them; nothing on the screen does.
#include "platform/terminal/kitty.h"
#include "platform/terminal/parts.h"

#include <string>

namespace terminal {

namespace {

enum class Asked {
  Nothing,     // not asked, or every answer taken
  Flags,       // the flags and the attributes: a flags reply before them means the protocol
  FlagsAgain,  // the same after the push: the flags really in force
};

Asked Outstanding = Asked::Nothing;
bool FlagsCame = false;
int FlagsGiven = 0;
std::int64_t AskedAt = 0;
bool Closing = false;  // the program ends: an answer only finishes the exchange
bool KittyOn = false;

bool Ask(Asked what) {
  FlushScreen();
  Outstanding = what;
  FlagsCame = false;
  AskedAt = SteadyMilliseconds();
  Decoder().AwaitAnswers(kitty::QueryTimeoutMs);
  // The first question carries the one about the Meta mode: one answer ends both.
  std::string question(what == Asked::Flags ? MetaModeQuestion() : std::string_view());
  question += kitty::Query;
  if (WriteAll(question.data(), question.size())) return true;
  Outstanding = Asked::Nothing;
  Decoder().AwaitAnswers(-1);
  return false;
}

// The attributes end an answer; what the flags before them said decides.
void Answered() {
  const Asked what = Outstanding;
  Outstanding = Asked::Nothing;
  Decoder().AwaitAnswers(-1);
  if (what == Asked::Flags) {
    if (!Closing) MetaModeAnswered(FlagsCame);
    if (!FlagsCame || Closing) return;
    if (!WriteAll(kitty::PushWantedFlags.data(), kitty::PushWantedFlags.size())) return;
    KittyOn = true;
    Ask(Asked::FlagsAgain);
    return;
  }
  // Only with the flags really in force does the Ctrl key report itself.
  Decoder().SetKittyMode(FlagsCame && (FlagsGiven & kitty::NeededFlags) == kitty::NeededFlags);
  TerminalFactsChanged();
}

// A reply, as the decoder meets it among the keys.
void TakeReply(const KeyEvent& e) {
  if (Outstanding == Asked::Nothing) return;
  if (e.kind == KeyEvent::ModeReport) {
    TakeModeReport(e);
  } else if (e.kind == KeyEvent::KittyFlags && !FlagsCame) {
    FlagsCame = true;
    FlagsGiven = e.code;
  } else if (e.kind == KeyEvent::DeviceAttributes) {
    Answered();
  }
}

bool AllAnswered(std::vector<KeyEvent>& events) {
  events.clear();  // the program is ending: keys typed meanwhile go nowhere
  return Outstanding == Asked::Nothing;
}

}  // namespace

void AskForKittyKeys() {
  Closing = false;
  Decoder().SetReplyListener(TakeReply);
  Ask(Asked::Flags);
}

void SwitchKittyKeysOff() {
  // An answer on its way would land in the shell's input: it is waited for, as long
  // as a terminal is given to answer.
  Closing = true;
  const std::int64_t left = AskedAt + kitty::QueryTimeoutMs - SteadyMilliseconds();
  if (Outstanding != Asked::Nothing && left > 0) ReadReplies(static_cast<int>(left), AllAnswered);
  Outstanding = Asked::Nothing;
  Decoder().AwaitAnswers(-1);
  if (!KittyOn) return;
  KittyOn = false;
  FlushScreen();
  WriteAll(kitty::PopFlags.data(), kitty::PopFlags.size());
  Decoder().SetKittyMode(false);
}

bool KittyKeysOn() { return KittyOn; }

}  // namespace terminal
