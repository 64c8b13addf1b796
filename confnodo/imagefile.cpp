#include "confnodo/imagefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "platform/console/exitsteps.h"
#include "platform/console/ioerror.h"

namespace {

void Seek(ImageFile& image, std::int32_t position) {
  if (::lseek(image.fd, position, SEEK_SET) == static_cast<off_t>(-1)) IoErrorExit(image.name, errno);
}

// Moves exactly count bytes with read or write; a failed or short transfer is noted
// in the image's status flag, with its errno.
template <typename Transfer, typename Byte>
void TransferAt(ImageFile& image, Byte* buffer, std::uint16_t count, std::int32_t position, Transfer transfer) {
  Seek(image, position);
  std::size_t left = count;
  while (left > 0) {
    ssize_t n = transfer(image.fd, buffer, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      image.failed = true;
      image.error = n < 0 ? errno : 0;
      return;
    }
    buffer += n;
    left -= static_cast<std::size_t>(n);
  }
}


// The lock belongs to the open file, not to the process: a second open of the same
// image, even in this process, is refused as well.
bool LockImage(ImageFile& image) {
  for (;;) {
    if (::flock(image.fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    IoErrorExit(image.name, errno);
  }
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, int& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A new image where there was none, never over one that appeared meanwhile (EEXIST).
bool CreateImage(const char* path, std::span<const std::uint8_t> bytes, int& error) {
  FilePlace place;
  NewCopy copy;
  bool made = FindPlace(path, place, error) && CreateBeside(place, nullptr, 0644, copy, error);
  if (made) {
    SignalHoldOff holdOff;
    made = WriteAll(copy.fd, bytes, error) && PutInPlace(place, copy, error, true);
    if (!made) RemoveCopy(place, copy);
    if (made && ::close(copy.fd) != 0) made = false, error = errno;
  }
  ClosePlace(place);
  return made;
}

// Whether two open files hold the same bytes; false too when one cannot be read.
bool SameContent(int a, int b) {
  static char left[1 << 16], right[1 << 16];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(a, left, sizeof left, at);
    ssize_t m = n < 0 ? -1 : ::pread(b, right, static_cast<std::size_t>(n) + 1, at);
    if (n < 0 || m != n || std::memcmp(left, right, static_cast<std::size_t>(n)) != 0) return false;
    if (n == 0) return true;
    at += n;
  }
}

// The image as it was, whole, in a new file beside its backup's name, flushed: the
// backup made before the store, put in place after it. None is made when the new
// image holds the same bytes (a store without a change keeps the backup of the last
// real one). False, with the image's `error`, when it could not be made (NotMade) or
// written (Failed) in `why`.
bool WriteBackup(ImageFile& image, int newImage, const struct stat& old, const FilePlace& place, NewCopy& backup,
                 ImageStore& why) {
  if (SameContent(image.fd, newImage)) return true;
  struct stat there {};
  why = ImageStore::NotMade;
  if (StatAt(place, there) && S_ISDIR(there.st_mode)) {
    image.error = EISDIR;  // a rename could not replace it: found out now, before the store
    return false;
  }
  if (!CreateBeside(place, &old, 0, backup, image.error)) return false;
  why = ImageStore::Failed;
  ImageFile file;
  file.fd = backup.fd;
  file.name = image.name;
  if (!CopyWholeImage(image, file)) {
    image.error = file.error;
    return false;
  }
  if (::fsync(backup.fd) != 0) {
    image.error = errno;
    return false;
  }
  return true;
}

}  // namespace

std::string BackupName(const char* image) {
  // The backup is made beside the file a link leads to, with that file's name.
  struct stat st {};
  if (::lstat(image, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(image, nullptr)) {
      std::string name = std::string(real) + "~";
      std::free(real);
      return name;
    }
  }
  return std::string(image) + "~";
}

ImageOpen OpenImage(ImageFile& image, const char* path, ImageAccess access) {
  image = ImageFile{};
  image.name = path;
  if (access == ImageAccess::Read) {
    // Without O_NONBLOCK, the open of a pipe would wait for a writer. The links are
    // followed by the writers' rule: another user's could show a file only the caller
    // may read.
    image.fd = OpenFollowingTheRule(path, O_RDONLY | O_NONBLOCK, image.error);
    return image.fd < 0 ? ImageOpen::NotFound : ImageOpen::Opened;
  }
  // A store of another session may rename its new image over the name between the
  // open and the lock: the lock then holds a file nobody will read again.
  constexpr int Tries = 20;
  for (int attempt = 0; attempt < Tries; ++attempt) {
    if (!FindPlace(path, image.place, image.error)) return ImageOpen::NotFound;
    // In place only: never created, never truncated.
    image.fd = ::openat(image.place.directory, image.place.name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (image.fd < 0) {
      image.error = errno;
      ClosePlace(image.place);
      return ImageOpen::NotFound;
    }
    if (!LockImage(image)) {
      CloseImage(image);
      return ImageOpen::Locked;
    }
    struct stat opened {}, named {};
    if (::fstat(image.fd, &opened) == 0 && StatAt(image.place, named) && SameFile(opened, named))
      return ImageOpen::Opened;
    CloseImage(image);
    image.name = path;
  }
  return ImageOpen::Locked;  // replaced again and again: another session is storing
}

void CloseImage(ImageFile& image) {
  ClosePlace(image.place);
  if (image.fd < 0) return;
  int fd = image.fd;
  image.fd = -1;
  if (::close(fd) != 0) IoErrorExit(image.name, errno);
}

bool StillNamed(const ImageFile& image) {
  struct stat opened {}, named {}, placed {};
  if (::fstat(image.fd, &opened) != 0 || opened.st_nlink == 0) return false;
  // Both the name as given (a link may have been pointed elsewhere) and the file a
  // store replaces must still be the open image.
  if (::stat(image.name, &named) != 0 || !SameFile(named, opened)) return false;
  return image.place.directory < 0 || (StatAt(image.place, placed) && SameFile(placed, opened));
}

void ReadAt(ImageFile& image, void* buffer, std::uint16_t count, std::int32_t position) {
  TransferAt(image, static_cast<char*>(buffer), count, position, ::read);
}

void WriteAt(ImageFile& image, const void* buffer, std::uint16_t count, std::int32_t position) {
  TransferAt(image, static_cast<const char*>(buffer), count, position, ::write);
}

bool CopyWholeImage(ImageFile& from, ImageFile& to) {
  static char buffer[1 << 16];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(from.fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      to.failed = true;
      to.error = errno;
      return false;
    }
    if (n == 0) return true;
    if (!WriteAll(to.fd, std::span(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(n)), to.error)) {
      to.failed = true;
      return false;
    }
    at += n;
  }
}

ImageStore StoreImage(ImageFile& image, const std::function<bool(ImageFile& copy)>& write) {
  SignalHoldOff holdOff;
  image.error = 0;
  if (!StillNamed(image)) return ImageStore::Replaced;
  struct stat old {};
  NewCopy copy;
  if (::fstat(image.fd, &old) != 0 || !CreateBeside(image.place, &old, 0, copy, image.error)) {
    if (image.error == 0) image.error = errno;
    return ImageStore::NotMade;
  }
  // The copy is locked from its making (replacefile.h): the lock goes with the content,
  // so that no other writer can take the new image between the rename and our end.
  ImageFile file;
  file.fd = copy.fd;
  file.name = image.name;
  const bool written = write(file) && !file.failed;
  const FilePlace backupPlace{image.place.directory, image.place.name + "~"};  // the same directory
  NewCopy backup;
  // One left by a store with a backup that was killed goes too, whether or not this one keeps one.
  if (!image.backup) RemoveStaleCopies(backupPlace);
  ImageStore result = ImageStore::Failed;
  if (!written) {
    image.error = file.error;
  } else if (!image.backup || WriteBackup(image, copy.fd, old, backupPlace, backup, result)) {
    if (!StillNamed(image)) result = ImageStore::Replaced;
    else if (PutInPlace(image.place, copy, image.error)) result = ImageStore::Stored;
    else result = ImageStore::Failed;
  }
  if (result != ImageStore::Stored) {
    RemoveCopy(image.place, copy);
    RemoveCopy(backupPlace, backup);
    return result;
  }
  if (backup.fd >= 0 && !PutInPlace(backupPlace, backup, image.error)) {
    RemoveCopy(backupPlace, backup);
    result = ImageStore::StoredWithoutBackup;
  }
  if (backup.fd >= 0) ::close(backup.fd);
  int old_fd = image.fd;
  image.fd = copy.fd;
  ::close(old_fd);
  return result;
}

ImageWrite WriteWholeImage(const char* path, std::span<const std::uint8_t> bytes, int& error) {
  constexpr int Tries = 20;
  for (int attempt = 0; attempt < Tries; ++attempt) {
    ImageFile image;
    error = 0;
    switch (OpenImage(image, path)) {
      case ImageOpen::Locked:
        return ImageWrite::Locked;
      case ImageOpen::NotFound:
        if (image.error != ENOENT) {
          error = image.error;
          return ImageWrite::Failed;
        }
        if (CreateImage(path, bytes, error)) return ImageWrite::Written;
        if (error != EEXIST) return ImageWrite::Failed;
        continue;  // made meanwhile by someone else: replace it as it stands
      case ImageOpen::Opened:
        break;
    }
    struct stat st {};
    ImageStore stored = ImageStore::Failed;
    if (::fstat(image.fd, &st) == 0 && !S_ISREG(st.st_mode)) {
      // A pipe or a device has no bytes to keep whole: written straight through.
      if (WriteAll(image.fd, bytes, image.error)) stored = ImageStore::Stored;
    } else {
      stored = StoreImage(image, [&](ImageFile& copy) { return WriteAll(copy.fd, bytes, copy.error); });
    }
    error = image.error;
    CloseImage(image);
    if (stored == ImageStore::Stored) return ImageWrite::Written;
    if (stored != ImageStore::Replaced) return ImageWrite::Failed;
  }
  error = EBUSY;
  return ImageWrite::Failed;
}
