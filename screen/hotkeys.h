#pragma once
#include <cstdint>

// The one key reader of the forms: serves the help key (124) and the dump key (17).
std::uint8_t GetKey();
// The codes GetKey serves itself, which never reach its caller.
bool IsHotKey(std::uint8_t code);
