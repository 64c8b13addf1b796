#pragma once
#include <string_view>

// The boxed message with beep: waits for one command (anyKey false, LastCommand set)
// or for any key (true). The screen comes back exactly as it was.
void MessageBox(std::string_view text, bool anyKey);
