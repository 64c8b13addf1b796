// PREPCAR's upload file for any image contents: the image goes in through a file,
// the upload file comes out through another, as the program streams them.
//  - the file is 8 N + 9 bytes (9 when N < 1), N = (S - 256) div 7 + 1;
//  - decoded back it gives the first 7 N bytes of the image and, in the final group,
//    their 32-bit sum followed by three zero bytes;
//  - every byte has bit 5 set except the final group's flag byte (bit 5 clear,
//    bit 6 set) and the closing carriage return.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "prepcar/encoder.h"
#include "prepcar/upload.h"

namespace {

[[noreturn]] void Fail(const char* what, std::size_t at) {
  std::fprintf(stderr, "upload file: %s (byte %zu)\n", what, at);
  std::abort();
}

int MemoryFile(const char* name) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) Fail("no memory file", 0);
  return fd;
}

// The flag bit of source byte i of a group; 0x20 is never one.
constexpr std::uint8_t Flag[7] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40, 0x80};

void Decode(const std::uint8_t* group, std::uint8_t* source) {
  for (int i = 0; i < 7; ++i)
    source[i] = (group[7] & Flag[i]) ? static_cast<std::uint8_t>(group[i] & ~0x20) : group[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int in = MemoryFile("image");
  static int out = MemoryFile("upload");
  if (ftruncate(in, 0) != 0 || ftruncate(out, 0) != 0) Fail("cannot empty the files", 0);
  if (size > 0 && pwrite(in, data, size, 0) != static_cast<ssize_t>(size)) Fail("cannot write the image", 0);
  lseek(in, 0, SEEK_SET);
  lseek(out, 0, SEEK_SET);

  auto imageSize = static_cast<std::int32_t>(size);
  std::int64_t wantGroups = (static_cast<std::int64_t>(imageSize) - 256) / 7 + 1;
  std::int32_t groups = GroupCount(imageSize);
  if (groups != wantGroups) Fail("wrong group count", size);

  UploadStatus body = WriteDataGroups(in, out, groups);
  UploadStatus tail = WriteTrailer(out, body.sum);
  if (body.writeFailed || tail.writeFailed) Fail("a write failed", 0);

  std::size_t n = groups > 0 ? static_cast<std::size_t>(groups) : 0;
  std::size_t length = 8 * n + 9;
  std::vector<std::uint8_t> file(length + 1);
  ssize_t got = pread(out, file.data(), file.size(), 0);
  if (got != static_cast<ssize_t>(length)) Fail("wrong file length", static_cast<std::size_t>(got));

  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 7 * n; ++i) sum += data[i];
  if (body.sum != sum) Fail("wrong sum reported", 0);

  for (std::size_t i = 0; i < length; ++i) {
    bool plain = i == 8 * n + 7 || i == 8 * n + 8;
    if (!plain && (file[i] & 0x20) == 0) Fail("bit 5 clear", i);
  }
  for (std::size_t g = 0; g < n; ++g) {
    std::uint8_t source[7];
    Decode(&file[8 * g], source);
    for (std::size_t i = 0; i < 7; ++i)
      if (source[i] != data[7 * g + i]) Fail("data decodes wrong", 8 * g + i);
  }
  const std::uint8_t* last = &file[8 * n];
  if ((last[7] & 0x20) != 0 || (last[7] & 0x40) == 0) Fail("final flag byte", 8 * n + 7);
  std::uint8_t source[7];
  Decode(last, source);
  std::uint32_t carried = static_cast<std::uint32_t>(source[0]) | static_cast<std::uint32_t>(source[1]) << 8 |
                          static_cast<std::uint32_t>(source[2]) << 16 | static_cast<std::uint32_t>(source[3]) << 24;
  if (carried != sum || source[4] != 0 || source[5] != 0 || source[6] != 0) Fail("final group", 8 * n);
  if (file[length - 1] != 0x0D) Fail("end mark", length - 1);

  // The block encoder alone gives the same data groups.
  std::vector<std::uint8_t> encoded(8 * n);
  if (EncodeDataGroups(data, n, encoded.data(), 0) != sum) Fail("block encoder sum", 0);
  for (std::size_t i = 0; i < 8 * n; ++i)
    if (encoded[i] != file[i]) Fail("block encoder differs", i);
  return 0;
}
