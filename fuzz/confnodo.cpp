// CONFNODO's dialogs on the headless screen with any keys, over a node image in a
// memory file; then the store when they confirm.
//  - Input: the first byte picks the image (a sound block, KISS on port 3, KISS on
//    port 1 so that the grid refuses F7, filler where the block is, or the block's
//    seven areas taken from the next 143 input bytes); the rest are key events:
//    0 x = the extended key x, 0xFE x = Ctrl+x, 0xFF = Ctrl alone, any other byte
//    that key code.
//  - When the keys run out, keys that lead out are typed according to the screen
//    (a box: any key; the grid: F1; the final question: F8; else F7). The dialogs
//    must then end within a bounded number of keys, and refuse: those keys hold no F2.
//  - After EditConfig: no open form, no saved screen, the cleared screen.
//  - A confirmed run is stored; the image then differs from before only inside the
//    seven areas, never in the reserved bytes of a port record nor in the three
//    bytes after the alias slot. A refused run leaves the image as it was.
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "confnodo/dialogs.h"
#include "confnodo/nodeconfig.h"
#include "fuzz/fuzzkit.h"
#include "forms/commands.h"
#include "forms/form.h"
#include "platform/pc/headless.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/screenstack.h"

namespace {

constexpr std::size_t ImageSize = 65536;
constexpr std::size_t TailLimit = 400;  // keys the way out may take at most

[[noreturn]] void Fail(const char* what, long detail = -1) {
  std::fprintf(stderr, "confnodo: %s (%ld)\n", what, detail);
  std::abort();
}

void Put16(std::vector<std::uint8_t>& image, std::size_t at, unsigned v) {
  image[at] = static_cast<std::uint8_t>(v);
  image[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutText(std::vector<std::uint8_t>& image, std::size_t at, const char* text, std::size_t chars) {
  std::size_t n = std::strlen(text);
  image[at] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < chars; ++i) image[at + 1 + i] = static_cast<std::uint8_t>(i < n ? text[i] : ' ');
}

// Filler that is never zero, so that a stray write shows; then the block.
std::vector<std::uint8_t> MakeImage(int variant) {
  std::vector<std::uint8_t> image(ImageSize);
  std::uint32_t x = 0x9E3779B9u;
  for (auto& b : image) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24 | 1);
  }
  if (variant == 3) return image;  // whatever the filler says
  PutText(image, CallSignOffset, "IK1ABC", 9);
  PutText(image, AliasOffset, "TORINO", 6);
  for (std::size_t p = 0; p < PortCount; ++p) {
    std::size_t at = static_cast<std::size_t>(PortsOffset) + PortRecordSize * p;  // bytes 0-4: filler
    image[at + 5] = p == 1 ? 1 : 0;
    Put16(image, at + 6, 1200u << p);
    image[at + 8] = image[at + 9] = 0;
    for (std::size_t i = 0; i < 5; ++i) image[at + 10 + i] = static_cast<std::uint8_t>(10 * i + 5);
    image[at + 15] = p == 0 ? 1 : 0;
    image[at + 16] = (variant == 1 && p == 2) || (variant == 2 && p == 0) ? 1 : 0;
    Put16(image, at + 17, 400);
    Put16(image, at + 19, 6000);
    image[static_cast<std::size_t>(MaxFrameOffset) + p] = 7;
  }
  Put16(image, CpuClockOffset, 6144);
  for (std::size_t i = 0; i < 4; ++i) PutText(image, TransparentCallsOffset + 7 * i, i == 0 ? "IW1XYZ" : "", 6);
  const std::uint8_t key[5] = {3, 1, 4, 1, 5};
  std::memcpy(&image[KeyDigitsOffset], key, sizeof key);
  return image;
}

using fuzzkit::Kept;


bool ScreenShows(const char* text) {
  for (int r = 1; r <= ScreenRows; ++r)
    if (headless::Row(r).find(text) != std::string::npos) return true;
  return false;
}

bool MessageBoxShowing() {
  return headless::CharAt(1, 22) == 0xC9 && headless::CharAt(80, 25) == 0xBC &&
         ((headless::AttrAt(1, 22) >> 4) & 7) == 4;
}

void RemoveDumps() {
  DIR* dir = opendir(".");
  if (dir == nullptr) return;
  while (dirent* e = readdir(dir))
    if (std::strncmp(e->d_name, "Schermo.", 8) == 0) unlink(e->d_name);
  closedir(dir);
}

