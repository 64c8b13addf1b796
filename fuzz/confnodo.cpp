// CONFNODO's dialogs on the headless screen with any keys, over a node image in a
// memory file; then the store when they confirm.
//  - Input: the first byte picks the image (a sound block, KISS on port 3, KISS on
//    port 1 so that the grid refuses F7, filler where the block is, or the block's
//    seven areas taken from the next 143 input bytes); the rest are key events:
//    0 x = the extended key x, 0xFE x = Ctrl+x, 0xFF = Ctrl alone, any other byte
//    that key code (of the keys that dump the screen, the first four are typed).
//  - When the keys run out, keys that lead out are typed according to the screen
//    (a box: any key; else by the key bar alone, since a field may hold the same
//    words: the final question F8, the grid F1, else F7, after a CPU speed of 0, as
//    the identity form goes on only with a speed the image holds). The dialogs
//    must then end within a bounded number of keys, and refuse: those keys hold no F2.
//  - After EditConfig: no open form, no saved screen, the cleared screen.
//  - Each screen dump holds the screen of its moment (dumps are kept in memory).
//  - A confirmed run is stored; the image then differs from before only inside the
//    seven areas, never in the reserved bytes of a port record nor in the three
//    bytes after the alias slot. A refused run leaves the image as it was.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "confnodo/dialogs.h"
#include "confnodo/nodeconfig.h"
#include "fuzz/fuzzkit.h"
#include "fuzz/scratch.h"
#include "forms/commands.h"
#include "forms/form.h"
#include "platform/pc/headless.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/screenstack.h"
#include "tools/sampleimage/sampleimage.h"

namespace {

constexpr std::size_t ImageSize = 65536;
constexpr std::size_t TailLimit = 400;  // keys the way out may take at most
constexpr int KeyBarRow = 24;
// What an image may take from the input: the call sign's and the alias's slots (10
// bytes each, from the call sign on) and the stretch of the other five areas.
constexpr std::size_t TextSlots = 20, Stretch = BlockEnd - PortsOffset;

[[noreturn]] void Fail(const char* what, long detail = -1) {
  std::fprintf(stderr, "confnodo: %s (%ld)\n", what, detail);
  std::abort();
}

// The images: the sample writer's filler, with a block over it but in variant 3.
std::vector<std::uint8_t> MakeImage(int variant) {
  std::vector<std::uint8_t> image = sampleimage::Filler(ImageSize);
  if (variant == 3) return image;  // whatever the filler says
  sampleimage::Config config;
  config.call = "IK1ABC";
  config.alias = "TORINO";
  for (std::size_t p = 0; p < config.ports.size(); ++p) {
    sampleimage::Port& port = config.ports[p];
    port.clock = p == 1 ? 1 : 0;
    port.baud = 1200 << p;
    port.timings = {5, 15, 25, 35, 45};
    port.ignoreDcd = p == 0;
    port.kiss = (variant == 1 && p == 2) || (variant == 2 && p == 0);
  }
  config.transparentCalls = {"IW1XYZ", "", "", ""};
  sampleimage::PutConfig(image, config);
  return image;
}

using fuzzkit::Kept;


// What the key bar (screen row 24) offers; only there, for a field may hold the same words.
bool KeyBarOffers(std::string_view item) {
  return fuzzkit::ScreenText<KeyBarRow, KeyBarRow>().Row(KeyBarRow).find(item) != std::string_view::npos;
}

bool MessageBoxShowing() {
  return headless::CharAt(1, 22) == 0xC9 && headless::CharAt(80, 25) == 0xBC &&
         ((headless::AttrAt(1, 22) >> 4) & 7) == 4;
}

// F7 where the key bar offers only it. The identity form goes on only with a CPU
// speed the image holds, so its speed (field 9, seven Tabs from the call sign where
// every run of the form starts) is first cleared and set to 0; on the transparent
// calls form the same keys only change a call that is never stored.
void LeadOn() {
  for (int i = 0; i < 7; ++i) headless::AddKey(9);  // Tab
  for (int i = 0; i < 10; ++i) headless::AddExtended(83);  // Del
  headless::AddKey('0');
  headless::AddKey(13);  // Enter
  headless::AddExtended(65);  // F7
}

// The image: a memory file, mapped, so that setting it up and checking it afterwards
// cost no copies through the file.
struct MappedImage {
  int fd;
  std::uint8_t* bytes;
};

const MappedImage& Image() {
  static const MappedImage image = [] {
    fuzzkit::EnterScratchDirectory("confnodo");  // no file of the code under test goes elsewhere
    fuzzkit::KeepDumpsInMemory();
    int fd = memfd_create("VRKNODE1.IMG", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, ImageSize) != 0) Fail("no memory file");
    void* map = mmap(nullptr, ImageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) Fail("cannot map the image");
    headless::Reset();
    OpenForms.Init();
    ScreenStack.Init();
    InstallCtrlHook();  // so that a press of Ctrl alone is reported
    DetectDisplay();
    return MappedImage{fd, static_cast<std::uint8_t*>(map)};
  }();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MappedImage& mapped = Image();
  if (size == 0) return 0;
  static const std::vector<std::uint8_t> images[4] = {MakeImage(0), MakeImage(1), MakeImage(2), MakeImage(3)};
  static const std::vector<Kept> kept = fuzzkit::Untouchable(ImageSize);
  // The stretches that hold the seven areas and all that an image takes from the input.
  static const Kept areas[2] = {{CallSignOffset, TextSlots}, {PortsOffset, Stretch}};
  static std::vector<std::uint8_t> fromInput = images[3];  // its stretches set by each input
  std::size_t keysFrom = 1;
  const std::vector<std::uint8_t>* chosen = &images[data[0] % 5 % 4];
  if (data[0] % 5 == 4) {
    // The texts' slots and the stretch as the input has them.
    if (size < 1 + TextSlots + Stretch) return 0;
    std::memcpy(&fromInput[CallSignOffset], data + 1, TextSlots);
    std::memcpy(&fromInput[PortsOffset], data + 1 + TextSlots, Stretch);
    keysFrom = 1 + TextSlots + Stretch;
    chosen = &fromInput;
  }
  const std::vector<std::uint8_t>& original = *chosen;

