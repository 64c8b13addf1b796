#pragma once
// Console text of the programs: the system's texts are code page 437. Written as
// UTF-8 when the terminal takes it (see charset.h), as raw code page 437 bytes otherwise.
// A failed write ends the program through the I/O error report; an ending signal
// that interrupts a write that waits ends it through its exit steps.
#include <string_view>

// Writes the text and a line end to standard output.
void ConsoleWriteLine(std::string_view cp437);
void ConsoleWrite(std::string_view cp437);
// Writes the text and a line end to standard error: a message that says why a run failed.
void ConsoleWriteErrorLine(std::string_view cp437);
