#include "platform/terminal/keydecoder.h"

#include <chrono>
#include <cstddef>
#include <ostream>
#include <utility>

#include "platform/pc/keyboard.h"
#include "platform/terminal/keydecoder_csi.h"
#include "platform/terminal/keydecoder_pc.h"
#include "platform/terminal/kitty.h"

using pckeys::Function;
using pckeys::FunctionKey;
using pckeys::Modifiers;

namespace {

constexpr std::uint8_t Esc = 0x1B;
// Longer than any key's sequence (kitty events with their text included).
constexpr std::size_t MaxSequence = 96;
constexpr int MaxParameterValue = 10'000'000;

bool IsControl(std::uint8_t b) { return b < 0x20 || b == 0x7F; }

KeyEvent CodeEvent(std::uint8_t code, bool ctrl = false) { return {KeyEvent::Code, code, ctrl}; }
KeyEvent ExtendedEvent(std::uint8_t scan, bool ctrl = false) {
  return {KeyEvent::Extended, scan, ctrl};
}

// The number keys of the vt220 ESC [ n ~ sequences.
bool TildeKey(int number, Function& key) {
  switch (number) {
    case 1: case 7: key = Function::Home; return true;
    case 2: key = Function::Ins; return true;
    case 3: key = Function::Del; return true;
    case 4: case 8: key = Function::End; return true;
    case 5: key = Function::PgUp; return true;
    case 6: key = Function::PgDn; return true;
    case 11: key = Function::F1; return true;
    case 12: key = Function::F2; return true;
    case 13: key = Function::F3; return true;
    case 14: key = Function::F4; return true;
    case 15: key = Function::F5; return true;
    case 17: key = Function::F6; return true;
    case 18: key = Function::F7; return true;
    case 19: key = Function::F8; return true;
    case 20: key = Function::F9; return true;
    case 21: key = Function::F10; return true;
    case 23: key = Function::F11; return true;
    case 24: key = Function::F12; return true;
    default: return false;
  }
}

// The final letters shared by ESC [ and ESC O: cursor keys, Home, End, F1-F4.
bool LetterKey(char final, Function& key) {
  switch (final) {
    case 'A': key = Function::Up; return true;
    case 'B': key = Function::Down; return true;
    case 'C': key = Function::Right; return true;
    case 'D': key = Function::Left; return true;
    case 'H': key = Function::Home; return true;
    case 'F': key = Function::End; return true;
    case 'P': key = Function::F1; return true;
    case 'Q': key = Function::F2; return true;
    case 'R': key = Function::F3; return true;
    case 'S': key = Function::F4; return true;
    default: return false;
  }
}

void DispatchCsi(const CsiSequence& s, std::vector<KeyEvent>& out) {
  if (s.marker == '?') {
    if (s.final == 'y' && s.intermediates) {  // ESC [ ? mode ; state $ y: a mode's state
      int mode = s.At(0), state = s.At(1, 0, 0);
      if (mode > 0 && mode <= 0xFFFF && state >= 0 && state <= 4) {
        KeyEvent report{KeyEvent::ModeReport, static_cast<std::uint8_t>(state)};
        report.mode = static_cast<std::uint16_t>(mode);
        out.push_back(report);
      }
    } else if (s.final == 'u') {
      int flags = s.At(0, 0, 0);
      out.push_back({KeyEvent::KittyFlags, static_cast<std::uint8_t>(flags < 0 || flags > 255 ? 0 : flags)});
    } else if (s.final == 'c') {
      out.push_back({KeyEvent::DeviceAttributes, 0});
    }
    return;
  }
  if (s.marker != 0 || s.intermediates) return;  // replies and reports that are not keys
  if (s.final == 'u') {
    kitty::DecodeKeyEvent(s, out);
    return;
  }
  // The kitty protocol adds the event type to the modifiers: 3 is a release.
  if (s.At(1, 1, 1) == 3) return;
  Modifiers m = pckeys::FromParameter(s.At(1));
  Function key;
  if (s.final == '~') {
    int number = s.At(0);
    if (number == 27) {  // xterm's other keys with modifiers: 27 ; modifiers ; character
      int c = s.At(2);
      if (c > 0) pckeys::TextKey(static_cast<char32_t>(c), 0, {}, m, out);
      return;
    }
    if (TildeKey(number, key)) out.push_back(FunctionKey(key, m));
    return;
  }
  // The letter forms carry a 1 before their modifiers; other numbers there make
  // them reports (ESC [ row ; column R is where the cursor is), not keys.
  if (s.At(0, 0, 1) != 1) return;
  if (s.final == 'Z') {
    out.push_back(ExtendedEvent(15));
    return;
  }
  if (LetterKey(s.final, key)) out.push_back(FunctionKey(key, m));
}

void DispatchSs3(const std::string& body, char final, std::vector<KeyEvent>& out) {
  // Some terminals put the modifier parameter between ESC O and the letter.
  int modifier = 0;
  for (char c : body) modifier = c == ';' ? 0 : (modifier < 1000 ? modifier * 10 + (c - '0') : modifier);
  Modifiers m = pckeys::FromParameter(modifier);
  Function key;
  if (LetterKey(final, key)) {
    out.push_back(FunctionKey(key, m));
    return;
  }
  // The keypad in application mode.
  if (final == 'M') {
    out.push_back(CodeEvent(13));
  } else if (final >= 'p' && final <= 'y') {
    out.push_back(CodeEvent(static_cast<std::uint8_t>('0' + (final - 'p'))));
  } else if (final >= 'j' && final <= 'o') {
    out.push_back(CodeEvent(static_cast<std::uint8_t>("*+,-./"[final - 'j'])));
  } else if (final == 'X') {
    out.push_back(CodeEvent('='));
  }
}

enum class AnswerShape { Not, Begun, Whole };

// The answers a terminal gives the start-up questions: ESC [ ? parameters, then c (the
// device attributes), u (the kitty flags) or $ y (a mode's state).
AnswerShape ShapeOfAnswer(std::string_view s) {
  constexpr std::string_view Lead = "\x1b[?";
  if (s.size() <= Lead.size()) return Lead.starts_with(s) ? AnswerShape::Begun : AnswerShape::Not;
  if (!s.starts_with(Lead) || s.size() > MaxSequence) return AnswerShape::Not;
  for (std::size_t i = Lead.size(); i < s.size(); ++i) {
    const char c = s[i];
    const bool last = i + 1 == s.size();
    if ((c >= '0' && c <= '9') || c == ';' || c == ':') continue;
    if (c == '$') {
      if (last) return AnswerShape::Begun;
      return s[i + 1] == 'y' && i + 2 == s.size() ? AnswerShape::Whole : AnswerShape::Not;
    }
    return (c == 'c' || c == 'u') && last ? AnswerShape::Whole : AnswerShape::Not;
  }
  return AnswerShape::Begun;
}

}  // namespace

