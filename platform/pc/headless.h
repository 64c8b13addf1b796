#pragma once
// The headless backend: the same platform with no terminal. Keys come from a
// script, cells are readable as text and attributes. Used by the tests and fuzzers.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class PlatformBackend;

namespace headless {

// The backend object (Backend() gives it while no other backend is set).
PlatformBackend& HeadlessBackend();

// One scripted input event: a key code byte, an extended key (0 and its scan code),
// a press of the Ctrl key alone (reported as make code 29, putting nothing into the
// buffer), or a Ctrl combination (make code 29, then its code into the buffer, in
// one event as the keyboard delivers them).
struct ScriptEvent {
  enum Kind { Key, Extended, CtrlPress, CtrlKey } kind = Key;
  std::uint8_t code = 0;
  bool withPrevious = false;  // sent together with the event before it (a paste)
};

// Script events are what the user types from now on: each wait for input sends the
// next one (a paste: all its keys), which the keyboard then hands over one key at
// each wait; a look without waiting sends nothing. TypeAhead puts codes
// straight into the keyboard buffer, as keys typed before the program looked.
void ResetScript();                                   // empties script and buffer
void TypeAhead(std::initializer_list<std::uint8_t> codes);
void AddKeys(std::initializer_list<std::uint8_t> codes);
void AddKey(std::uint8_t code);
void AddExtended(std::uint8_t scanCode);             // 0, scan code
void AddText(std::string_view cp437);                // each byte a key code
void AddPaste(std::string_view cp437);               // the same, all sent at one wait
void AddCtrlPress();                                  // Ctrl alone
void AddCtrlKey(std::uint8_t code);                   // Ctrl press, then the code (Ctrl+A: 1)
void AddEvent(const ScriptEvent& event);              // any of them, alone or with the one before
std::size_t PendingEvents();

// Called when a wait for input finds the script exhausted. It may add more events
// and return (reading goes on); the default prints a notice on standard error and
// ends the program through ExitProgram(ScriptExhaustedStatus). A handler that
// returns without adding any event gets the default, so that a test never hangs.
constexpr int ScriptExhaustedStatus = 3;
void SetExhaustedHandler(std::function<void()> handler);  // empty function: the default

// The screen as text (code page 437 bytes) and attributes.
std::string Row(int row);                     // the 80 characters of screen row 1..25
std::string RowUtf8(int row);                 // the same as UTF-8 glyphs
std::vector<std::uint8_t> RowAttributes(int row);
std::uint8_t CharAt(int column, int row);
std::uint8_t AttrAt(int column, int row);
std::string Screen();                         // 25 rows joined by '\n' (UTF-8)

// What the speaker did: each tone as (frequency, ms); 0 is off. A delay adds to the
// last record (the speaker is off before the first tone).
struct ToneRecord {
  unsigned frequencyHz;
  unsigned ms;
};
const std::vector<ToneRecord>& Tones();
void ClearTones();
int PresentCount();                           // how often the screen was presented

// The whole platform back to its power-on state: script, keyboard buffer and
// vector 9, exhausted handler, tones, present count, cells, window, cursor.
// Used between tests.
void Reset();

}  // namespace headless
