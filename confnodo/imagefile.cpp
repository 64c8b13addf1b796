#include "confnodo/imagefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "confnodo/backupname.h"
#include "platform/console/exitsteps.h"
#include "platform/console/inplacelock.h"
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

using Bytes = std::vector<std::uint8_t>;

// Every byte of an open file; false, with errno in `error`, when a read fails.
bool ReadWhole(int fd, Bytes& bytes, int& error) {
  bytes.clear();
  std::uint8_t buffer[1 << 16];
  for (;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return false;
    }
    if (n == 0) return true;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

// The new image as `write` makes it, in a file in memory: the way the store takes
// needs it whole first. False, with the image's `error`, when it cannot be made.
bool Render(ImageFile& image, const std::function<bool(ImageFile& copy)>& write, Bytes& bytes) {
  ImageFile file;
  file.fd = ::memfd_create("VRKNODE1.IMG", MFD_CLOEXEC);
  file.name = image.name;
  if (file.fd < 0) {
    image.error = errno;
    return false;
  }
  bool made = write(file) && !file.failed;
  image.error = file.error;
  if (made && !ReadWhole(file.fd, bytes, image.error)) made = false;
  ::close(file.fd);
  return made;
}

// The errors of a file system that has no room for a new file.
bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// The image's twin for the rename: a new file beside it with everything of the image
// but its bytes, which are `bytes`, flushed. False when it cannot be made so (the
// directory takes no new file, it cannot be the image's exactly, no room): the store
// then goes in place. A write or a flush that fails for another reason is the
// store's failure (`failed`, with the image's `error`).
bool MakeTwin(ImageFile& image, const Bytes& bytes, NewCopy& twin, bool& failed) {
  int error = 0;
  if (!CreateCopy(image.place, 0, twin, error)) return false;
  if (!MakeSame(twin.fd, image.fd, error)) {
    RemoveCopy(image.place, twin);
    return false;
  }
  if (WriteAll(twin.fd, bytes, error)) {
    if (::fsync(twin.fd) == 0) return twin.flushed = true;
    error = errno;
  }
  failed = !NoRoom(error);
  if (failed) image.error = error;
  RemoveCopy(image.place, twin);
  return false;
}

// The image's links that a store of ours may leave apart: its name, and the names of
// its backups where a store killed between its backup's link and its rename left the
// image there too (NAME~, this store's backup name, a numbered one of any store): a
// rename then leaves the old bytes under the backup's name, as that store meant;
// written in place, the backup would change with the image.
nlink_t OwnLinks(const ImageFile& image, const struct stat& old) {
  nlink_t links = 1;
  if (old.st_nlink <= 1) return links;
  std::vector<std::string> names;
  int error = 0;
  if (!NamesIn(image.place.directory, names, error)) names.clear();
  names.push_back(image.backup);
  names.push_back(DefaultBackup(image));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    if (name.empty() || name == image.place.name) continue;
    if (name != image.backup && name != DefaultBackup(image) && !IsNumberedBackup(name, image.place.name)) continue;
    struct stat there {};
    if (::fstatat(image.place.directory, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(there, old))
      ++links;
  }
  return links;
}

// The backup's final place: its name in the image's directory.
FilePlace BackupPlace(const ImageFile& image) { return FilePlace{image.place.directory, image.backup}; }

// The image as it was under the backup's name, flushed, before the image is touched:
// the open image itself linked under it when `linked` (a store that renames keeps the
// old file), else a new copy of `old`'s bytes with the image's rights or fewer. False,
// with the image's `error`, when it could not be made, written or flushed: the image
// is untouched then, and the sysop is told that the backup failed (a store without
// it may land); a name the backup cannot take (a directory) is found out here.
bool PutBackup(ImageFile& image, const Bytes& old, bool linked) {
  const FilePlace place = BackupPlace(image);
  if (place.name.empty() || place.name.find('/') != std::string::npos || place.name == "." || place.name == ".." ||
      place.name == image.place.name) {
    image.error = EINVAL;
    return false;
  }
  struct stat there {};
  if (StatAt(place, there) && S_ISDIR(there.st_mode)) {
    image.error = EISDIR;
    return false;
  }
  bool placed = false;
  if (linked && LinkInPlace(place, image.fd, placed, image.error)) {
    image.error = 0;
    return true;
  }
  if (placed) return false;  // under its name, but not known to be on the disk
  // Not linked (another file system under the name, links not allowed): a copy.
  struct stat st {};
  NewCopy copy;
  if (::fstat(image.fd, &st) != 0 || !CreateCopy(place, 0, copy, image.error)) {
    if (image.error == 0) image.error = errno;
    return false;
  }
  int ignored = 0;
  const bool made = (MakeSame(copy.fd, image.fd, ignored) || MakeNoFreer(copy.fd, image.fd, st, image.error)) &&
                    WriteAll(copy.fd, old, image.error) && PutInPlace(place, copy, image.error);
  if (!made && !copy.placed) RemoveCopy(place, copy);
  if (copy.fd >= 0) ::close(copy.fd);
  if (made) image.error = 0;
  return made;
}

// The stretches where `next` differs from `now`, each one write: differences closer
// than a few hundred bytes go together (the block's areas, which lie side by side).
struct Stretch {
  std::size_t at = 0, size = 0;
};
std::vector<Stretch> Differences(const Bytes& now, const Bytes& next) {
  constexpr std::size_t Together = 512;
  std::vector<Stretch> stretches;
  for (std::size_t i = 0; i < next.size(); ++i) {
    if (i < now.size() && now[i] == next[i]) continue;
    if (!stretches.empty() && i - (stretches.back().at + stretches.back().size) < Together)
      stretches.back().size = i + 1 - stretches.back().at;
    else
      stretches.push_back(Stretch{i, 1});
  }
  return stretches;
}

bool WriteStretch(int fd, const Bytes& bytes, const Stretch& s, int& error) {
  const std::size_t size = std::min(s.size, bytes.size() > s.at ? bytes.size() - s.at : 0);
  const ssize_t n = ::pwrite(fd, bytes.data() + s.at, size, static_cast<off_t>(s.at));
  if (n == static_cast<ssize_t>(size)) return true;
  error = n < 0 ? errno : 0;
  return false;
}

// The store in place: the readers kept out for the moment of the writes (each
// stretch in one write), then the flush. A write that fails has what was written
// before it written back.
ImageStore WriteInPlace(ImageFile& image, const Bytes& now, const Bytes& next) {
  constexpr int ReadersAtMost = 10;  // seconds a reader's lock may keep the store waiting
  const std::vector<Stretch> stretches = Differences(now, next);
  int lock = -1;
  if (!HoldForWriting(image.fd, ReadersAtMost, lock, image.error)) return ImageStore::Failed;
  std::size_t done = 0;
  while (done < stretches.size() && WriteStretch(image.fd, next, stretches[done], image.error)) ++done;
  bool whole = done == stretches.size();
  // Nothing differs: the store is told by the modification time alone, as a write would.
  if (whole && stretches.empty() && ::futimens(image.fd, nullptr) != 0) {
    image.error = errno;
    whole = false;
  }
  if (whole && next.size() < now.size() && ::ftruncate(image.fd, static_cast<off_t>(next.size())) != 0) {
    image.error = errno;
    whole = false;
  }
  bool undone = true;
  if (!whole) {
    int ignored = 0;
    for (std::size_t i = 0; i <= done && i < stretches.size(); ++i)
      undone = WriteStretch(image.fd, now, stretches[i], ignored) && undone;
    if (next.size() > now.size()) undone = ::ftruncate(image.fd, static_cast<off_t>(now.size())) == 0 && undone;
  }
  LetGoOfWriting(lock, image.fd);
  if (!whole) return undone ? ImageStore::Failed : ImageStore::Torn;
  image.stored = ImageFile::Way::InPlace;
  if (::fdatasync(image.fd) != 0) {
    image.error = errno;
    return ImageStore::NotOnDisk;
  }
  return ImageStore::Stored;
}

}  // namespace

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
    int error = 0;
    if (StillNamed(image, &error)) return ImageOpen::Opened;
    CloseImage(image);
    if (error != 0) {
      // The name as given leads to no file a store could replace (VRKNODE1.IMG/).
      image.error = error;
      return ImageOpen::NotFound;
    }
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

