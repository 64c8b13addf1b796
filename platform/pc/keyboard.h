#pragma once
// The keyboard as the PC's BIOS offered it: a buffer of key codes, read one code a
// call; an extended key gives 0 and then its scan code. Backends put codes in.
//
// The keyboard interrupt: every key event a backend observes is also reported as
// the make code the PC's keyboard controller would have sent (29 for a Ctrl key
// going down, 29 again on each repeat while it is held) to the handler in the
// stand-in of interrupt vector 9. The handler runs before the key's codes reach
// the buffer, as on the PC the Ctrl make code arrives before the letter's.
#include <cstdint>

// True when a code is waiting. Looks for new input without blocking.
bool KeyAvailable();
// Waits for a code and takes it (presents the screen first).
std::uint8_t ReadKeyboard();
// Presents the screen and waits until at least one input event has been handled
// (a key code buffered or a make code reported), or until the backend's poll
// interval passed. Callers loop on their own condition.
void WaitForInput();

// Used by backends.
void PushKeyCode(std::uint8_t code);
void PushExtendedKey(std::uint8_t scanCode);  // 0, then the scan code
// A code typed with Ctrl held: it reaches the buffer at the next wait for input.
void PushKeyCodeLater(std::uint8_t code);
void ReportMakeCode(std::uint8_t makeCode);  // calls the handler of vector 9
void ClearKeyboardBuffer();                  // empties the buffer (tests, start-up)

// Stand-in of interrupt vector 9: the handler of keyboard make codes.
using KeyboardHandler = void (*)(std::uint8_t makeCode);
KeyboardHandler KeyboardVector();
void SetKeyboardVector(KeyboardHandler handler);
// The handler that does the keyboard's ordinary work (nothing beyond the buffer here).
void BiosKeyboardHandler(std::uint8_t makeCode);

// Back to the power-on keyboard: empty buffer, vector 9 the ordinary handler. Used between tests.
void ResetKeyboard();
