#pragma once
// The node image as CONFNODO holds it: opened, locked against every other program of
// ours that writes it for as long as it is open, read at fixed offsets, and replaced
// whole by a new copy when it is stored (never written in place, so that a reader
// needs no lock and never sees half a store).
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/console/replacefile.h"

// The open image. Block transfers record a failure in `failed` and its errno in
// `error` (0 for a short transfer); positioning failures end the program with the
// I/O error report.
struct ImageFile {
  int fd = -1;
  const char* name = "VRKNODE1.IMG";
  bool failed = false;
  int error = 0;
  FilePlace place;  // where the image's name leads, for writers: the file a store replaces
  bool backup = false;  // a store keeps the image as it was beside it, as NAME~
};

enum class ImageOpen {
  Opened,
  NotFound,  // missing, or not open for reading and writing (read-only, a directory, ...);
             // the open's errno in the image's `error`
  Locked,    // another session holds the image
};

// ReadWrite opens an existing image for a program that is to store into it, and takes
// its lock: an exclusive lock on the open file (flock), never waited for, that every
// program of ours that writes the image takes and that ends with the process however
// it ends. The name is followed as links.h tells, for Read as well (another user's
// link is not: NotFound, error ForeignLink). A lock taken
// on a file that a store of another session renamed away meanwhile is let go and the
// name opened again. Never creates nor truncates. A lock that fails for another
// reason than being held ends the program with the I/O error report.
// Read opens it for reading alone, without the lock: stores never change an open
// image, so a reader sees one whole configuration and never waits for an editor.
enum class ImageAccess { ReadWrite, Read };
ImageOpen OpenImage(ImageFile& image, const char* path, ImageAccess access = ImageAccess::ReadWrite);
// Closes it, which gives the lock back; a failure ends the program with the I/O error report.
void CloseImage(ImageFile& image);

// True while the image's name still leads to the file that was opened and that file
// is still linked: false once another program renamed a file over it or removed it.
bool StillNamed(const ImageFile& image);

void ReadAt(ImageFile& image, void* buffer, std::uint16_t count, std::int32_t position);
void WriteAt(ImageFile& image, const void* buffer, std::uint16_t count, std::int32_t position);

// Copies every byte of `from` into `to` from its start, for a store that changes a
// few areas of the image: false, with the failure noted in `to`, when a read or a
// write failed.
bool CopyWholeImage(ImageFile& from, ImageFile& to);

enum class ImageStore {
  Stored,
  Replaced,  // the name no longer leads to the open image: nothing was written
  NotMade,   // the new image could not be made beside the old one (the directory does
             // not allow it: errno in the image's `error`): the image is as it was
  Failed,    // the new image could not be written or put in place (errno in the image's
             // `error`, 0 for a short transfer): the image is as it was
  StoredWithoutBackup,  // the new image is in place, but its backup could not be put
                        // in place (errno in the image's `error`)
};

// The name of the image's backup, for the reports: its own name with "~"; for an
// image named through a symbolic link, the full name of the file it leads to with "~".
std::string BackupName(const char* image);

// THE store of every program of ours that writes an image, whole or not at all: a new
// image is made beside the open one (hidden, ".NAME.XXXXXX", with the image's mode and,
// where the system allows, its owner), `write` fills it (it is given as an ImageFile,
// empty, open for reading and writing; false or a `failed` transfer abandons it), it
// is flushed, and, only while the image's name still leads to the open image, it is
// renamed over that name and the directory flushed. With the image's `backup`, the
// image as it was is copied whole into a second new file beside it, flushed, before
// the image is replaced, and renamed over NAME~ after it: a backup is kept only when
// a store was made, and it too is the old one or the new one, never a mix (a failure
// before the store abandons both, the image as it was). The ending signals are held off
// meanwhile. Afterwards `image` is the new file, locked. A failure removes the new
// file; the image stays exactly as it was. A second hard link of the image keeps the
// old bytes, as does a program that had the old image open.
ImageStore StoreImage(ImageFile& image, const std::function<bool(ImageFile& copy)>& write);
// The whole content of a new image: written through StoreImage over the image at
// `path` (opened and locked here; Locked when another session holds it), or, where
// there is none, made there (never over a file that appears meanwhile). A path that
// leads to no regular file (a pipe, a device) is written straight through.
enum class ImageWrite { Written, Locked, Failed };
ImageWrite WriteWholeImage(const char* path, std::span<const std::uint8_t> bytes, int& error);
