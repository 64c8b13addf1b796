// Prints CONFNODO's setting names, one a line, in the order of the dialogs: the names
// the shell's completion offers after --set and --get, taken from the one table.
#include <cstdio>

#include "confnodo/settings.h"

int main() {
  for (const Setting& s : Settings()) std::printf("%s\n", s.name.c_str());
  return std::ferror(stdout) != 0 || std::fflush(stdout) != 0 ? 1 : 0;
}