int CsiSequence::At(std::size_t index, std::size_t sub, int absent) const {
  if (index >= parameters.size() || sub >= parameters[index].size()) return absent;
  int value = parameters[index][sub];
  return value < 0 ? absent : value;
}

CsiSequence ParseCsi(std::string_view body, char final) {
  CsiSequence s;
  s.final = final;
  std::size_t i = 0;
  if (!body.empty() && (body[0] == '<' || body[0] == '=' || body[0] == '>' || body[0] == '?')) {
    s.marker = body[0];
    i = 1;
  }
  if (i == body.size()) return s;
  std::vector<int> parameter;
  int value = -1;
  for (; i < body.size(); ++i) {
    char c = body[i];
    if (c >= '0' && c <= '9') {
      value = value < 0 ? 0 : value;
      if (value < MaxParameterValue) value = value * 10 + (c - '0');
    } else if (c == ':') {
      parameter.push_back(value);
      value = -1;
    } else if (c == ';') {
      parameter.push_back(value);
      s.parameters.push_back(parameter);
      parameter.clear();
      value = -1;
    } else {
      s.intermediates = true;  // intermediate bytes, or a marker out of place
    }
  }
  parameter.push_back(value);
  s.parameters.push_back(parameter);
  return s;
}

std::int64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void PrintTo(const KeyEvent& event, std::ostream* out) {
  static constexpr const char* Names[] = {"Code", "Extended", "CtrlPress", "KittyFlags",
                                          "DeviceAttributes", "ModeReport"};
  *out << Names[event.kind] << '(' << static_cast<int>(event.code) << (event.ctrl ? ", ctrl" : "");
  if (event.mode != 0) *out << ", mode " << event.mode;
  *out << ')';
}

