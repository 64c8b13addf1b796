#include "prepcar/upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/console/exitsteps.h"
#include "prepcar/encoder.h"

namespace {

// 8192 groups a block: 56 KiB read, 64 KiB written, both whole pages, so that no page
// of the upload file is written twice. Memory stays the same whatever the image's size.
constexpr std::size_t GroupsPerBlock = 8192;
// The upload file is flushed to disk before it replaces the old one. Its writing-back
// is started every 8 MiB as it is written, so that the disk works while the image is
// encoded and the final flush finds little left to do.
constexpr off_t FlushEvery = 8 << 20;

// Reads up to `count` bytes; fewer only at the end of the file, and what was not read
// is then left zero. Returns the errno of a failed read, 0 otherwise: a failed read is
// no end of the image.
int ReadBlock(int fd, std::uint8_t* buffer, std::size_t count) {
  while (count > 0) {
    ssize_t n = ::read(fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    buffer += n;
    count -= static_cast<std::size_t>(n);
  }
  std::memset(buffer, 0, count);
  return 0;
}

bool WriteBlock(int fd, const std::uint8_t* buffer, std::size_t count, UploadStatus& status) {
  while (count > 0) {
    ssize_t n = ::write(fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      status.writeFailed = true;
      status.error = n < 0 ? errno : 0;
      return false;
    }
    buffer += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

UploadStatus WriteDataGroups(int in, int out, std::int32_t groups) {
  static std::uint8_t source[GroupsPerBlock * GroupSource];
  static std::uint8_t encoded[GroupsPerBlock * GroupEncoded];
  UploadStatus status;
  std::int64_t left = groups;
  off_t written = 0, flushed = 0;
  while (left > 0) {
    std::size_t block = left < static_cast<std::int64_t>(GroupsPerBlock) ? static_cast<std::size_t>(left)
                                                                          : GroupsPerBlock;
    std::size_t bytes = block * GroupSource;
    if (int error = ReadBlock(in, source, bytes); error != 0) {
      status.readFailed = true;
      status.error = error;
      return status;
    }
    status.sum = EncodeDataGroups(source, block, encoded, status.sum);
    if (!WriteBlock(out, encoded, block * GroupEncoded, status)) return status;
    written += static_cast<off_t>(block * GroupEncoded);
    if (written - flushed >= FlushEvery) {
      ::sync_file_range(out, flushed, written - flushed, SYNC_FILE_RANGE_WRITE);  // only a start: no wait, no error
      flushed = written;
    }
    left -= static_cast<std::int64_t>(block);
    EndOnPendingSignal();
  }
  return status;
}

UploadStatus WriteTrailer(int out, std::uint32_t sum) {
  UploadStatus status;
  status.sum = sum;
  std::uint8_t trailer[TrailerSize];
  EncodeTrailer(sum, trailer);
  WriteBlock(out, trailer, sizeof trailer, status);
  return status;
}
