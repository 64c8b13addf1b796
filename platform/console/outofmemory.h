#pragma once
// Memory that runs out ends the program like every other fatal condition: the exit
// steps run (the terminal is given back), one line on standard error says so, and
// the status is OutOfMemoryStatus. Covers every allocation through new (list nodes,
// saved screens, texts, the containers of the platform); nothing of ours calls
// malloc itself, and the libraries that do (ncurses) report a failure instead.
constexpr int OutOfMemoryStatus = 71;

// The line's reason, after the program's name.
constexpr const char* OutOfMemoryText = "memoria esaurita";

// Installs the handler, with a little memory held back for the exit steps. Early in main.
void EndOnOutOfMemory();
