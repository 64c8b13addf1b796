// CONFNODO's --apply on any input, over an image with a believable configuration in
// a file under /dev/shm (a file in memory that has a name, which the store replaces):
//  - it ends, refusing (nothing written: the image keeps every byte) or storing;
//  - a dry run or a run that reports no change writes nothing;
//  - a store changes nothing outside the seven areas, nor the reserved bytes of a
//    port record, nor the three bytes after the alias slot; flags are 0 or 1; every
//    value it reports as changed shows its new value afterwards;
//  - applying the same input again reports no change and writes nothing.
// Input: the first byte's lowest bit asks for a dry run, the rest is the file (in
// either form, lines or JSON).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "confnodo/applyconfig.h"
#include "confnodo/exitstatus.h"
#include "confnodo/nodeconfig.h"
#include "fuzz/fuzzkit.h"

namespace {

constexpr std::size_t ImageSize = 65536;

// The image's name; the file is removed when the run ends normally.
std::string ImagePath;

void RemoveImage() { ::unlink(ImagePath.c_str()); }

bool MakeScratchImage() {
  ImagePath = "/dev/shm/kobrax-apply-" + std::to_string(::getpid()) + ".IMG";
  int fd = ::open(ImagePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  std::atexit(RemoveImage);
  return true;
}

[[noreturn]] void Fail(const char* what, long detail = -1) {
  std::fprintf(stderr, "apply: %s (%ld)\n", what, detail);
  std::abort();
}

// The file the name leads to now: a store puts a new one in place of the old.
std::vector<std::uint8_t> ReadImage() {
  std::vector<std::uint8_t> image(ImageSize + 1);
  int fd = ::open(ImagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || pread(fd, image.data(), image.size(), 0) != static_cast<ssize_t>(ImageSize)) Fail("the image changed size");
  ::close(fd);
  image.resize(ImageSize);
  return image;
}

void WriteImage(const std::vector<std::uint8_t>& image) {
  int fd = ::open(ImagePath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0 || pwrite(fd, image.data(), image.size(), 0) != static_cast<ssize_t>(image.size())) Fail("cannot write the image");
  ::close(fd);
}

void Open(ImageFile& image, ImageAccess access) {
  if (OpenImage(image, ImagePath.c_str(), access) != ImageOpen::Opened) Fail("the image does not open");
  if (!LoadConfig(image)) Fail("the image does not load");
}

// The filler with every value a believable one, and every port flag 0 or 1, so that
// checks pass stored into it by the store itself.
std::vector<std::uint8_t> MakeOriginal() {
  std::vector<std::uint8_t> image(ImageSize);
  for (std::size_t i = 0; i < ImageSize; ++i) image[i] = static_cast<std::uint8_t>((i * 131 + 7) | 1);
  WriteImage(image);
  ImageFile file;
  Open(file, ImageAccess::ReadWrite);
  EditTexts.CallSign = "IK0KBX";
  EditTexts.Alias = "KOBRAX";
  for (auto& port : EditTexts.PortTexts) {
    const char* texts[PortTextCount] = {"000000", "1200", "25", "10", "5", "0", "20", "NO", "NO", "400", "6000", "7"};
    for (int n = 0; n < PortTextCount; ++n) port[n] = texts[n];
  }
  for (auto& call : EditTexts.TransparentCalls) call = "";
  if (StoreIntoImage(file) != ImageStore::Stored) Fail("the filler does not store");
  CloseImage(file);
  return ReadImage();
}

ApplyReport Apply(std::string_view text, bool dryRun) {
  ImageFile image;
  Open(image, ImageAccess::ReadWrite);
  AssignmentList list;
  AddApplyInput(list, text, "fuzz");
  ApplyReport report = ApplyAssignments(image, list, dryRun);
  CloseImage(image);
  return report;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool made = MakeScratchImage();
  if (!made) Fail("no image file under /dev/shm");
  static const std::vector<std::uint8_t> original = MakeOriginal();
  static const std::vector<fuzzkit::Kept> kept = fuzzkit::Untouchable(ImageSize);
  if (size < 1) return 0;
  const bool dryRun = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  WriteImage(original);
  ApplyReport report = Apply(text, dryRun);
  const std::vector<std::uint8_t> after = ReadImage();
  if (report.store.has_value() && report.store != ImageStore::Stored) Fail("the store into memory failed");
  const bool written = std::memcmp(after.data(), original.data(), ImageSize) != 0;
  if (report.status != StatusDone || dryRun || report.changes.empty()) {
    if (report.store.has_value() || written) Fail("written without a store that was due", report.status);
    if (report.status != StatusDone && report.errors.empty()) Fail("refused without saying why", report.status);
    return 0;
  }
  if (!report.store.has_value()) Fail("changes reported but not stored");
  for (const fuzzkit::Kept& k : kept)
    if (std::memcmp(&after[k.from], &original[k.from], k.count) != 0) Fail("a byte outside the block changed", static_cast<long>(k.from));
  for (std::size_t p = 0; p < PortCount; ++p)
    for (std::size_t flag : {15u, 16u})
      if (after[PortsOffset + PortRecordSize * p + flag] > 1) Fail("a flag stored as neither 0 nor 1", static_cast<long>(p));

  // Each change's new value is what the image now shows.
  ImageFile image;
  Open(image, ImageAccess::Read);
  CloseImage(image);
  const std::string shown = ShowConfig();
  for (const ValueChange& changed : report.changes) {
    const std::string change = ChangeLine(changed);
    std::size_t colon = change.find(": ");
    std::size_t arrow = change.rfind(" -> ");
    if (colon == std::string::npos || arrow == std::string::npos || arrow < colon) Fail("a change line without its parts");
    std::string value = change.substr(arrow + 4);
    std::string line = change.substr(0, colon) + (value == "\"\"" ? " =\n" : " = " + value + "\n");
    if (shown.find(line) == std::string::npos) Fail("a change the image does not show");
  }

  ApplyReport again = Apply(text, false);
  if (again.status != StatusDone || !again.changes.empty() || again.store.has_value()) Fail("the same input applied again changed something");
  if (ReadImage() != after) Fail("the same input applied again wrote");
  return 0;
}
