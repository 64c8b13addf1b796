#pragma once
// The upload file is replaced whole or not at all: it is written under a temporary
// name in the same directory, flushed to disk, and only then renamed over the old
// one. Until then an older file of that name stays exactly as it was, and at every
// end of the program before that (the I/O error report, an ending signal) the
// temporary file is removed.
#include <sys/stat.h>

#include <string>

// Creates the temporary file that is to replace `name` and returns its descriptor.
// Through a symbolic link, the file the link leads to is the one replaced, but only
// a link of the caller's or root's (see links.h): another user's is refused with the
// I/O error report. An existing file that is not a regular file, or that is `image` under
// another name, is refused the same way, as is a failure to create the file or to
// give it its rights. Those come from the open image `imageFd` (uploadrights.h),
// never from the file replaced, and are set before a byte is written.
int OpenReplacement(const std::string& name, int imageFd, const struct stat& image);

// Flushes and closes `fd` and puts it in place of the name given to OpenReplacement;
// a failure ends with the I/O error report. An ending signal that came meanwhile ends
// the program first, with nothing replaced.
void CommitReplacement(int fd);