int ImageFd() {
  static int fd = -1;
  if (fd < 0) {
    // Screen dumps are files in the current directory: keep them out of the way.
    static char scratch[] = "/tmp/kobrax-fuzz-confnodo-XXXXXX";
    if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) Fail("no scratch directory");
    std::atexit([] {  // a run that ends normally leaves nothing behind
      std::error_code ec;
      std::filesystem::remove_all(scratch, ec);
    });
    fd = memfd_create("VRKNODE1.IMG", MFD_CLOEXEC);
    if (fd < 0) Fail("no memory file");
    headless::Reset();
    OpenForms.Init();
    ScreenStack.Init();
    InstallCtrlHook();  // so that a press of Ctrl alone is reported
    DetectDisplay();
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fd = ImageFd();
  if (size == 0) return 0;
  static const std::vector<std::uint8_t> images[4] = {MakeImage(0), MakeImage(1), MakeImage(2), MakeImage(3)};
  static const std::vector<Kept> kept = fuzzkit::Untouchable(ImageSize);
  static std::vector<std::uint8_t> fromInput;
  std::size_t keysFrom = 1;
  const std::vector<std::uint8_t>* chosen = &images[data[0] % 5 % 4];
  if (data[0] % 5 == 4) {
    // The two texts' slots (10 bytes each, from the call sign on) and the stretch of
    // the other five areas, as the input has them.
    constexpr std::size_t Texts = 20, Stretch = BlockEnd - PortsOffset;
    if (size < 1 + Texts + Stretch) return 0;
    fromInput = images[3];
    std::memcpy(&fromInput[CallSignOffset], data + 1, Texts);
    std::memcpy(&fromInput[PortsOffset], data + 1 + Texts, Stretch);
    keysFrom = 1 + Texts + Stretch;
    chosen = &fromInput;
  }
  const std::vector<std::uint8_t>& original = *chosen;

  if (ftruncate(fd, 0) != 0 || pwrite(fd, original.data(), ImageSize, 0) != static_cast<ssize_t>(ImageSize))
    Fail("cannot write the image");
  ImageFile image;
  image.fd = fd;
  if (!LoadConfig(image)) Fail("the image does not load");

  headless::ResetScript();
  FlushKeys();
  LastCommand = CmdNone;
  HelpTopic = "";
  fuzzkit::AddScriptedKeys(data, keysFrom, size);

  std::size_t tail = 0;
  headless::SetExhaustedHandler([&] {
    if (++tail > TailLimit) Fail("the dialogs do not end", static_cast<long>(tail));
    if (MessageBoxShowing())
      headless::AddKey(27);
    else if (ScreenShows("Aggiorna"))
      headless::AddExtended(66);  // F8
    else if (ScreenShows("Rinuncia"))
      headless::AddExtended(59);  // F1
    else
      headless::AddExtended(65);  // F7
  });
  bool confirmed = EditConfig();
  headless::SetExhaustedHandler({});
  RemoveDumps();

  // KOBRAX_FUZZ_TRACE=1: how each input ended, to see what a seed reaches.
  static const bool trace = std::getenv("KOBRAX_FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "confnodo: %s, %zu keys of the way out\n", confirmed ? "confirmed" : "refused", tail);
  if (tail > 0 && confirmed) Fail("confirmed without F2");
  if (!OpenForms.IsEmpty()) Fail("a form is still open");
  if (!ScreenStack.IsEmpty()) Fail("a saved screen is left");
  for (int r = 1; r <= ScreenRows; ++r)
    if (headless::Row(r) != std::string(ScreenColumns, ' ')) Fail("the screen is not the cleared one", r);

  if (confirmed && !StoreConfig(image)) Fail("the store failed");
  std::vector<std::uint8_t> after(ImageSize + 1);
  if (pread(fd, after.data(), after.size(), 0) != static_cast<ssize_t>(ImageSize)) Fail("the image changed size");
  if (!confirmed && std::memcmp(after.data(), original.data(), ImageSize) != 0) Fail("a refused run wrote");
  for (const Kept& k : kept)
    if (std::memcmp(&after[k.from], &original[k.from], k.count) != 0)
      Fail("a byte outside the block changed", static_cast<long>(k.from));
  return 0;
}
