#include "confnodo/nodeconfig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/texttolong.h"
#include "platform/console/exitsteps.h"
#include "platform/console/inplacelock.h"
#include "platform/console/ioerror.h"

NodeConfig Node;
ConfigTexts EditTexts{Node.CallSign, Node.Alias, {}, {}, {}, Node.TransparentCalls};

namespace {

// Offsets inside a port record.
constexpr int ClockSourceAt = 5;
constexpr int BaudAt = 6;
constexpr int TxDelayAt = 10;  // then TxDecay, TxInfraDelay, TxRandomMin, TxRandomMax
constexpr int IgnoreDcdAt = 15;
constexpr int KissModeAt = 16;
constexpr int FrackAt = 17;
constexpr int WatchDogAt = 19;

constexpr int SlotSize = 7;  // a transparent call: length byte and six characters

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::int32_t Get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<std::int32_t>(v);
}

void Put32(std::uint8_t* p, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A text as its slot held it at the load: its length byte and the text it gave.
template <std::size_t N>
struct LoadedText {
  std::uint8_t length = 0;
  BoundedText<N> text;
};

LoadedText<9> LoadedCallSign;
LoadedText<9> LoadedAlias;
LoadedText<6> LoadedCalls[4];

// A length-prefixed text from its slot. The characters past the length are kept
// too, so that a store of an unchanged text writes back the bytes it found; a length
// byte beyond the text's maximum is taken as the maximum.
template <std::size_t N>
void TextFromSlot(BoundedText<N>& text, LoadedText<N>& loaded, const std::uint8_t* slot) {
  text.Assign(std::string_view(reinterpret_cast<const char*>(slot + 1), N));
  text.Truncate(slot[0]);
  loaded.length = slot[0];
  loaded.text = text;
}

// The length byte and the first `chars` character positions of a text. A text that
// was not changed gets back the length byte it had, even one beyond its maximum: a
// slot nobody edited stays as it was, byte for byte.
template <std::size_t N>
void TextToSlot(const BoundedText<N>& text, const LoadedText<N>& loaded, std::uint8_t* slot, std::size_t chars) {
  slot[0] = text == loaded.text ? loaded.length : text.RawLength();
  for (std::size_t i = 0; i < chars; ++i) slot[1 + i] = static_cast<std::uint8_t>(text.Data()[i]);
}

std::string Decimal(long long value) { return std::to_string(value); }

std::uint8_t Low8(std::string_view text) { return static_cast<std::uint8_t>(TextToLong(text)); }
std::uint16_t Low16(std::string_view text) { return static_cast<std::uint16_t>(TextToLong(text)); }
std::uint8_t Flag(std::string_view text) { return text == "SI" ? 1 : 0; }
const char* FlagText(std::uint8_t flag) { return flag != 0 ? "SI" : "NO"; }

// The raw bytes of the seven areas, as they stand in the image.
struct RawBlock {
  std::uint8_t callSign[10];
  std::uint8_t alias[10];
  std::uint8_t keyDigits[5];
  std::uint8_t cpuClock[2];
  std::uint8_t ports[PortCount][PortRecordSize];
  std::uint8_t maxFrame[4];
  std::uint8_t transparentCalls[4][SlotSize];
};

bool HoldsBlock(ImageFile& image) {
  struct stat st {};
  if (::fstat(image.fd, &st) != 0) IoErrorExit(image.name, errno);
  return st.st_size >= BlockEnd;
}

void BuildPortTexts(int p) {
  const std::uint8_t* r = Node.Ports[p];
  auto& t = EditTexts.PortTexts[p];
  std::string clock = Decimal(r[ClockSourceAt]);
  if (clock.size() < 6) clock.insert(0, 6 - clock.size(), '0');
  t[0] = clock;
  t[1] = Decimal(Get32(r + BaudAt));
  for (int i = 0; i < 5; ++i) t[2 + i] = Decimal(r[TxDelayAt + i]);
  t[7] = FlagText(r[IgnoreDcdAt]);
  t[8] = FlagText(r[KissModeAt]);
  t[9] = Decimal(Get16(r + FrackAt));
  t[10] = Decimal(Get16(r + WatchDogAt));
  t[11] = Decimal(Node.MaxFrame[p]);
}

void StorePortTexts(int p) {
  std::uint8_t* r = Node.Ports[p];
  const auto& t = EditTexts.PortTexts[p];
  r[ClockSourceAt] = Low8(t[0]);
  Put32(r + BaudAt, TextToLong(t[1]));
  for (int i = 0; i < 5; ++i) r[TxDelayAt + i] = Low8(t[2 + i]);
  r[IgnoreDcdAt] = Flag(t[7]);
  r[KissModeAt] = Flag(t[8]);
  Put16(r + FrackAt, Low16(t[9]));
  Put16(r + WatchDogAt, Low16(t[10]));
  Node.MaxFrame[p] = Low8(t[11]);
}

}  // namespace

