#pragma once
#include <string>
#include <string_view>

// Writes the screen's characters to the first free Schermo.NNN file and tells where.
// A dump that cannot be made is told in a box naming the file and the reason; then
// the caller goes on where it was.
void DumpScreen();

// For a harness that makes a great many dumps (a fuzz target): the name of each dump,
// found as always, and its contents go to the sink instead of into a new file.
// nullptr (the start): files.
using DumpSink = void (*)(const std::string& name, std::string_view contents);
void SetDumpSink(DumpSink sink);
