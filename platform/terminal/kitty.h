#pragma once
// The kitty keyboard protocol: the terminal reports every key, the modifier keys
// among them, as an escape sequence with its event type (press, repeat, release).
// That is how a press of the Ctrl key alone is seen where the terminal offers it.
#include <string_view>
#include <vector>

#include "platform/terminal/keydecoder.h"
#include "platform/terminal/keydecoder_csi.h"

namespace kitty {

constexpr int LeftCtrl = 57442;
constexpr int RightCtrl = 57448;

// Flags asked for: disambiguate (1), event types (2), alternate keys (4), all keys
// as escape codes (8, so the modifier keys report themselves), associated text (16).
constexpr int WantedFlags = 31;
// The flags without which the Ctrl key does not report itself.
constexpr int NeededFlags = 2 | 8;

// The protocol's query, then a primary device attributes request that every
// terminal answers: a flags reply before the attributes means the protocol is there.
constexpr std::string_view Query = "\x1b[?u\x1b[c";
constexpr std::string_view PushWantedFlags = "\x1b[>31u";
constexpr std::string_view PopFlags = "\x1b[<u";
// How long the terminal is given to answer the query: meanwhile an Esc waits to be
// told from an answer's, and at the end the program waits that long for an answer on
// its way. Over a slow link the answers came 250 to 400 ms after the question.
constexpr int QueryTimeoutMs = 1000;

// A key event ESC [ code[:shifted[:base]] [; modifiers[:event] [; text] ] u, in PC
// terms: appended to out, or nothing for a release and for keys the PC lacked.
void DecodeKeyEvent(const CsiSequence& sequence, std::vector<KeyEvent>& out);

}  // namespace kitty
