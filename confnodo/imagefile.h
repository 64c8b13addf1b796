#pragma once
// The node image as CONFNODO holds it: opened in place, locked against every other
// session of ours for as long as it is open, and read and written at fixed offsets.
#include <cstdint>

// The open image. Block transfers record a failure in `failed` and its errno in
// `error` (0 for a short transfer); positioning failures end the program with the
// I/O error report.
struct ImageFile {
  int fd = -1;
  const char* name = "VRKNODE1.IMG";
  bool failed = false;
  int error = 0;
};

enum class ImageOpen {
  Opened,
  NotFound,  // missing, or not open for reading and writing (read-only, a directory, ...);
             // the open's errno in the image's `error`
  Locked,    // another session holds the image
};

// Opens an existing image for reading and writing and takes its lock: an exclusive
// lock on the open file (flock), never waited for, that every program of ours that
// writes the image takes and that ends with the process however it ends. Never
// creates nor truncates. A lock that fails for another reason than being held ends
// the program with the I/O error report.
// Read only takes the same lock, for showing an image that may not be writable.
enum class ImageAccess { ReadWrite, Read };
ImageOpen OpenImage(ImageFile& image, const char* path, ImageAccess access = ImageAccess::ReadWrite);
// Takes the same lock on an image file opened otherwise (by a program that writes a
// new image in its place); false when another session holds it.
bool LockImage(ImageFile& image);
// Closes it, which gives the lock back; a failure ends the program with the I/O error report.
void CloseImage(ImageFile& image);

// True while the image's name still leads to the file that was opened and that file
// is still linked: false once another program renamed a file over it or removed it.
bool StillNamed(const ImageFile& image);

void ReadAt(ImageFile& image, void* buffer, std::uint16_t count, std::int32_t position);
void WriteAt(ImageFile& image, const void* buffer, std::uint16_t count, std::int32_t position);
