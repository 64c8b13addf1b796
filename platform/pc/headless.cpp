/*
 * Plays a scripted user and records what the program does to screen and speaker. The Add functions
 * append events to one script; a blocking PumpInput moves the next of them into the keyboard's
 * queue, from which WaitForInput hands over keys. Tones, delays and presents go into logs kept
 * here, while the screen functions read the cell memory directly. All this state is shared by the
 * whole process, so Reset must run between tests that should not affect each other.
 */
#include "platform/pc/headless.h"

#include <cstdio>
#include <deque>

#include "platform/pc/backend.h"
#include "platform/pc/bios.h"
#include "platform/console/cp437.h"
#include "platform/console/exitsteps.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screenbuffer.h"

namespace headless {

namespace {

// Built at first use, so it is ready even when another file's static initialiser adds events.
std::deque<ScriptEvent>& Script() {
  static std::deque<ScriptEvent> script;
  return script;
}

std::function<void()>& ExhaustedHandler() {
  static std::function<void()> handler;
  return handler;
}

std::vector<ToneRecord>& ToneLog() {
  static std::vector<ToneRecord> tones;
  return tones;
}

int Presents = 0;

[[noreturn]] void EndForExhaustedScript() {
  std::fputs("headless: the input script is exhausted, the program waited for another key\n", stderr);
  ExitProgram(ScriptExhaustedStatus);
}

// Events go to the keyboard's queue, not its buffer, so the program gets them at the same pace as
// real keys.
void Send(const ScriptEvent& event) {
  switch (event.kind) {
    case ScriptEvent::Key:
      QueueKeyCode(event.code);
      break;
    case ScriptEvent::Extended:
      QueueExtendedKey(event.code);
      break;
    case ScriptEvent::CtrlPress:
      QueueCtrlPress();
      break;
    case ScriptEvent::CtrlKey:
      // This takes two waits: the first reports the make code, the second puts the code into the
      // buffer.
      QueueKeyCode(event.code, true);  // the Ctrl key goes down before the letter
      break;
  }
}

bool OnScreen(int column, int row) {
  return column >= 1 && column <= ScreenColumns && row >= 1 && row <= ScreenRows;
}

// Each cell is a character byte followed by its attribute byte: column 3 of row 2 lies at
// ScreenRowBytes + 4. Nothing is checked here, so callers test OnScreen first.
const std::uint8_t* Cell(int column, int row) {
  return CellMemory() + static_cast<std::size_t>(row - 1) * ScreenRowBytes +
         static_cast<std::size_t>(column - 1) * 2;
}

class Headless final : public PlatformBackend {
 public:
  void Present() override { ++Presents; }

  void PumpInput(bool block) override {
    if (!block) return;  // a look delivers nothing: the user types only while the program waits
    if (Script().empty()) {
      if (ExhaustedHandler()) ExhaustedHandler()();
      // Looks again because the handler may have added events; without this, front() would be
      // called on an empty deque.
      if (Script().empty()) EndForExhaustedScript();
    }
    // The first event is sent whatever its flag says; the flag only decides whether the following
    // ones join it.
    do {
      Send(Script().front());
      Script().pop_front();
    } while (!Script().empty() && Script().front().withPrevious);
  }

  void Tone(unsigned frequencyHz) override { ToneLog().push_back({frequencyHz, 0}); }

  void Delay(unsigned ms) override {
    // A delay before the first tone needs a record to add to. Tone(440), Delay(100), Delay(50)
    // leave one record of 440 and 150.
    if (ToneLog().empty()) ToneLog().push_back({0, 0});
    ToneLog().back().ms += ms;
  }
};

}  // namespace

PlatformBackend& HeadlessBackend() {
  static Headless backend;
  return backend;
}

void ResetScript() {
  Script().clear();
  ClearKeyboardBuffer();
}

void TypeAhead(std::initializer_list<std::uint8_t> codes) {
  // Bypasses the script, so KeyAvailable sees these codes without a blocking wait.
  for (std::uint8_t c : codes) PushKeyCode(c);
}

void AddKeys(std::initializer_list<std::uint8_t> codes) {
  for (std::uint8_t c : codes) AddKey(c);
}

void AddKey(std::uint8_t code) { Script().push_back({ScriptEvent::Key, code}); }
void AddExtended(std::uint8_t scanCode) { Script().push_back({ScriptEvent::Extended, scanCode}); }

void AddText(std::string_view cp437) {
  for (char c : cp437) AddKey(static_cast<std::uint8_t>(c));
}

void AddPaste(std::string_view cp437) {
  bool first = true;
  for (char c : cp437) {
    // For "abc" the flags are false, true, true: the paste starts a wait of its own instead of
    // joining the event before it.
    Script().push_back({ScriptEvent::Key, static_cast<std::uint8_t>(c), !first});
    first = false;
  }
}

void AddCtrlPress() { Script().push_back({ScriptEvent::CtrlPress, 0}); }
void AddCtrlKey(std::uint8_t code) { Script().push_back({ScriptEvent::CtrlKey, code}); }
void AddEvent(const ScriptEvent& event) { Script().push_back(event); }
std::size_t PendingEvents() { return Script().size(); }

void SetExhaustedHandler(std::function<void()> handler) { ExhaustedHandler() = std::move(handler); }

std::string Row(int row) {
  std::string text;
  // A row off the screen gives an empty string, not 80 blanks.
  if (!OnScreen(1, row)) return text;
  for (int c = 1; c <= ScreenColumns; ++c) text += static_cast<char>(Cell(c, row)[0]);
  return text;
}

std::string RowUtf8(int row) { return Cp437ToUtf8(Row(row)); }

std::vector<std::uint8_t> RowAttributes(int row) {
  std::vector<std::uint8_t> attributes;
  if (!OnScreen(1, row)) return attributes;
  for (int c = 1; c <= ScreenColumns; ++c) attributes.push_back(Cell(c, row)[1]);
  return attributes;
}

// Off the screen: 0, so that a wrong coordinate in a test fails instead of reading past the cells.
std::uint8_t CharAt(int column, int row) { return OnScreen(column, row) ? Cell(column, row)[0] : 0; }
std::uint8_t AttrAt(int column, int row) { return OnScreen(column, row) ? Cell(column, row)[1] : 0; }

std::string Screen() {
  std::string screen;
  for (int r = 1; r <= ScreenRows; ++r) {
    if (r > 1) screen += '\n';
    screen += RowUtf8(r);
  }
  return screen;
}

const std::vector<ToneRecord>& Tones() { return ToneLog(); }
void ClearTones() { ToneLog().clear(); }
int PresentCount() { return Presents; }

void Reset() {
  Script().clear();
  // Clears the keyboard's buffer and queue as well, so keys already sent but not yet read do not
  // reach the next test.
  ResetKeyboard();
  ExhaustedHandler() = nullptr;
  ClearTones();
  Presents = 0;
  ResetScreenBuffer();
}

}  // namespace headless
