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

// Keys as the user sends them. On the PC each key reached the program after it had
// handled the one before, so nothing typed quickly was lost to the flush at the
// start of a field. Keys that arrive together (a paste, keys bunched by a slow link)
// therefore wait in a queue and reach the buffer one key at each wait for input: a
// key typed with Ctrl held gives the Ctrl key's make code at one wait and its codes
// at the next, as the Ctrl key went down a moment before the letter. Used by backends.
void QueueKeyCode(std::uint8_t code, bool withCtrl = false);
void QueueExtendedKey(std::uint8_t scanCode, bool withCtrl = false);  // 0, then the scan code
void QueueCtrlPress();  // the Ctrl key alone
// A window appears that must not be answered by keys sent before it (the box that
// waits for a command): the keys sent so far and not yet handed over are dropped.
// Other windows take them as keys typed after they appeared.
void DropQueuedKeys();
// The same without looking for new input first: for a backend, from its own pump.
void ForgetQueuedKeys();
// The program was busy (it sounded the speaker) and read no keys: the keys sent so
// far all go into the buffer now, where a flush drops them, as on the PC. Behind the
// letter of a Ctrl combination still to come they stay queued, marked as typed ahead.
void BufferQueuedKeys();
// The flush of the buffer: the keys marked as typed ahead go with it; the keys sent
// after the program got busy stay.
void ForgetKeysTypedAhead();

// Straight into the buffer: keys typed ahead before the program looked (tests).
void PushKeyCode(std::uint8_t code);
void PushExtendedKey(std::uint8_t scanCode);  // 0, then the scan code
void ReportMakeCode(std::uint8_t makeCode);  // calls the handler of vector 9
void ClearKeyboardBuffer();                  // empties the buffer and the queue (tests, start-up)

// Stand-in of interrupt vector 9: the handler of keyboard make codes.
using KeyboardHandler = void (*)(std::uint8_t makeCode);
KeyboardHandler KeyboardVector();
void SetKeyboardVector(KeyboardHandler handler);
// The handler that does the keyboard's ordinary work (nothing beyond the buffer here).
void BiosKeyboardHandler(std::uint8_t makeCode);

// Back to the power-on keyboard: empty buffer, vector 9 the ordinary handler. Used between tests.
void ResetKeyboard();