KeyDecoder::KeyDecoder(MillisecondClock clock) : clock_(std::move(clock)) {}

void KeyDecoder::SetKittyMode(bool on) { kittyMode_ = on; }

void KeyDecoder::SetEightBitMeta(bool on) { eightBitMeta_ = on; }

void KeyDecoder::SetTypedCharset(Charset charset) {
  const bool eightBit = charset == Charset::Latin1 || charset == Charset::Latin9 || charset == Charset::Cp437;
  charset_ = eightBit ? charset : Charset::Utf8;
}

void KeyDecoder::SetNamedKeys(std::vector<NamedKey> keys) { namedKeys_ = std::move(keys); }

bool KeyDecoder::NamedKeyOf(std::string_view lead, std::string_view body, char final,
                            std::vector<KeyEvent>& out) const {
  if (kittyMode_) return false;
  for (const NamedKey& key : namedKeys_) {
    std::string_view b = key.bytes;
    if (b.size() == lead.size() + body.size() + 1 && b.starts_with(lead) && b.back() == final &&
        b.substr(lead.size(), body.size()) == body) {
      out.push_back(key.event);
      return true;
    }
  }
  return false;
}

void KeyDecoder::SetReplyListener(std::function<void(const KeyEvent&)> listener) {
  replyListener_ = std::move(listener);
}

void KeyDecoder::LeaveCtrlToTheCtrlKey(std::vector<KeyEvent>& out, std::size_t from) const {
  if (!kittyMode_) return;
  for (std::size_t i = from; i < out.size(); ++i) out[i].ctrl = false;
}

int KeyDecoder::Delay() const {
  return state_ == State::Esc ? EscDelayMs : SequenceDelayMs;
}

bool KeyDecoder::MayBeginAnswer() const {
  // A start that came after the answers' time is a key's: a terminal that never
  // answered leaves the Esc key and what follows it as they are typed.
  if (answersUntil_ < 0 || lastByteAt_ > answersUntil_) return false;
  return state_ == State::Esc || (state_ == State::Csi && (sequence_.empty() || sequence_[0] == '?'));
}

std::string KeyDecoder::HeldStart() const {
  return (state_ == State::Esc ? "\x1b" : "\x1b[") + sequence_;
}

std::int64_t KeyDecoder::Deadline() const {
  if (state_ == State::Ground || (state_ == State::Tail && tail_.empty())) return -1;
  const std::int64_t own = lastByteAt_ + Delay();
  return MayBeginAnswer() && answersUntil_ > own ? answersUntil_ : own;
}

void KeyDecoder::AwaitAnswers(int ms) {
  answersUntil_ = ms < 0 ? -1 : clock_() + ms;
  if (answersUntil_ < 0 && state_ == State::Tail) Reset();  // what was held of a tail goes with it
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  if (bytes.empty()) return;
  std::size_t first = out.size();
  std::int64_t now = clock_();
  // What waited from an earlier read and timed out before these bytes came is settled first.
  const std::int64_t deadline = Deadline();
  if (deadline >= 0 && now >= deadline) {
    Settle(out);
  } else if (MayBeginAnswer() && now >= lastByteAt_ + Delay() &&
             ShapeOfAnswer(HeldStart() + bytes.front()) == AnswerShape::Not) {
    // Held past its own time only for the answers' sake, and what comes now goes on
    // with no answer: it was typed, and counts as it would have by its own time (Esc
    // and then a letter, not Alt with it).
    Settle(out);
  }
  for (char c : bytes) {
    const std::size_t before = out.size();
    Step(static_cast<std::uint8_t>(c), out);
    const bool reply = out.size() > before && out.back().IsReply();
    if (reply && replyListener_) {
      // The keys before the reply under the mode they came in, the ones after under its own.
      LeaveCtrlToTheCtrlKey(out, first);
      first = out.size();
      replyListener_(out.back());
    }
  }
  lastByteAt_ = now;
  LeaveCtrlToTheCtrlKey(out, first);
}

void KeyDecoder::Expire(std::vector<KeyEvent>& out) {
  const std::int64_t deadline = Deadline();
  if (deadline >= 0 && clock_() >= deadline) Settle(out);
}

int KeyDecoder::MillisecondsToDeadline() const {
  const std::int64_t deadline = Deadline();
  if (deadline < 0) return -1;
  std::int64_t left = deadline - clock_();
  return left < 0 ? 0 : static_cast<int>(left);
}

