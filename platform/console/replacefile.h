#pragma once
// A file replaced whole or not at all: a complete new copy is written beside it under
// a hidden name, flushed, and renamed over it; then its directory is flushed. Whoever
// opens the name sees the old file or the new one, never a mix, and needs no lock; a
// program that holds the old file open goes on reading the old bytes.
//
// Names are followed as the kernel's protected-links rule allows: in a directory that
// everybody may write and whose sticky bit is set, a symbolic link is followed only
// when its owner is the caller or the directory's owner, since any other user could
// have planted it there. Once found, the directory is held open, so that the copy,
// the checks and the rename all happen in it even if a name on the way is changed.
#include <sys/stat.h>
#include <sys/types.h>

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

// The new copy being written. At most MostPending at a time (a file and its backup):
// an ending of the program before one is put in place (an I/O error report, an
// ending signal) removes it. It is locked (flock) by its writer for as long as it is
// open; one that a writer killed outright left behind (nobody holds it, older than
// two seconds) is removed by the next writer that makes a copy beside the same file.
constexpr int MostPending = 2;
struct NewCopy {
  int fd = -1;
  std::string name;  // in the place's directory
};

// Creates the new copy beside the place's file, empty, open for reading and writing.
// It gets `old`'s owner where the system allows and `old`'s permissions (or `mode`
// less the creation mask, as open gives, when there is no old file), and is never readable or writable by anyone the final
// file would not allow: with another group than the old file's, the group loses its
// rights. False with errno in `error`.
bool CreateBeside(const FilePlace& place, const struct stat* old, mode_t mode, NewCopy& copy, int& error);
// Removes the copies beside the place's file that killed writers left behind, as
// CreateBeside does first: for a file whose own copy is not made this time (a backup).
void RemoveStaleCopies(const FilePlace& place);
// Flushes the copy (unless its descriptor was closed already, -1) and renames it over
// the place's name, then flushes the directory. The descriptor stays open (the caller
// closes it). With `noReplace` a name that
// appeared meanwhile is not replaced (error EEXIST). False with errno in `error`; the
// copy is then still there (see RemoveCopy).
bool PutInPlace(const FilePlace& place, NewCopy& copy, int& error, bool noReplace = false);
// Closes and removes a copy that was not put in place.
void RemoveCopy(const FilePlace& place, NewCopy& copy);
