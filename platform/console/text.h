#pragma once
// Console text of the programs: the system's texts are code page 437. Written as
// UTF-8 when the terminal takes it (see charset.h), as raw code page 437 bytes otherwise.
// A failed write ends the program through the I/O error report.
#include <string_view>

// Writes the text and a line end to standard output.
void ConsoleWriteLine(std::string_view cp437);
void ConsoleWrite(std::string_view cp437);