void KeyDecoder::Reset() {
  state_ = State::Ground;
  sequence_.clear();
  overlong_ = false;
  utf8Needed_ = 0;
  utf8Value_ = 0;
  cut_.clear();
  tail_.clear();
}

void KeyDecoder::Replay(const std::string& bytes, std::vector<KeyEvent>& out) {
  for (char c : bytes) Step(static_cast<std::uint8_t>(c), out);
}

void KeyDecoder::Settle(std::vector<KeyEvent>& out) {
  if (state_ == State::Tail) {
    // Bytes held after a cut answer and nothing more for a while: where they make it
    // plainly an answer (ESC [ ? and on) they are one, and the rest may still come;
    // otherwise they were typed.
    std::string held = std::move(tail_);
    tail_.clear();
    if (cut_.size() + held.size() >= 3) {
      cut_ += held;
      return;
    }
    Reset();
    Replay(held, out);
    return;
  }
  // While answers are awaited, whatever follows the start of one is its tail.
  std::string cut;
  if (MayBeginAnswer()) cut = HeldStart();
  switch (state_) {
    case State::Esc:
      out.push_back(CodeEvent(27));
      break;
    case State::Csi:  // ESC [ and nothing after it: Alt with the [ key
      if (sequence_.empty()) out.push_back(ExtendedEvent(26));
      break;
    case State::Ss3:  // ESC O alone: Alt+O
      if (sequence_.empty()) out.push_back(ExtendedEvent(24));
      break;
    default:
      break;  // an unfinished sequence or character is dropped
  }
  Reset();
  if (!cut.empty()) {
    state_ = State::Tail;
    cut_ = std::move(cut);
  }
}

void KeyDecoder::InTail(std::uint8_t byte, std::vector<KeyEvent>& out) {
  std::string bytes = cut_ + tail_ + static_cast<char>(byte);
  switch (ShapeOfAnswer(bytes)) {
    case AnswerShape::Begun:
      tail_.push_back(static_cast<char>(byte));
      return;
    case AnswerShape::Whole:
      Reset();
      Replay(bytes, out);  // the answer as if it had come whole
      return;
    case AnswerShape::Not:
      break;
  }
  // No answer after all: what came after the cut was typed (a dropped start stays dropped).
  std::string typed = tail_ + static_cast<char>(byte);
  Reset();
  Replay(typed, out);
}

void KeyDecoder::Step(std::uint8_t byte, std::vector<KeyEvent>& out) {
  switch (state_) {
    case State::Ground: Ground(byte, out); break;
    case State::Esc: AfterEsc(byte, out); break;
    case State::Csi: InCsi(byte, out); break;
    case State::Ss3: InSs3(byte, out); break;
    case State::Utf8: InUtf8(byte, out); break;
    case State::Tail: InTail(byte, out); break;
    case State::LinuxFunction:
      Reset();
      if (NamedKeyOf("\x1b[[", {}, static_cast<char>(byte), out)) break;
      if (byte >= 'A' && byte <= 'E') {
        out.push_back(FunctionKey(static_cast<Function>(byte - 'A'), {}));
      } else if (IsControl(byte) || byte >= 0x80) {
        Ground(byte, out);  // not part of the sequence: a key of its own
      }
      break;
  }
}

void KeyDecoder::Ground(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == Esc) {
    state_ = State::Esc;
    return;
  }
  if (byte >= 0x80 && charset_ != Charset::Utf8) {  // one byte a character
    Typed(CharsetByteToUnicode(charset_, byte), byte, out);
    return;
  }
  if (byte >= 0x80) {
    // The lead byte of a UTF-8 character; anything else there is not text.
    if (byte >= 0xC2 && byte <= 0xDF) {
      utf8Needed_ = 1, utf8Value_ = byte & 0x1Fu, utf8Min_ = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      utf8Needed_ = 2, utf8Value_ = byte & 0x0Fu, utf8Min_ = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      utf8Needed_ = 3, utf8Value_ = byte & 0x07u, utf8Min_ = 0x10000;
    } else {
      return;
    }
    state_ = State::Utf8;
    return;
  }
  switch (byte) {
    case 0: out.push_back(ExtendedEvent(3, true)); return;  // Ctrl+@ (Ctrl+2, Ctrl+Space)
    case 8:
    case 0x7F: out.push_back(CodeEvent(8)); return;
    case 9: out.push_back(CodeEvent(9)); return;
    case 10:
    case 13: out.push_back(CodeEvent(13)); return;
    default: break;
  }
  // The other control characters come from letters (and \ ] ^ _) typed with Ctrl held.
  out.push_back(CodeEvent(byte, byte < 0x20));
}

