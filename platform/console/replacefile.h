#pragma once
// A file replaced whole or not at all: a complete new copy is written beside it under
// a hidden name, flushed, and renamed over it; then its directory is flushed. Whoever
// opens the name sees the old file or the new one, never a mix, and needs no lock; a
// program that holds the old file open goes on reading the old bytes.
//
// The file's place is found by the rule of links.h; its directory is held open, so
// that the copy, the checks and the rename all happen in it even if a name on the way
// is changed.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/console/links.h"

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
