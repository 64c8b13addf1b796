#pragma once
// Who may read and write a new upload file. It holds the whole image (its password key
// too) and is what the node is sent, so nobody may read or change it who could not read
// or change the image:
//   - it is the caller's, as it was made: never an older upload file's owner;
//   - its group is the image's where the caller may give it that (root, or a member of
//     the group); otherwise the group it got has no rights;
//   - its owner reads and writes it; the group's and the others' rights are the
//     image's, read and write at most (never execute), less the creation mask, and
//     less what an older upload file of the caller's own did not allow (never more
//     for an older file of someone else's, whatever it allowed);
//   - an ACL entry of the image (a named user or group, its mask) is carried over
//     with no more than it gives on the image; nothing else is, neither an older
//     file's entries nor the directory's default ACL, which the new file got as it
//     was made and which is replaced whole.
// Where the file system has no ACLs, the mode alone says it, the named entries gone.
#include <sys/stat.h>

// Sets the rights of the new upload file `upload` from the open image `image` (whose
// status is `imageStatus`); `older` is the upload file it replaces, or null. False,
// with errno in `error`, when they could not be set.
bool GiveUploadRights(int upload, int image, const struct stat& imageStatus, const struct stat* older, int& error);