void KeyDecoder::AfterEsc(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == '[') {
    state_ = State::Csi;
    return;
  }
  if (byte == 'O') {
    state_ = State::Ss3;
    return;
  }
  if (byte == Esc) {  // Esc typed twice: the first is a key, the second may start a sequence
    out.push_back(CodeEvent(27));
    return;
  }
  Reset();
  if (NamedKeyOf("\x1b", {}, static_cast<char>(byte), out)) return;
  if (byte >= 0x80) {  // Alt with a non-ASCII character gave nothing on the PC: the Esc stays
    out.push_back(CodeEvent(27));
    Ground(byte, out);
    return;
  }
  switch (byte) {
    case 8:
    case 0x7F: pckeys::TextKey(127, 0, {}, {.alt = true}, out); return;
    case 10:
    case 13: pckeys::TextKey(13, 0, {}, {.alt = true}, out); return;
    case 9: pckeys::TextKey(9, 0, {}, {.alt = true}, out); return;
    default: break;
  }
  if (IsControl(byte)) return;  // Ctrl+Alt combinations: nothing on the PC
  pckeys::TextKey(byte, 0, {}, {.alt = true}, out);
}

void KeyDecoder::InCsi(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == '[' && sequence_.empty()) {
    state_ = State::LinuxFunction;
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    if (sequence_.size() < MaxSequence) {
      sequence_.push_back(static_cast<char>(byte));
    } else {
      overlong_ = true;
    }
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    if (!overlong_ && !NamedKeyOf("\x1b[", sequence_, static_cast<char>(byte), out))
      DispatchCsi(ParseCsi(sequence_, static_cast<char>(byte)), out);
    Reset();
    return;
  }
  // A control character or a non-ASCII byte ends the sequence unfinished: dropped.
  Reset();
  Ground(byte, out);
}

void KeyDecoder::InSs3(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    if (sequence_.size() < MaxSequence) sequence_.push_back(static_cast<char>(byte));
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    if (!NamedKeyOf("\x1bO", sequence_, static_cast<char>(byte), out))
      DispatchSs3(sequence_, static_cast<char>(byte), out);
    Reset();
    return;
  }
  Reset();
  if (IsControl(byte) || byte >= 0x80) Ground(byte, out);
}

void KeyDecoder::InUtf8(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if ((byte & 0xC0u) != 0x80u) {  // the character broke off: dropped, the byte starts anew
    Reset();
    Ground(byte, out);
    return;
  }
  utf8Value_ = (utf8Value_ << 6) | (byte & 0x3Fu);
  if (--utf8Needed_ > 0) return;
  char32_t c = utf8Value_;
  char32_t minimum = utf8Min_;
  Reset();
  bool valid = c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
  if (valid) Typed(c, c, out);
}

void KeyDecoder::Typed(char32_t c, char32_t form, std::vector<KeyEvent>& out) const {
  constexpr char32_t DivisionSign = 0xF7, MicroSign = 0xB5;  // w and 5 with the eighth bit
  if (eightBitMeta_ && (form == DivisionSign || form == MicroSign)) {
    pckeys::TextKey(form - 0x80, 0, {}, {.alt = true}, out);
    return;
  }
  int code = pckeys::TypedCode(c);
  if (code >= 0) out.push_back(CodeEvent(static_cast<std::uint8_t>(code)));
}

void QueueKeyEvent(const KeyEvent& event) {
  switch (event.kind) {
    case KeyEvent::Code:
      QueueKeyCode(event.code, event.ctrl);
      break;
    case KeyEvent::Extended:
      QueueExtendedKey(event.code, event.ctrl);
      break;
    case KeyEvent::CtrlPress:
      QueueCtrlPress();
      break;
    case KeyEvent::KittyFlags:
    case KeyEvent::DeviceAttributes:
    case KeyEvent::ModeReport:
      break;  // answers of the terminal, not keys
  }
}
