#pragma once
// A file replaced whole or not at all: a complete new copy is written beside it
// without a name, flushed, linked under a hidden name and renamed over it; then its
// directory is flushed. Whoever opens the name sees the old file or the new one,
// never a mix, and needs no lock; a program that holds the old file open goes on
// reading the old bytes.
//
// The file's place is found by the rule of links.h; its directory is held open, so
// that the copy, the checks and the rename all happen in it even if a name on the way
// is changed.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/console/links.h"

// The new copy being written. It has no name (O_TMPFILE) until it is put in place,
// so that an end of the program, however it comes, leaves nothing behind. Where the
// file system cannot make a file without a name, it has a hidden one beside the
// place's file (".NAME." and six characters), which the program removes when it ends
// before the copy is put in place, and only while that name still leads to its own
// open copy: nothing is ever removed for its name alone, so what a writer killed
// outright leaves there stays (see doc/reliability.md). It is locked (flock) by its
// writer from its making, so that for an image the writers' lock goes with the
// content. At most MostPending named copies at a time (a file and its backup).
constexpr int MostPending = 2;
struct NewCopy {
  int fd = -1;
  std::string name;     // its hidden name in the place's directory while it has one
  bool flushed = false;  // its bytes are on the disk already: PutInPlace need not flush them
  bool placed = false;   // PutInPlace renamed it over the place's name
};

// Creates the new copy beside the place's file, empty, open for reading and writing,
// with `mode` as open gives it (the creation mask or the directory's default ACL):
// for a replacement give 0 and then its rights (MakeSame, MakeNoFreer). False with
// errno in `error` when the directory takes no new file.
bool CreateCopy(const FilePlace& place, mode_t mode, NewCopy& copy, int& error);
// Gives the copy everything of the open file `old` but its bytes: owner and group,
// mode, ACL and every other extended attribute, none of the directory's defaults.
// False, with errno in `error`, where the system does not allow one of them or what
// landed is not exactly the old file's (then the copy is to be given up or made
// MakeNoFreer).
bool MakeSame(int copy, int old, int& error);
// Gives the copy what the system allows of `old`'s owner, group, mode and (with its
// open file `oldFd`, else -1) extended attributes, and never a right that `old` does
// not give: a group the copy cannot have loses the group's rights, an ACL that cannot
// be copied leaves only the owner's, the directory's default ACL is taken away.
// (Without `oldFd` an ACL of the old file is not known: its mask is taken for the
// group's rights.)
bool MakeNoFreer(int copy, int oldFd, const struct stat& old, int& error);
// CreateCopy, then: with `old`, MakeNoFreer without its extended attributes; without,
// the new file gets `mode` as open gives it.
bool CreateBeside(const FilePlace& place, const struct stat* old, mode_t mode, NewCopy& copy, int& error);
// Flushes the copy (unless `flushed`) and puts it in place under the place's name (replacing what is
// there, or with `noReplace` never a name that appeared meanwhile: error EEXIST),
// then flushes the directory. The descriptor stays open (the caller closes it).
// False with errno in `error`: with the copy's `placed` false it is not in place and
// still the caller's (see RemoveCopy); with `placed` true it is in place, but the
// directory's flush failed, so the rename is not known to be on the disk.
bool PutInPlace(const FilePlace& place, NewCopy& copy, int& error, bool noReplace = false);
// Gives the open file `fd` a second name at the place, whole (linked straight to a
// free name; the old file there, if any, replaced by the rename of a link under a
// hidden name), then flushes the directory: the file's bytes are
// then under both names. False with errno in `error` (nothing changed at the place,
// or, with `placed` set, the new name is there but its directory's flush failed).
bool LinkInPlace(const FilePlace& place, int fd, bool& placed, int& error);
// Closes a copy that was not put in place; the hidden name of one that has it is
// removed while it still leads to that copy.
void RemoveCopy(const FilePlace& place, NewCopy& copy);
