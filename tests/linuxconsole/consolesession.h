#pragma once
// CONFNODO on the guest machine's first console, driven as a person drives it: a key
// is pressed, held and let go, and what it leads to is polled for on the screen.
// Shared by the console tests and the console measurements.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linuxconsole/guestmachine.h"

namespace consolesession {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int TypingHoldMs = 60;  // how long a key is held down in ordinary typing
// Each key's effect is polled for; emulation on a loaded machine is slow.
constexpr auto KeyLimit = 20s;
constexpr auto StartLimit = 60s;

// Where the cursor stands in a field (0-based column, row).
struct At {
  int column, row;
};
constexpr At CallSign{9, 4};
constexpr At Alias{21, 4};
constexpr At FirstKeyDigit{38, 4};
constexpr At FirstPortField{41, 8};

inline bool CursorAt(const ConsoleScreen& screen, At at) {
  return screen.cursorColumn == at.column && screen.cursorRow == at.row;
}

class ConsoleSession {
 public:
  explicit ConsoleSession(GuestMachine& guest) : guest_(guest) {}

  // CONFNODO on the first console, its notes in /tmp/NAME; `how` is "", "trace" or
  // "user" (see the guest's session script). True once its first field awaits a key.
  bool Start(const std::string& name, const std::string& how = "") {
    dir_ = "/tmp/" + name;
    if (!guest_.Run("setsid session " + dir_ + " " + how + " &")) return false;
    return WaitFor([](const ConsoleScreen& s) { return CursorAt(s, CallSign) && s.Has("F7=Prosegue"); }, StartLimit);
  }

  // Polls the screen until `ready` holds; the last screen read is kept.
  bool WaitFor(const std::function<bool(const ConsoleScreen&)>& ready, Clock::duration limit = KeyLimit) {
    auto end = Clock::now() + limit;
    for (;;) {
      if (auto screen = guest_.Screen()) {
        screen_ = *screen;
        if (ready(screen_)) return true;
      }
      if (Clock::now() > end) return false;
      Breathe();
    }
  }
  bool CursorOn(At at, Clock::duration limit = KeyLimit) {
    return WaitFor([&](const ConsoleScreen& s) { return CursorAt(s, at); }, limit);
  }

  // Presses a key and waits for what it leads to. A key that reaches CONFNODO while
  // it discards typed-ahead keys (a field or a notice starting) is pressed again;
  // one that took effect is never pressed twice.
  bool Press(const std::vector<std::string>& keys, const std::function<bool(const ConsoleScreen&)>& done) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (!guest_.Press(keys, TypingHoldMs)) return false;
      if (WaitFor(done)) return true;
    }
    return false;
  }
  bool PressTo(const std::vector<std::string>& keys, At at) {
    return Press(keys, [&](const ConsoleScreen& s) { return CursorAt(s, at); });
  }
  bool PressToShow(const std::vector<std::string>& keys, const std::string& text) {
    return Press(keys, [&](const ConsoleScreen& s) { return s.Has(text); });
  }

  // The exit status, once CONFNODO has ended.
  std::optional<int> Ended() {
    auto end = Clock::now() + KeyLimit;
    do {
      if (auto status = guest_.ReadFile(dir_ + "/status")) return std::atoi(status->c_str());
      Breathe();
    } while (Clock::now() < end);
    return std::nullopt;
  }
  bool PressToEnd(const std::vector<std::string>& keys) {
    if (!guest_.Press(keys, TypingHoldMs)) return false;
    std::optional<int> status = Ended();
    return status.has_value() && *status == 0;
  }
  // From the identity form out through the port grid's F1.
  bool Leave() { return PressTo({"f7"}, FirstPortField) && PressToEnd({"f1"}); }

  // A file the session script left. A read the serial line spoilt (a kernel message in
  // the middle of it) is made again.
  std::string Note(const std::string& file) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (auto text = guest_.ReadFile(dir_ + "/" + file)) return *text;
      Breathe();
    }
    return "(missing)";
  }

  const ConsoleScreen& Screen() const { return screen_; }

 private:
  // Between two looks the guest's one processor is left to CONFNODO for a moment.
  static void Breathe() { std::this_thread::sleep_for(20ms); }

  GuestMachine& guest_;
  std::string dir_;
  ConsoleScreen screen_;
};

}  // namespace consolesession
