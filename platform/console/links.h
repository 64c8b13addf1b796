#pragma once
// Where a name leads, by the rule that every program of ours follows for links, to
// read a file as much as to write one: a symbolic link is followed only when its
// owner is the caller or root. Another user's link could lead a write to a file of
// the caller's, or a read to a file only the caller may read, into a copy others may
// read; the kernel's own rule guards sticky directories alone, and a directory of
// another user's on the way is theirs to change as well. Every link on the way
// counts, not only the last name's.
#include <sys/stat.h>

#include <string>

// The errno-like value of a link refused by the rule above (errorreason.h tells it).
constexpr int ForeignLink = -1;

// Where a file is (or is to be): its directory, held open, and its own name there,
// which is no symbolic link when it exists.
struct FilePlace {
  int directory = -1;
  std::string name;
};

// Follows `path` (and every link on the way, at most 40) to its place. False, with
// the errno or ForeignLink in `error`, when a directory on the way cannot be reached.
// A missing last name is no failure: the place is where the file would be made.
// A name that ends with a slash is a directory's, as the kernel takes it: ENOTDIR
// when it is a file's, ENOENT when there is nothing.
bool FindPlace(const std::string& path, FilePlace& place, int& error);
void ClosePlace(FilePlace& place);
// Opens the file at `path` with `flags`, its links followed by the rule above. -1,
// with the errno or ForeignLink in `error`, when it cannot be opened. A last link
// of /proc the rule lets be followed (/dev/stdin, /dev/fd/N of a shell's <(...))
// is followed by the kernel: it leads to an open file, not to a name.
int OpenFollowingTheRule(const std::string& path, int flags, int& error);
// The file now at the place, not following a link; false when there is none.
bool StatAt(const FilePlace& place, struct stat& st);