bool LoadConfig(ImageFile& image) {
  // Everything is read before anything is taken, so that a short or unreadable
  // image leaves no half-read values behind.
  if (!HoldsBlock(image)) return false;
  RawBlock raw{};
  image.failed = false;
  {
    // A store in place never shows half of itself to these reads.
    ReadingHold hold(image.fd);
    ReadAt(image, raw.callSign, sizeof raw.callSign, CallSignOffset);
    ReadAt(image, raw.alias, sizeof raw.alias, AliasOffset);
    ReadAt(image, raw.keyDigits, sizeof raw.keyDigits, KeyDigitsOffset);
    ReadAt(image, raw.cpuClock, sizeof raw.cpuClock, CpuClockOffset);
    ReadAt(image, raw.ports, sizeof raw.ports, PortsOffset);
    ReadAt(image, raw.maxFrame, sizeof raw.maxFrame, MaxFrameOffset);
    ReadAt(image, raw.transparentCalls, sizeof raw.transparentCalls, TransparentCallsOffset);
  }
  if (image.failed) return false;

  TextFromSlot(Node.CallSign, LoadedCallSign, raw.callSign);
  TextFromSlot(Node.Alias, LoadedAlias, raw.alias);  // the slot and the three bytes after it
  for (int i = 0; i < 5; ++i) {
    Node.KeyDigits[i] = raw.keyDigits[i];
    EditTexts.KeyTexts[i] = Decimal(raw.keyDigits[i]);
  }
  Node.CpuClock = Get16(raw.cpuClock);
  EditTexts.SpeedText = Decimal(static_cast<std::int32_t>(Node.CpuClock) * CpuClockStep);
  for (int p = 0; p < PortCount; ++p)
    for (int i = 0; i < PortRecordSize; ++i) Node.Ports[p][i] = raw.ports[p][i];
  for (int p = 0; p < PortCount; ++p) Node.MaxFrame[p] = raw.maxFrame[p];
  for (int p = 0; p < PortCount; ++p) BuildPortTexts(p);
  for (int i = 0; i < 4; ++i) TextFromSlot(Node.TransparentCalls[i], LoadedCalls[i], raw.transparentCalls[i]);
  return true;
}

LoadedBytes BytesAsLoaded() {
  LoadedBytes bytes;
  bytes.callSignLength = LoadedCallSign.length;
  bytes.aliasLength = LoadedAlias.length;
  for (int i = 0; i < 4; ++i) bytes.transparentCallLengths[i] = LoadedCalls[i].length;
  for (int p = 0; p < PortCount; ++p) {
    bytes.ignoreDcd[p] = Node.Ports[p][IgnoreDcdAt];
    bytes.kissMode[p] = Node.Ports[p][KissModeAt];
  }
  return bytes;
}

bool StoreConfig(ImageFile& image) {
  // A short image is never extended with a block it could not hold.
  if (!HoldsBlock(image)) return false;
  image.failed = false;

  std::uint8_t callSign[10];
  TextToSlot(Node.CallSign, LoadedCallSign, callSign, 9);
  WriteAt(image, callSign, sizeof callSign, CallSignOffset);

  std::uint8_t alias[SlotSize];  // the three bytes after the slot are never written
  TextToSlot(Node.Alias, LoadedAlias, alias, 6);
  WriteAt(image, alias, sizeof alias, AliasOffset);

  for (int i = 0; i < 5; ++i) Node.KeyDigits[i] = Low8(EditTexts.KeyTexts[i]);
  WriteAt(image, Node.KeyDigits, sizeof Node.KeyDigits, KeyDigitsOffset);

  Node.CpuClock = static_cast<std::uint16_t>(TextToLong(EditTexts.SpeedText) / CpuClockStep);
  std::uint8_t cpuClock[2];
  Put16(cpuClock, Node.CpuClock);
  WriteAt(image, cpuClock, sizeof cpuClock, CpuClockOffset);

  for (int p = 0; p < PortCount; ++p) StorePortTexts(p);
  WriteAt(image, Node.Ports, sizeof Node.Ports, PortsOffset);
  WriteAt(image, Node.MaxFrame, sizeof Node.MaxFrame, MaxFrameOffset);

  std::uint8_t calls[4][SlotSize];
  for (int i = 0; i < 4; ++i) TextToSlot(Node.TransparentCalls[i], LoadedCalls[i], calls[i], 6);
  WriteAt(image, calls, sizeof calls, TransparentCallsOffset);
  return !image.failed;
}

ImageStore StoreIntoImage(ImageFile& image) {
  // A signal that came before the store begins (during the dialogs' last key, or the
  // trial in memory of --set) ends the program here, with nothing written: whoever sent
  // it learns from 128 + n that the image is as it was.
  EndOnPendingSignal();
  return StoreImage(image, [&](ImageFile& copy) { return CopyWholeImage(image, copy) && StoreConfig(copy); });
}
