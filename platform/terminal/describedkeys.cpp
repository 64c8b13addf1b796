/*
 * Turns the key strings of a terminfo description into byte sequences paired with PC key events.
 * DescribedKeys reads whichever description is current, and DescribedKeysOf makes another one
 * current for a moment, runs the same reading and puts the former one back.
 */
#include "platform/terminal/describedkeys.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include "platform/terminal/keydecoder_pc.h"

namespace terminal {

namespace {

using pckeys::Function;

struct Named {
  const char* capability;
  KeyEvent event;
};

KeyEvent Key(Function f) { return pckeys::FunctionKey(f, {}); }

const Named Capabilities[] = {
    {"kich1", Key(Function::Ins)},   {"kdch1", Key(Function::Del)},  {"khome", Key(Function::Home)},
    {"kend", Key(Function::End)},    {"kpp", Key(Function::PgUp)},   {"knp", Key(Function::PgDn)},
    {"kcbt", {KeyEvent::Extended, 15}},
    {"kcuu1", Key(Function::Up)},    {"kcud1", Key(Function::Down)}, {"kcuf1", Key(Function::Right)},
    {"kcub1", Key(Function::Left)},  {"kf1", Key(Function::F1)},     {"kf2", Key(Function::F2)},
    {"kf3", Key(Function::F3)},      {"kf4", Key(Function::F4)},     {"kf5", Key(Function::F5)},
    {"kf6", Key(Function::F6)},      {"kf7", Key(Function::F7)},     {"kf8", Key(Function::F8)},
    {"kf9", Key(Function::F9)},      {"kf10", Key(Function::F10)},   {"kf11", Key(Function::F11)},
    {"kf12", Key(Function::F12)},
};

// An escape sequence: Esc and at least two more bytes, or Esc and a control
// character (the console's Shift+Tab is Esc, Tab).
bool TakenSequence(std::string_view s) {
  // Esc [ A and Esc Tab pass; a lone Backspace and Esc b do not. The cast matters where char is
  // signed: a byte from 0x80 up would be negative and pass as a control character.
  if (s.size() < 2 || s[0] != '\x1b') return false;
  return s.size() >= 3 || static_cast<unsigned char>(s[1]) < 0x20;
}

}  // namespace

std::vector<NamedKey> DescribedKeys() {
  std::vector<NamedKey> keys;
  if (cur_term == nullptr) return keys;
  for (const Named& n : Capabilities) {
    const char* value = tigetstr(n.capability);
    // tigetstr gives null for a capability the entry lacks and -1 for a name that is not a string
    // capability.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) continue;
    std::string_view bytes(value);
    // The bytes are copied, as del_curterm may free the description's own strings while the list
    // lives on.
    if (TakenSequence(bytes)) keys.push_back({std::string(bytes), n.event});
  }
  return keys;
}

bool DescribedKeysOf(const char* term, std::vector<NamedKey>& keys) {
  TERMINAL* previous = cur_term;
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int status = 0;
  // With a status pointer setupterm returns an error for an unknown terminal; without one it would
  // print a message and exit.
  bool known = null >= 0 && setupterm(term, null, &status) == OK;
  if (known) {
    keys = DescribedKeys();
    // The former description becomes current again before the looked-up one is freed, so cur_term
    // does not point at freed memory.
    TERMINAL* looked = set_curterm(previous);
    del_curterm(looked);
  }
  if (null >= 0) close(null);
  return known;
}

}  // namespace terminal
