#pragma once
// The configuration dialogs: identity, port grid with its checks, transparent calls,
// and the final question.
#include <functional>

// True only when the sysop confirms with F2. `store` is called at each F2 while the
// forms are still on the screen: true when the dialogs are done (the store landed, or
// the program is to end anyway), false when it failed and the sysop is back at the
// final question, everything typed still there, to try again with F2 or leave with F8.
bool EditConfig(const std::function<bool()>& store);
// Without a store of its own: F2 ends the dialogs at once.
bool EditConfig();
// What the sysop has typed so far into the form on the screen, the field being edited
// too, goes into the edit texts as leaving the form would take it (without its checks):
// for what is kept when the program is ended in the middle of the dialogs.
void TakeTypedValues();
