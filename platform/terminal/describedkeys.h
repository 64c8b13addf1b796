#pragma once
// The keys a terminal's description names (kich1, kdch1, khome, kend, kpp, knp,
// kcbt, the arrows, kf1-kf12), in the form the key decoder takes them.
//
// Only sequences are taken: a key the description gives as a control character
// (many entries give Left as Backspace, Down as line feed) or as Esc and a
// printable character (Alt with that character elsewhere) is left to the tables.
#include <vector>

#include "platform/terminal/keydecoder.h"

namespace terminal {

// Of the description in force (after the screen was opened).
std::vector<NamedKey> DescribedKeys();
// Of the description of `term`, looked up for the purpose; false when it is not known.
bool DescribedKeysOf(const char* term, std::vector<NamedKey>& keys);

}  // namespace terminal
