// The configuration block: any bytes in its seven areas, any edit texts, stored into
// an image in a memory file and loaded back.
//  - A store changes nothing outside the seven areas, nor the reserved bytes of a port
//    record, nor the three bytes after the alias slot; the image keeps its size.
//  - The flag bytes are stored as 0 or 1.
//  - Loading what was stored and storing it again changes nothing: the texts a load
//    builds always store back to the same bytes.
// Input: the 20 bytes of the call sign and alias slots, the 123 bytes from the ports
// to the end of the block, then edit texts separated by newlines, in this order: the
// five key texts, the speed, the 4 x 12 port texts, call sign, alias, the four
// transparent calls (missing ones stay as loaded).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "confnodo/nodeconfig.h"
#include "fuzz/fuzzkit.h"

namespace {

constexpr std::size_t ImageSize = 65536;
constexpr std::size_t TextSlots = 20;
constexpr std::size_t Stretch = BlockEnd - PortsOffset;

[[noreturn]] void Fail(const char* what, long detail = -1) {
  std::fprintf(stderr, "node config: %s (%ld)\n", what, detail);
  std::abort();
}

using fuzzkit::Kept;


std::vector<std::uint8_t> ReadImage(int fd) {
  std::vector<std::uint8_t> image(ImageSize + 1);
  if (pread(fd, image.data(), image.size(), 0) != static_cast<ssize_t>(ImageSize)) Fail("the image changed size");
  image.resize(ImageSize);
  return image;
}

void ApplyEdits(std::string_view edits) {
  std::vector<std::string_view> texts;
  while (!edits.empty() && texts.size() < 5 + 1 + 48 + 2 + 4) {
    std::size_t end = edits.find('\n');
    texts.push_back(edits.substr(0, end));
    edits = end == std::string_view::npos ? std::string_view() : edits.substr(end + 1);
  }
  std::size_t k = 0;
  auto next = [&](auto& text) {
    if (k < texts.size()) text = texts[k++];
  };
  for (auto& t : EditTexts.KeyTexts) next(t);
  next(EditTexts.SpeedText);
  for (auto& port : EditTexts.PortTexts)
    for (auto& t : port) next(t);
  next(EditTexts.CallSign);
  next(EditTexts.Alias);
  for (auto& t : EditTexts.TransparentCalls) next(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int fd = memfd_create("VRKNODE1.IMG", MFD_CLOEXEC);
  static const std::vector<Kept> kept = fuzzkit::Untouchable(ImageSize);
  static const std::vector<std::uint8_t> filler = [] {
    std::vector<std::uint8_t> f(ImageSize);
    for (std::size_t i = 0; i < ImageSize; ++i) f[i] = static_cast<std::uint8_t>((i * 131 + 7) | 1);
    return f;
  }();
  if (fd < 0) Fail("no memory file");
  if (size < TextSlots + Stretch) return 0;

  std::vector<std::uint8_t> original = filler;
  std::memcpy(&original[CallSignOffset], data, TextSlots);
  std::memcpy(&original[PortsOffset], data + TextSlots, Stretch);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, original.data(), ImageSize, 0) != static_cast<ssize_t>(ImageSize))
    Fail("cannot write the image");

  ImageFile image;
  image.fd = fd;
  if (!LoadConfig(image)) Fail("the image does not load");
  ApplyEdits(std::string_view(reinterpret_cast<const char*>(data + TextSlots + Stretch),
                              size - TextSlots - Stretch));
  if (!StoreConfig(image)) Fail("the store failed");
  const std::vector<std::uint8_t> first = ReadImage(fd);
  for (const Kept& k : kept)
    if (std::memcmp(&first[k.from], &original[k.from], k.count) != 0) Fail("a byte outside the block changed", static_cast<long>(k.from));
  for (std::size_t p = 0; p < PortCount; ++p)
    for (std::size_t flag : {15u, 16u})
      if (first[PortsOffset + PortRecordSize * p + flag] > 1) Fail("a flag stored as neither 0 nor 1", static_cast<long>(p));

  if (!LoadConfig(image)) Fail("the stored image does not load");
  if (!StoreConfig(image)) Fail("the second store failed");
  const std::vector<std::uint8_t> second = ReadImage(fd);
  if (std::memcmp(second.data(), first.data(), ImageSize) != 0) Fail("loading and storing again changed a byte");
  return 0;
}
