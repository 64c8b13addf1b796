#pragma once
// Writes the screen's characters to the first free Schermo.NNN file and tells where.
// A dump that cannot be made is told in a box naming the file and the reason; then
// the caller goes on where it was.
void DumpScreen();
