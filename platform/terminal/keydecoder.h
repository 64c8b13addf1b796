#pragma once
// Terminal bytes to PC key codes. A pure unit: bytes and a clock in, key events out;
// the terminal backend reads the bytes and delivers the events to the keyboard.
//
// Understood: plain characters, control characters, UTF-8 text (as its code page 437
// code), Esc-prefixed Alt combinations, the cursor and function key sequences of the
// common terminals (both cursor-key modes, the vt220 ~ forms, the ESC [[A..E and
// ESC [11~..[14~ function keys, xterm's ESC O P..S, modifier parameters), the keys
// the terminal's description names, and the key events of the kitty keyboard protocol. A sequence that is not a key is dropped
// whole, so that its bytes are never typed as characters.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/charset.h"

// One thing the keyboard did, in PC terms.
struct KeyEvent {
  enum Kind : std::uint8_t {
    Code,            // a key code into the buffer
    Extended,        // 0, then the scan code `code`
    CtrlPress,       // the Ctrl key went down (make code 29); nothing into the buffer
    KittyFlags,      // the terminal answered the kitty protocol query (`code`: its flags)
    DeviceAttributes,  // the terminal answered the primary device attributes request
    ModeReport,      // the terminal told the state (`code`) of the private mode `mode`
  };
  Kind kind = Code;
  std::uint8_t code = 0;
  // Ctrl was held for this key: the Ctrl make code is reported before its codes,
  // as the PC's keyboard sent the Ctrl key's make code before the letter's.
  bool ctrl = false;
  std::uint16_t mode = 0;

  bool IsReply() const { return kind == KittyFlags || kind == DeviceAttributes || kind == ModeReport; }

  bool operator==(const KeyEvent&) const = default;
};
void PrintTo(const KeyEvent& event, std::ostream* out);  // readable test failures

// A key as the terminal's own description names it: the bytes it sends, the PC key.
struct NamedKey {
  std::string bytes;
  KeyEvent event;
};

// A monotonic clock in milliseconds; the tests inject their own.
using MillisecondClock = std::function<std::int64_t()>;
std::int64_t SteadyMilliseconds();

class KeyDecoder {
 public:
  // A lone Esc becomes the Esc key when no byte follows within this time.
  static constexpr int EscDelayMs = 25;
  // An unfinished sequence is given longer, as its bytes may come in separate reads.
  static constexpr int SequenceDelayMs = 400;

  explicit KeyDecoder(MillisecondClock clock = SteadyMilliseconds);

  // Bytes as read from the terminal; the keys they complete are appended to `out`.
  void Feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // Settles a waiting Esc or unfinished sequence whose time is up.
  void Expire(std::vector<KeyEvent>& out);
  // Milliseconds until Expire has something to settle (0: now); -1 when nothing waits.
  int MillisecondsToDeadline() const;
  // With the kitty protocol on, the Ctrl key reports its own presses, so the keys
  // typed with it no longer raise the Ctrl flag themselves.
  void SetKittyMode(bool on);
  // Called with each terminal reply as it is decoded, before the bytes after it: what
  // it changes (the kitty mode, say) holds from that point of the input on.
  void SetReplyListener(std::function<void(const KeyEvent&)> listener);
  // The set the typed bytes are in (the locale's, see charset.h): UTF-8, or one byte a
  // character in ISO-8859-1, ISO-8859-15 or code page 437. Either way a character
  // types its code page 437 code, and one the code page lacks types nothing.
  void SetTypedCharset(Charset charset);
  // Where the terminal is not known to send Meta as an Esc before the key, it may send
  // it as the key's eighth bit: Alt+W as ÷ and Alt+5 as µ, the two hot keys, which are
  // then taken as those keys rather than typed.
  void SetEightBitMeta(bool on);
  // The terminal was asked a question and its answers are awaited for `ms` from now
  // (a negative ms: none awaited any more). Meanwhile an Esc, and a sequence that may
  // begin an answer, wait at least that long before they count as keys (unless a byte
  // comes after their own time that no answer goes on with: then they count as they
  // would have by their own time, and the byte is a key of its own); and what
  // comes after such a start cut off by its time is taken as the answer's tail (the
  // answer, when it ends as one; dropped when it is plainly one, ESC [ ? and on),
  // never typed.
  void AwaitAnswers(int ms);
  // The keys the terminal's description names. Where the tables read the same bytes
  // as another key, the description wins: it is the terminal's word on what it
  // sends. Not under the kitty protocol, whose key events mean what the protocol says
  // whatever the description (its ESC [ P is F1).
  void SetNamedKeys(std::vector<NamedKey> keys);

 private:
  // Tail: after an answer's start that its time cut off, what follows it.
  enum class State { Ground, Esc, Csi, LinuxFunction, Ss3, Utf8, Tail };

  void Step(std::uint8_t byte, std::vector<KeyEvent>& out);
  void Ground(std::uint8_t byte, std::vector<KeyEvent>& out);
  void AfterEsc(std::uint8_t byte, std::vector<KeyEvent>& out);
  void InCsi(std::uint8_t byte, std::vector<KeyEvent>& out);
  void InSs3(std::uint8_t byte, std::vector<KeyEvent>& out);
  void InUtf8(std::uint8_t byte, std::vector<KeyEvent>& out);
  void InTail(std::uint8_t byte, std::vector<KeyEvent>& out);
  // A character typed, as its code page 437 code; `form`: its eighth-bit form, which
  // may be a hot key's (in an 8-bit set the byte, in UTF-8 the character).
  void Typed(char32_t c, char32_t form, std::vector<KeyEvent>& out) const;
  // Ends the unfinished sequence as its time ran out.
  void Settle(std::vector<KeyEvent>& out);
  void Reset();
  int Delay() const;
  // When what waits is settled by its time; -1 when nothing waits for a time.
  std::int64_t Deadline() const;
  bool MayBeginAnswer() const;
  // The bytes of what waits when it may begin an answer (ESC, ESC [ and on).
  std::string HeldStart() const;
  // Bytes that are keys after all, from the ground state.
  void Replay(const std::string& bytes, std::vector<KeyEvent>& out);
  // Under the kitty protocol the Ctrl key reports itself: its combinations raise nothing more.
  void LeaveCtrlToTheCtrlKey(std::vector<KeyEvent>& out, std::size_t from) const;
  // The key the description names for the bytes lead + body + final, appended;
  // false when it names none.
  bool NamedKeyOf(std::string_view lead, std::string_view body, char final, std::vector<KeyEvent>& out) const;

  MillisecondClock clock_;
  State state_ = State::Ground;
  std::string sequence_;      // the bytes after ESC [ / ESC O, or the UTF-8 bytes so far
  bool overlong_ = false;     // more bytes than any key sends: dropped when it ends
  int utf8Needed_ = 0;
  char32_t utf8Value_ = 0;
  char32_t utf8Min_ = 0;  // shorter forms than needed are not text
  bool kittyMode_ = false;
  bool eightBitMeta_ = false;
  Charset charset_ = Charset::Utf8;
  std::function<void(const KeyEvent&)> replyListener_;
  std::vector<NamedKey> namedKeys_;
  std::int64_t lastByteAt_ = 0;
  std::int64_t answersUntil_ = -1;  // answers awaited until then; -1: none
  std::string cut_;                 // an answer's start cut off by its time
  std::string tail_;                // the bytes after it so far
};

// Hands one event to the keyboard's queue of keys sent (a key typed with Ctrl held
// carries its Ctrl press). Terminal replies are not keys: ignored.
void QueueKeyEvent(const KeyEvent& event);
