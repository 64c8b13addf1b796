#include "confnodo/imagefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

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

}  // namespace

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

ImageOpen OpenImage(ImageFile& image, const char* path, ImageAccess access) {
  image = ImageFile{};
  image.name = path;
  // In place only: never created, never truncated.
  // Read only without O_NONBLOCK, the open of a pipe would wait for a writer.
  image.fd = ::open(path, (access == ImageAccess::Read ? O_RDONLY | O_NONBLOCK : O_RDWR) | O_CLOEXEC);
  if (image.fd < 0) {
    image.error = errno;
    return ImageOpen::NotFound;
  }
  if (!LockImage(image)) {
    ::close(image.fd);
    image.fd = -1;
    return ImageOpen::Locked;
  }
  return ImageOpen::Opened;
}

void CloseImage(ImageFile& image) {
  if (image.fd < 0) return;
  int fd = image.fd;
  image.fd = -1;
  if (::close(fd) != 0) IoErrorExit(image.name, errno);
}

bool StillNamed(const ImageFile& image) {
  struct stat opened {}, named {};
  if (::fstat(image.fd, &opened) != 0 || opened.st_nlink == 0) return false;
  if (::stat(image.name, &named) != 0) return false;
  return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

void ReadAt(ImageFile& image, void* buffer, std::uint16_t count, std::int32_t position) {
  TransferAt(image, static_cast<char*>(buffer), count, position, ::read);
}

void WriteAt(ImageFile& image, const void* buffer, std::uint16_t count, std::int32_t position) {
  TransferAt(image, static_cast<const char*>(buffer), count, position, ::write);
}
