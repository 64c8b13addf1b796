#pragma once
// The pieces of the terminal backend, each in its own file: the screen (ncurses
// output), the input (bytes from the terminal through the key decoder), the Linux
// console's extras, and the kitty protocol's negotiation. The notice of a window
// too small has a header of its own (notice.h).
#include <poll.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/keydecoder.h"
#include "platform/terminal/palette.h"

namespace terminal {

constexpr int InputFd = 0;
constexpr int OutputFd = 1;

// Set by the SIGWINCH handler; the next wait for input takes the new size.
extern volatile std::sig_atomic_t ResizePending;
// Set by the SIGCONT handler: the program was stopped, and whoever had the terminal
// meanwhile (the shell) may have changed its modes and written over the screen.
extern volatile std::sig_atomic_t ContinuePending;

// screen.cpp
// ncurses on standard input and output; `utf8`: the glyphs go out as UTF-8, else as
// ASCII and the terminal's line-drawing set.
bool OpenScreen(bool utf8, std::string& error);
void CloseScreen();                   // terminal modes, cursor and main screen back
void PresentCells();                  // what changed of the cells and the cursor
void TakeNewSize();                   // after a SIGWINCH: new size, whole screen drawn again
void TakeTerminalBack();              // after a SIGCONT: the program's modes, whole screen drawn again
void RingBell();
int TerminalColours();
// The palette the PC colours are sent in (its choice: palette.h).
Palette ScreenPalette();
// The output ncurses has buffered goes out now (before bytes written past it).
void FlushScreen();
// The window is smaller than the PC screen: a notice stands instead of the cells.
bool NoticeStands(int& width, int& height);
// The terminal's description has this string capability.
bool Capability(const char* name);
// Sends a string capability of the description (with its padding) past ncurses,
// after what ncurses holds back; nothing when the description lacks it.
void SendCapability(const char* name);

// input.cpp
void StartInput(bool linuxConsole);
void StopInput();  // lets go of the keyboards' event devices
void PumpTerminalInput(bool block);
// The keys among what the terminal sent, into the keyboard's queue (its replies are left out).
void KeepTypedKeys(const std::vector<KeyEvent>& events);
KeyDecoder& Decoder();
// Reads what the terminal sends for up to `ms` milliseconds, through the decoder into
// `take`, which may empty the events it is given; stops early once `take` says so,
// and when the terminal has hung up. Used while the program ends, for the answers
// still on their way.
void ReadReplies(int ms, bool (*take)(std::vector<KeyEvent>& events));
bool WriteAll(const char* bytes, std::size_t size);

// linuxconsole.cpp: the Linux console, where a program may ask for the shift
// state and play tones itself.
bool IsLinuxConsole(int fd);
bool ConsoleCtrlHeld(int fd, bool& held);  // false when the console does not answer
bool ConsoleTone(int fd, unsigned frequencyHz);

// ctrlevents.cpp: the Ctrl key's presses from the keyboards' event devices, where
// this user may read them (false: none can be read, the shift state is all there is).
bool WatchCtrlPresses(int consoleFd);
void CloseCtrlPresses();
// The devices to wait on beside the terminal, at most `room` of them; their number.
int CtrlPressDescriptors(pollfd* out, int room);
// Reads what they have; true when a Ctrl key went down while this console was shown.
bool TakeCtrlPresses(int consoleFd);

// kittymode.cpp
// Asks the terminal and waits for nothing: the decoder hands its answers over as they
// come, and the protocol is on once they say so.
void AskForKittyKeys();
void SwitchKittyKeysOff();  // after the answers still on their way, if they come soon
bool KittyKeysOn();

// keymodes.cpp: the terminal's own key modes. The keypad-transmit mode of the
// description (smkx), in which the editing keys send what the description names;
// and, where the terminal has the mode, Meta (Alt) sent as an Esc before the
// character rather than as its eighth bit, which would be a typed character (Alt+W
// as ÷). The question about the mode goes out with the kitty protocol's first one,
// and its answer is taken with theirs. Off gives back what was found.
void SwitchKeyModesOn();                 // keypad transmit
std::string_view MetaModeQuestion();
void TakeModeReport(const KeyEvent& report);
void MetaModeAnswered(bool kittyKeys);  // the attributes came: Meta as an Esc where wanted
void SwitchKeyModesOff();
void SendKeyModesAgain();  // after a stop: whoever had the terminal may have changed them

// terminal.cpp: what the terminal offers changed (its answers came).
void TerminalFactsChanged();

}  // namespace terminal
