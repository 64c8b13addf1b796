#pragma once
#include <cstdint>

// The one key reader of the forms: serves the help key (124) and the dump key (17).
// A hot key's code is not returned, the next key's is; only where the hot key came
// as the second half of an extended key (Alt+5, Alt+W) is its code returned, after
// it acted, as that second half.
std::uint8_t GetKey();
// The codes GetKey serves itself, which never reach its caller.
bool IsHotKey(std::uint8_t code);
