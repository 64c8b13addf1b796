#pragma once
// Keys for the configuration dialogs, written as the sysop types them: the port grid
// is walked with Tab, so that a script can say which port text it changes.
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string_view>
#include <vector>

#include "confnodo/nodeconfig.h"
#include "forms/commands.h"
#include "forms/form.h"
#include "platform/pc/headless.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/screenstack.h"

namespace dialogscript {

struct Key {
  bool extended;
  std::uint8_t code;
  bool ctrl = false;      // typed with Ctrl held: the Ctrl press comes first
  bool withNext = false;  // sent together with the key after it (a paste)
};
inline constexpr Key Tab{false, 9};
inline constexpr Key Enter{false, 13};
inline constexpr Key Esc{false, 27};
inline constexpr Key ShiftTab{true, 15};
inline constexpr Key Home{true, 71};
inline constexpr Key Up{true, 72};
inline constexpr Key PgUp{true, 73};
inline constexpr Key End{true, 79};
inline constexpr Key Down{true, 80};
inline constexpr Key PgDn{true, 81};
inline constexpr Key AltW{true, 17};
inline constexpr Key CtrlQ{false, 17, true};
constexpr Key F(int n) { return {true, static_cast<std::uint8_t>(58 + n)}; }
inline void PrintTo(const Key& k, std::ostream* os) { *os << (k.extended ? "extended " : "key ") << int(k.code); }

inline constexpr int GridFields = PortCount * PortTextCount;

// The keys of one run. In the port grid it keeps track of the field the cursor is
// on, so that a test can say which port text it changes.
class Script {
 public:
  Script& Press(Key k) {
    keys_.push_back(k);
    return *this;
  }
  Script& Press(Key k, int times) {
    for (int i = 0; i < times; ++i) Press(k);
    return *this;
  }
  // The keys sent together, as one paste.
  Script& Paste(std::initializer_list<Key> keys) {
    for (Key k : keys) {
      k.withNext = true;
      Press(k);
    }
    keys_.back().withNext = false;
    return *this;
  }
  Script& Type(std::string_view text) {
    for (char c : text) Press(Key{false, static_cast<std::uint8_t>(c)});
    return *this;
  }
  // Port grid: Tab forward to text n of port p (both from 1), type, Enter.
  Script& SetPort(int p, int n, std::string_view text) {
    int target = (p - 1) * PortTextCount + (n - 1);
    Press(Tab, (target - gridField_ + GridFields) % GridFields);
    Type(text).Press(Enter);
    gridField_ = (target + 1) % GridFields;
    return *this;
  }
  // Every RunForm of the grid starts again on its first field.
  Script& GridEnds(Key k) {
    gridField_ = 0;
    return Press(k);
  }
  const std::vector<Key>& Keys() const { return keys_; }

 private:
  std::vector<Key> keys_;
  int gridField_ = 0;
};

// The state the dialogs start from in a running program: a blank headless screen, no
// open form or saved screen, no help topic, no command.
inline void ResetDialogState() {
  headless::ResetScript();
  ResetScreenBuffer();
  OpenForms.Clear();
  ScreenStack.Clear();
  HelpTopic = "";
  DetectDisplay();
  LastCommand = CmdNone;
}

}  // namespace dialogscript
