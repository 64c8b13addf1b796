#pragma once
// Where a name leads, by the rule that every program of ours follows for links:
// in a directory that everybody may write and whose sticky bit is set, a symbolic
// link is followed only when its owner is the caller or the directory's owner, since
// any other user could have planted it there. Every link on the way counts, not only
// the last name's.
#include <sys/stat.h>

#include <string>

// The errno-like value of a link refused by the rule above.
constexpr int ForeignLink = -1;
// The reason the I/O error report gives for it.
extern const char* const ForeignLinkReason;

// Where a file is (or is to be): its directory, held open, and its own name there,
// which is no symbolic link when it exists.
struct FilePlace {
  int directory = -1;
  std::string name;
};

// Follows `path` (and every link on the way, at most 40) to its place. False, with
// the errno or ForeignLink in `error`, when a directory on the way cannot be reached.
// A missing last name is no failure: the place is where the file would be made.
bool FindPlace(const std::string& path, FilePlace& place, int& error);
void ClosePlace(FilePlace& place);
// Opens the file at `path` with `flags`, its links followed by the rule above (a file
// read is no way in either: another user's link could lead to a file only the caller
// may read). -1, with the errno or ForeignLink in `error`, when it cannot be opened.
int OpenFollowingTheRule(const std::string& path, int flags, int& error);
// The file now at the place, not following a link; false when there is none.
bool StatAt(const FilePlace& place, struct stat& st);