bool StillNamed(const ImageFile& image, int* error) {
  if (error != nullptr) *error = 0;
  struct stat opened {}, named {}, placed {};
  if (::fstat(image.fd, &opened) != 0 || opened.st_nlink == 0) return false;
  // Both the name as given (a link may have been pointed elsewhere) and the file a
  // store replaces must still be the open image.
  if (::stat(image.name, &named) != 0) {
    // A name that leads nowhere lost its file; one that cannot be followed at all
    // (VRKNODE1.IMG/, a directory on the way shut) has a cause of its own.
    if (error != nullptr && errno != ENOENT) *error = errno;
    return false;
  }
  if (!SameFile(named, opened)) return false;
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

std::string DefaultBackup(const ImageFile& image) { return image.place.name + "~"; }

ImageStore StoreImage(ImageFile& image, const std::function<bool(ImageFile& copy)>& write) {
  SignalHoldOff holdOff;
  image.error = 0;
  image.stored = ImageFile::Way::None;
  if (!StillNamed(image, &image.error)) return image.error != 0 ? ImageStore::Failed : ImageStore::Replaced;
  struct stat old {};
  Bytes now, next;
  if (!Render(image, write, next)) return ImageStore::Failed;
  if (::fstat(image.fd, &old) != 0) {
    image.error = errno;
    return ImageStore::Failed;
  }
  if (!ReadWhole(image.fd, now, image.error)) return ImageStore::Failed;
  // A store without a change keeps the backup of the last real one.
  const bool keepsBackup = !image.backup.empty() && now != next;

  NewCopy twin;
  bool failed = false;
  const bool renames = S_ISREG(old.st_mode) && OwnLinks(image, old) == old.st_nlink && MakeTwin(image, next, twin, failed);
  if (failed) return ImageStore::Failed;
  if (keepsBackup && !PutBackup(image, now, renames)) {
    RemoveCopy(image.place, twin);
    return ImageStore::NotMade;
  }
  if (!StillNamed(image, &image.error)) {
    RemoveCopy(image.place, twin);
    return image.error != 0 ? ImageStore::Failed : ImageStore::Replaced;
  }
  if (renames) {
    int error = 0;
    const bool flushed = PutInPlace(image.place, twin, error);
    image.error = error;
    if (flushed || twin.placed) {
      image.stored = ImageFile::Way::Renamed;
      std::swap(image.fd, twin.fd);
      ::close(twin.fd);
      return flushed ? ImageStore::Stored : ImageStore::NotOnDisk;
    }
    RemoveCopy(image.place, twin);
    // The name cannot be renamed over (a file mounted there, a sticky directory): in
    // place, unless the backup is the image itself under a second name.
    if (keepsBackup) return ImageStore::Failed;
    image.error = 0;
  }
  return WriteInPlace(image, now, next);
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
