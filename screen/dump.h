#pragma once
// Writes the screen's characters to the first free Schermo.NNN file and tells where.
void DumpScreen();
