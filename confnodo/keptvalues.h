#pragma once
// What the sysop typed in the editor and could not store, kept in a file of its own
// that `confnodo --apply` takes: nothing typed is lost to a failed store.
#include <ctime>
#include <string>
#include <string_view>

#include "platform/console/replacefile.h"

struct KeptValues {
  bool kept = false;
  std::string path;  // as the sysop is told it: the name alone in the current directory,
                     // else the directory's full name before it
  int error = 0;     // why not, when no place took the file (errno, 0 for a short write)
};

// The file's own name for an image file named `image` at `when` (local time), before
// the number that keeps it from another: VRKNODE1.IMG.da-applicare-20270105-013000.
std::string KeptValuesName(std::string_view image, std::time_t when);

// Writes `values` (the lines of --show, code page 437, written as UTF-8 as --show writes
// them) under a comment that names `image` (the image as given) into a new file beside
// the image (in `place`'s directory) or, where that directory takes no file, in the
// home directory. The file is the caller's alone (mode 0600 whatever the creation mask
// or a default ACL), made where no file was (never over one, never through a link: a
// name taken gets -2, -3, ...), and flushed.
KeptValues KeepValues(const FilePlace& place, std::string_view image, std::string_view values, std::time_t when);