  // Outside those stretches every image is the same filler, and each input leaves it so
  // (checked below): after the first image only they need setting.
  static bool whole = true;
  if (whole) {
    std::memcpy(mapped.bytes, original.data(), ImageSize);
    whole = false;
  }
  for (const Kept& a : areas) std::memcpy(mapped.bytes + a.from, original.data() + a.from, a.count);
  ImageFile image;
  image.fd = mapped.fd;
  if (!LoadConfig(image)) Fail("the image does not load");

  headless::ResetScript();
  FlushKeys();
  LastCommand = CmdNone;
  HelpTopic = "";
  headless::ClearTones();  // the log of beeps would grow over millions of inputs
  fuzzkit::AddScriptedKeys(data, keysFrom, size);

  std::size_t tail = 0;
  headless::SetExhaustedHandler([&] {
    if (++tail > TailLimit) Fail("the dialogs do not end", static_cast<long>(tail));
    if (MessageBoxShowing())
      headless::AddKey(27);
    else if (KeyBarOffers("F8=Non aggiorna"))
      headless::AddExtended(66);  // F8
    else if (KeyBarOffers("F1=Rinuncia"))
      headless::AddExtended(59);  // F1
    else
      LeadOn();
  });
  bool confirmed = EditConfig();
  headless::SetExhaustedHandler({});

  // KOBRAX_FUZZ_TRACE=1: how each input ended, to see what a seed reaches.
  static const bool trace = std::getenv("KOBRAX_FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "confnodo: %s, %zu keys of the way out\n", confirmed ? "confirmed" : "refused", tail);
  if (tail > 0 && confirmed) Fail("confirmed without F2");
  if (!OpenForms.IsEmpty()) Fail("a form is still open");
  if (!ScreenStack.IsEmpty()) Fail("a saved screen is left");
  const fuzzkit::ScreenText<> screen;
  for (int r = 1; r <= ScreenRows; ++r)
    if (screen.Row(r).find_first_not_of(' ') != std::string_view::npos) Fail("the screen is not the cleared one", r);

  if (confirmed && !StoreConfig(image)) Fail("the store failed");
  struct stat info {};
  if (fstat(mapped.fd, &info) != 0 || info.st_size != static_cast<off_t>(ImageSize)) Fail("the image changed size");
  const std::uint8_t* after = mapped.bytes;
  for (const Kept& k : kept)
    if (std::memcmp(&after[k.from], &original[k.from], k.count) != 0)
      Fail("a byte outside the block changed", static_cast<long>(k.from));
  // With the stretches above, all of the image.
  for (const Kept& a : areas)
    if (!confirmed && std::memcmp(&after[a.from], &original[a.from], a.count) != 0) Fail("a refused run wrote");
  fuzzkit::DropLeftoverKeys();
  return 0;
}
