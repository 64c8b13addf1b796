#pragma once
// The node image as CONFNODO holds it: opened, locked against every other program of
// ours that writes it for as long as it is open, read at fixed offsets, and stored
// either by a whole new copy renamed over it or, where that copy could not be the
// image in all but its bytes, in place (see StoreImage and doc/reliability.md).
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
  // A store keeps the image as it was under this name in the image's directory (the
  // place's; DefaultBackup gives NAME~), or none when empty.
  std::string backup;
  enum class Way { None, Renamed, InPlace } stored = Way::None;  // how the last store went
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
// Read opens it for reading alone, without the writers' lock, so that a reader never
// waits for an editor; its reads are kept from a store in place by the readers' lock
// (inplacelock.h: LoadConfig holds it), so it sees one whole configuration.
enum class ImageAccess { ReadWrite, Read };
ImageOpen OpenImage(ImageFile& image, const char* path, ImageAccess access = ImageAccess::ReadWrite);
// Closes it, which gives the lock back; a failure ends the program with the I/O error report.
void CloseImage(ImageFile& image);

// True while the image's name still leads to the file that was opened and that file
// is still linked: false once another program renamed a file over it or removed it.
// False too, with the errno in `error` (0 otherwise), when the name cannot be followed
// at all (VRKNODE1.IMG/ is ENOTDIR): that is no file of another program.
bool StillNamed(const ImageFile& image, int* error = nullptr);

void ReadAt(ImageFile& image, void* buffer, std::uint16_t count, std::int32_t position);
void WriteAt(ImageFile& image, const void* buffer, std::uint16_t count, std::int32_t position);

// Copies every byte of `from` into `to` from its start, for a store that changes a
// few areas of the image: false, with the failure noted in `to`, when a read or a
// write failed.
bool CopyWholeImage(ImageFile& from, ImageFile& to);

enum class ImageStore {
  Stored,
  Replaced,  // the name leads to another file or to none: nothing was written (a name
             // that cannot be followed is Failed, with its errno)
  NotMade,   // the backup could not be made, written or flushed beside the image
             // (errno in the image's `error`, 0 for a short write): the image is as it was
  Failed,    // the new image could not be written or put in place (errno
             // in the image's `error`, 0 for a short transfer): the image is as it was
  NotOnDisk,  // the image may hold the new bytes, but their flush (or its directory's)
              // failed: not known to be on the disk (errno in the image's `error`)
  Torn,       // a write in place failed and what it had written could not be undone:
              // the image may hold part of the new bytes (errno in the image's `error`)
};

// The usual backup of the open image: its name in its directory with "~".
std::string DefaultBackup(const ImageFile& image);

// THE store of every program of ours that writes an image, with the ending signals held
// off. `write` fills the new image (given as an ImageFile, empty, open for reading and
// writing, in memory; false or a `failed` transfer abandons the store). Then, only
// while the image's name still leads to the open image, one of two ways:
// - Renamed, where a new file can be the image in all but its bytes: the image has
//   one link, the directory takes a new file and has room for it, and the new file can
//   be given the image's owner, group, mode, ACL and other extended attributes exactly
//   (checked). It is made without a name, written, flushed, linked under a hidden name
//   and renamed over the image, the directory flushed. Afterwards `image` is the new
//   file, locked.
// - InPlace otherwise (the image's other names and its identity stay): the bytes that
//   differ are written into the image, each stretch of them in one write, while the
//   readers' lock is held exclusive, then flushed. A write that fails is undone.
//   Where no byte differs, only the modification time tells of the store.
// With the image's `backup`, and only when a store changes something, the image as it
// was is first put under the backup's name in the same directory and flushed, before
// the image is touched: the image itself given that second name when the store then
// renames, else a new copy with the image's rights (never more). Whatever fails or ends
// the program afterwards, the old bytes stay under the image's name or the backup's.
// A failure before the image is touched leaves it exactly as it was.
ImageStore StoreImage(ImageFile& image, const std::function<bool(ImageFile& copy)>& write);
// The whole content of a new image: written through StoreImage over the image at
// `path` (opened and locked here; Locked when another session holds it), or, where
// there is none, made there (never over a file that appears meanwhile). A path that
// leads to no regular file (a pipe, a device) is written straight through.
enum class ImageWrite { Written, Locked, Failed };
ImageWrite WriteWholeImage(const char* path, std::span<const std::uint8_t> bytes, int& error);
