// The configuration block on a generated image in a scratch file: every offset, width
// and conversion, and that nothing outside the seven areas is ever touched.
#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "confnodo/nodeconfig.h"
#include "platform/console/ioerror.h"
#include "paramname.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Offsets in this file are absolute positions in the 64 KB image, so the highest valid one is
// 65535.
constexpr std::size_t ImageSize = 65536;
// The fields set below reach offset 20 of a record (a 16-bit word at 19), and the 84-byte ports
// area shared by four ports gives 21 bytes to each.
constexpr std::size_t PortAt(int p) { return static_cast<std::size_t>(PortsOffset + PortRecordSize * p); }

// Where the store writes: the seven areas, the alias slot without the 3 bytes after it.
struct Area {
  std::size_t at, length;
};
// In order: call sign (length byte and 9 characters), alias (length byte and 6), port records, CPU
// clock, four transparent calls of 7 bytes, five key digits and four MaxFrame bytes. The first two
// areas touch and end at 45636; the other five run without a gap from 64992 to 65115, which is why
// 65115 bytes is the shortest image that loads.
constexpr Area WrittenAreas[] = {{45619, 10}, {45629, 7}, {64992, 84}, {65076, 2},
                                 {65078, 28}, {65106, 5}, {65111, 4}};

// Ranges are half open: for the alias, 45629 to 45635 count as written and 45636, the first of the
// three bytes after the slot, does not.
bool Written(std::size_t offset) {
  for (const auto& a : WrittenAreas)
    if (offset >= a.at && offset < a.at + a.length) return true;
  return false;
}

// Low byte first, with higher bits dropped: 6144 is 0x1800 and goes in as 00 18.
void Put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Low byte first as well: 0x80000000 goes in as 00 00 00 80.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A length byte, then the characters, with no terminator and no padding. Nothing bounds the text
// to its slot, which the alias cases use to run 9 characters over the 3 bytes behind it. An empty
// text sets just the length byte and leaves the filler after it.
void PutText(Bytes& b, std::size_t at, const std::string& text) {
  b[at] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) b[at + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

// Random filler everywhere, then a known configuration.
Bytes SampleImage(std::size_t size = ImageSize) {
  // Built at full size whatever `size` is, so the writes at fixed offsets below stay in bounds
  // even when the caller asks for 0 bytes; the cut comes last.
  Bytes b(ImageSize);
  // The seed is fixed, so two calls give identical images and a test can compare against a fresh
  // sample.
  std::uint32_t x = 12345;
  for (auto& c : b) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of this kind of generator repeat after very short
    // cycles.
    c = static_cast<std::uint8_t>(x >> 16);
  }
  PutText(b, 45619, "IK1ABC");
  PutText(b, 45629, "TORINO");
  const std::uint8_t keys[5] = {3, 1, 4, 1, 5};
  for (std::size_t i = 0; i < 5; ++i) b[65106 + i] = keys[i];
  Put16(b, 65076, 6144);
  const std::uint32_t bauds[4] = {1200, 9600, 19200, 38400};
  for (int p = 0; p < PortCount; ++p) {
    std::size_t at = PortAt(p);
    // Clock is 1 on the second port and 0 on the others, so a load that mixes up records shows.
    b[at + 5] = static_cast<std::uint8_t>(p == 1);
    Put32(b, at + 6, bauds[p]);
    // The five byte parameters tell port and position apart: the third port gets 30, 31, 32, 33,
    // 34.
    for (std::size_t i = 0; i < 5; ++i) b[at + 10 + i] = static_cast<std::uint8_t>(10 * (p + 1) + i);
    // The two flags have to be 0 or 1 here. A flag is stored back as 0 or 1, so random filler in
    // these bytes would not survive a load and store unchanged.
    b[at + 15] = static_cast<std::uint8_t>(p == 0);
    b[at + 16] = static_cast<std::uint8_t>(p == 3);
    Put16(b, at + 17, 400 + static_cast<unsigned>(p));
    Put16(b, at + 19, 6000 + static_cast<unsigned>(p));
    // MaxFrame lies outside the port record, in its own row of one byte per port.
    b[65111 + static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(p + 4);
  }
  // The four slots start 7 bytes apart. Their texts cover a short one, one of the full 6
  // characters, an empty one and a single letter.
  PutText(b, 65078, "AB");
  PutText(b, 65085, "CDEFGH");
  PutText(b, 65092, "");
  PutText(b, 65099, "I");
  b.resize(size);
  return b;
}

// Gives each test a private directory and one image path in it. The texts under test, EditTexts
// and Node, are globals that outlive a test, so a test loads or assigns them before it relies on
// their contents.
class NodeConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/kobrax-nodeconfig-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "VRKNODE1.IMG").string();
  }
  void TearDown() override {
    // Closes what a test left open. It uses plain close because CloseImage ends the process when
    // the close fails; after a normal CloseImage the descriptor is -1 and this is skipped.
    if (image_.fd >= 0) ::close(image_.fd);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    fs::remove_all(dir_, ec);
  }

  void Write(const Bytes& b) {
    // Truncates a file already under the name, or makes a new one if that name was renamed away,
    // as the confirmed store test needs.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  Bytes Read() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void Open() { ASSERT_EQ(OpenImage(image_, path_.c_str()), ImageOpen::Opened); }
  // Opens the image, then puts in place of its descriptor one of the same image
  // opened with `flags` (one that cannot write, or cannot read).
  void OpenThrough(int flags) {
    Write(SampleImage());
    // Opening normally first lets OpenImage fill in the rest of image_; after that the descriptor
    // alone is swapped.
    Open();
    int other = ::open(path_.c_str(), flags);
    ASSERT_GE(other, 0);
    ::close(image_.fd);
    // image_ now owns the new descriptor, and TearDown closes it.
    image_.fd = other;
  }
  void Close() { CloseImage(image_); }

  // Writes the image, loads it, lets `change` edit the texts, stores and closes.
  Bytes LoadChangeStore(const Bytes& start, const std::function<void()>& change = {}) {
    Write(start);
    Open();
    EXPECT_TRUE(LoadConfig(image_));
    // Must follow the load, which rebuilds the edit texts and would overwrite a change made
    // earlier.
    if (change) change();
    EXPECT_TRUE(StoreConfig(image_));
    // Closed before the file is read back, so what is compared is the finished image.
    Close();
    return Read();
  }

  fs::path dir_;
  std::string path_;
  ImageFile image_;
};

TEST_F(NodeConfigTest, LoadBuildsEveryEditText) {
  Write(SampleImage());
  Open();
  ASSERT_TRUE(LoadConfig(image_));
  EXPECT_EQ(EditTexts.CallSign.Str(), "IK1ABC");
  EXPECT_EQ(EditTexts.Alias.Str(), "TORINO");
  const char* keys[5] = {"3", "1", "4", "1", "5"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(EditTexts.KeyTexts[i].Str(), keys[i]);
  // The speed text is the stored clock times 1600: 6144 * 1600 = 9830400.
  EXPECT_EQ(EditTexts.SpeedText.Str(), "9830400");
  EXPECT_EQ(Node.CpuClock, 6144);
  // Columns by text number: 0 clock padded to six digits, 1 baud, 2 to 6 the bytes at record
  // offsets 10 to 14, 7 IgnoreDcd, 8 KissMode, 9 Frack, 10 WatchDog, 11 MaxFrame from its separate
  // row. The later cases use the same numbers.
  const std::vector<std::vector<std::string>> ports = {
      {"000000", "1200", "10", "11", "12", "13", "14", "SI", "NO", "400", "6000", "4"},
      {"000001", "9600", "20", "21", "22", "23", "24", "NO", "NO", "401", "6001", "5"},
      {"000000", "19200", "30", "31", "32", "33", "34", "NO", "NO", "402", "6002", "6"},
      {"000000", "38400", "40", "41", "42", "43", "44", "NO", "SI", "403", "6003", "7"},
  };
  for (int p = 0; p < PortCount; ++p)
    for (int n = 0; n < PortTextCount; ++n)
      EXPECT_EQ(EditTexts.PortTexts[p][n].Str(), ports[static_cast<std::size_t>(p)][static_cast<std::size_t>(n)])
          << "port " << p + 1 << " text " << n + 1;
  const char* calls[4] = {"AB", "CDEFGH", "", "I"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(EditTexts.TransparentCalls[i].Str(), calls[i]);
  // The edit texts of the three texts are the block's own.
  EXPECT_EQ(&EditTexts.CallSign, &Node.CallSign);
  // Addresses are compared, not contents: an assignment through either name changes the same
  // object, so tests may set Node.CallSign and check what EditTexts stores, or the reverse.
  EXPECT_EQ(&EditTexts.Alias, &Node.Alias);
  EXPECT_EQ(&EditTexts.TransparentCalls[2], &Node.TransparentCalls[2]);
}

// One value in the image and the text it loads as.
struct LoadCase {
  const char* what;
  std::function<void(Bytes&)> put;
  // A function rather than a string, since the text exists only after the load, long after the
  // case was built.
  std::function<std::string()> text;
  std::string expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of LoadCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.what; }

class LoadConversionTest : public NodeConfigTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadConversionTest, LoadsAsItsText) {
  // The value is planted in the bytes before they reach the file, so the load reads it through the
  // descriptor like real contents.
  Bytes b = SampleImage();
  GetParam().put(b);
  Write(b);
  Open();
  ASSERT_TRUE(LoadConfig(image_));
  EXPECT_EQ(GetParam().text(), GetParam().expected) << GetParam().what;
}

// Captures by value because the returned function runs after these parameters are gone.
std::function<std::string()> PortText(int p, int n) {
  return [p, n] { return EditTexts.PortTexts[p][n].Str(); };
}

// Shows how each width is read: baud is a signed 32-bit number (0xFFFFFFFF is -1), while Frack and
// WatchDog are unsigned words (40000 stays 40000). A flag is SI for a byte other than 0, and the
// clock byte is padded to six digits. The speed needs more than 16 bits: 65535 * 1600 = 104856000.
INSTANTIATE_TEST_SUITE_P(
    Values, LoadConversionTest,
    ::testing::Values(
        LoadCase{"clock 0", [](Bytes& b) { b[PortAt(2) + 5] = 0; }, PortText(2, 0), "000000"},
        LoadCase{"clock 1", [](Bytes& b) { b[PortAt(2) + 5] = 1; }, PortText(2, 0), "000001"},
        LoadCase{"clock 200", [](Bytes& b) { b[PortAt(2) + 5] = 200; }, PortText(2, 0), "000200"},
        LoadCase{"baud -1", [](Bytes& b) { Put32(b, PortAt(1) + 6, 0xFFFFFFFF); }, PortText(1, 1), "-1"},
        LoadCase{"baud minimum", [](Bytes& b) { Put32(b, PortAt(1) + 6, 0x80000000); }, PortText(1, 1),
                 "-2147483648"},
        LoadCase{"baud 0", [](Bytes& b) { Put32(b, PortAt(1) + 6, 0); }, PortText(1, 1), "0"},
        LoadCase{"TxRandomMax 255", [](Bytes& b) { b[PortAt(3) + 14] = 255; }, PortText(3, 6), "255"},
        LoadCase{"IgnoreDcd 5", [](Bytes& b) { b[PortAt(0) + 15] = 5; }, PortText(0, 7), "SI"},
        LoadCase{"KissMode 0", [](Bytes& b) { b[PortAt(3) + 16] = 0; }, PortText(3, 8), "NO"},
        LoadCase{"KissMode 255", [](Bytes& b) { b[PortAt(1) + 16] = 255; }, PortText(1, 8), "SI"},
        LoadCase{"Frack 65535", [](Bytes& b) { Put16(b, PortAt(0) + 17, 65535); }, PortText(0, 9), "65535"},
        LoadCase{"WatchDog 40000", [](Bytes& b) { Put16(b, PortAt(3) + 19, 40000); }, PortText(3, 10), "40000"},
        LoadCase{"MaxFrame 0", [](Bytes& b) { b[65114] = 0; }, PortText(3, 11), "0"},
        LoadCase{"CpuClock 2", [](Bytes& b) { Put16(b, 65076, 2); }, [] { return EditTexts.SpeedText.Str(); },
                 "3200"},
        LoadCase{"CpuClock 65535", [](Bytes& b) { Put16(b, 65076, 65535); },
                 [] { return EditTexts.SpeedText.Str(); }, "104856000"},
        LoadCase{"CpuClock 0", [](Bytes& b) { Put16(b, 65076, 0); }, [] { return EditTexts.SpeedText.Str(); },
                 "0"},
        LoadCase{"key digit 200", [](Bytes& b) { b[65110] = 200; }, [] { return EditTexts.KeyTexts[4].Str(); },
                 "200"},
        LoadCase{"key digit 0", [](Bytes& b) { b[65106] = 0; }, [] { return EditTexts.KeyTexts[0].Str(); }, "0"},
        // The alias is read with the 3 bytes after its slot: up to 9 characters.
        LoadCase{"alias of 9",
                 [](Bytes& b) { PutText(b, 45629, "ABCDEFGHI"); }, [] { return EditTexts.Alias.Str(); },
                 "ABCDEFGHI"},
        // A length byte beyond the slot is taken as the slot's size.
        LoadCase{"call sign length 200",
                 [](Bytes& b) {
                   PutText(b, 45619, "ABCDEFGHI");
                   // Set after PutText, which writes the true length 9 itself. The 9 letters fill
                   // the slot, so a length of 200 cut to 9 gives exactly these letters.
                   b[45619] = 200;
                 },
                 [] { return EditTexts.CallSign.Str(); }, "ABCDEFGHI"},
        LoadCase{"transparent call length 7",
                 [](Bytes& b) {
                   PutText(b, 65092, "JKLMNO");
                   // One more than the 6 characters a slot holds. Reading 7 would take in 65099,
                   // the length byte of the next slot.
                   b[65092] = 7;
                 },
                 [] { return EditTexts.TransparentCalls[2].Str(); }, "JKLMNO"},
        LoadCase{"alias length 255",
                 [](Bytes& b) {
                   PutText(b, 45629, "ABCDEFGHI");
                   // Cut to 9 and not to 6, since for reading the alias counts the 3 bytes after
                   // its slot.
                   b[45629] = 255;
                 },
                 [] { return EditTexts.Alias.Str(); }, "ABCDEFGHI"}),
    testnames::PrintedName());

TEST_F(NodeConfigTest, StoringWhatWasLoadedLeavesTheImageAsItWas) {
  Bytes start = SampleImage();
  // Compares the whole image, including the filler behind short texts and the reserved bytes of
  // the port records.
  EXPECT_EQ(LoadChangeStore(start), start);
}

// One change of an edit text and the bytes it stores at an offset.
struct StoreCase {
  const char* what;
  std::function<void()> change;
  // `at` and the size of `expected` form the window that may change; a byte outside it must equal
  // the starting image.
  std::size_t at;
  Bytes expected;
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.what; }

class StoreConversionTest : public NodeConfigTest, public ::testing::WithParamInterface<StoreCase> {};

// A number too big for its field keeps its low bits: 300 is 0x12C and stores 44, 513 stores 1 in a
// byte, and 65541 stores 5 in a word.
TEST_P(StoreConversionTest, StoresItsLowOrderBits) {
  Bytes start = SampleImage();
  Bytes after = LoadChangeStore(start, GetParam().change);
  // Fatal, because the loop below indexes both images with the same offsets.
  ASSERT_EQ(after.size(), start.size());
  const auto& c = GetParam();
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i >= c.at && i < c.at + c.expected.size())
      EXPECT_EQ(after[i], c.expected[i - c.at]) << c.what << " at " << i;
    else
      EXPECT_EQ(after[i], start[i]) << c.what << " changed " << i;
  }
}

// The text is copied into the function, which runs later, between the load and the store.
std::function<void()> SetPortText(int p, int n, std::string text) {
  return [p, n, text] { EditTexts.PortTexts[p][n] = text; };
}
std::function<void()> SetSpeed(std::string text) {
  return [text] { EditTexts.SpeedText = text; };
}

// A text that is no whole number stores 0, and so do trailing blanks, though leading blanks are
// accepted. $ marks hexadecimal; $80000000 keeps its bits while decimal 2147483648 stores 0. For a
// flag SI alone gives 1, in capitals and with no blank. Speed is divided by 1600 toward zero: 3199
// gives 1, -1599 gives 0, -3200 gives -2 (FE FF), and 104857600 gives 65536, whose low 16 bits are
// 0.
INSTANTIATE_TEST_SUITE_P(
    Values, StoreConversionTest,
    ::testing::Values(
        StoreCase{"TxDelay 300", SetPortText(0, 2, "300"), PortAt(0) + 10, {44}},
        StoreCase{"TxDecay -1", SetPortText(1, 3, "-1"), PortAt(1) + 11, {255}},
        StoreCase{"TxRandomMax $1FF", SetPortText(3, 6, "$1FF"), PortAt(3) + 14, {255}},
        StoreCase{"MaxFrame 513", SetPortText(2, 11, "513"), 65113, {1}},
        StoreCase{"Frack 65536+5", SetPortText(0, 9, "65541"), PortAt(0) + 17, {5, 0}},
        StoreCase{"WatchDog -2", SetPortText(3, 10, "-2"), PortAt(3) + 19, {0xFE, 0xFF}},
        StoreCase{"clock 000001", SetPortText(2, 0, "000001"), PortAt(2) + 5, {1}},
        StoreCase{"clock 257", SetPortText(2, 0, "257"), PortAt(2) + 5, {1}},
        StoreCase{"baud -1", SetPortText(1, 1, "-1"), PortAt(1) + 6, {0xFF, 0xFF, 0xFF, 0xFF}},
        StoreCase{"baud $80000000", SetPortText(1, 1, "$80000000"), PortAt(1) + 6, {0, 0, 0, 0x80}},
        StoreCase{"baud 2147483648", SetPortText(1, 1, "2147483648"), PortAt(1) + 6, {0, 0, 0, 0}},
        StoreCase{"baud 57600", SetPortText(1, 1, "57600"), PortAt(1) + 6, {0x00, 0xE1, 0, 0}},
        StoreCase{"empty TxDelay", SetPortText(0, 2, ""), PortAt(0) + 10, {0}},
        StoreCase{"TxDelay 1.5", SetPortText(0, 2, "1.5"), PortAt(0) + 10, {0}},
        StoreCase{"Frack 1E3", SetPortText(0, 9, "1E3"), PortAt(0) + 17, {0, 0}},
        StoreCase{"Frack with trailing blanks", SetPortText(0, 9, "400  "), PortAt(0) + 17, {0, 0}},
        StoreCase{"Frack with leading blanks", SetPortText(0, 9, "  500"), PortAt(0) + 17, {0xF4, 1}},
        StoreCase{"IgnoreDcd S", SetPortText(0, 7, "S"), PortAt(0) + 15, {0}},
        StoreCase{"IgnoreDcd NO", SetPortText(0, 7, "NO"), PortAt(0) + 15, {0}},
        StoreCase{"IgnoreDcd si", SetPortText(0, 7, "si"), PortAt(0) + 15, {0}},
        StoreCase{"IgnoreDcd SI blank", SetPortText(0, 7, "SI "), PortAt(0) + 15, {0}},
        StoreCase{"KissMode SI", SetPortText(2, 8, "SI"), PortAt(2) + 16, {1}},
        StoreCase{"speed 3200", SetSpeed("3200"), 65076, {2, 0}},
        StoreCase{"speed 3199", SetSpeed("3199"), 65076, {1, 0}},
        StoreCase{"speed 1599", SetSpeed("1599"), 65076, {0, 0}},
        StoreCase{"speed -3200", SetSpeed("-3200"), 65076, {0xFE, 0xFF}},
        StoreCase{"speed -1599", SetSpeed("-1599"), 65076, {0, 0}},
        StoreCase{"speed 65536*1600", SetSpeed("104857600"), 65076, {0, 0}},
        StoreCase{"speed with zeros", SetSpeed("0000004800"), 65076, {3, 0}},
        StoreCase{"key 300", [] { EditTexts.KeyTexts[1] = "300"; }, 65107, {44}},
        StoreCase{"key not a number", [] { EditTexts.KeyTexts[4] = "x"; }, 65110, {0}},
        StoreCase{"call sign of 6", [] { EditTexts.CallSign = "IW0XYZ"; }, 45619,
                  {6, 'I', 'W', '0', 'X', 'Y', 'Z'}},
        StoreCase{"call sign of 9", [] { EditTexts.CallSign = "IK1ABC-15"; }, 45619,
                  {9, 'I', 'K', '1', 'A', 'B', 'C', '-', '1', '5'}},
        StoreCase{"alias of 2", [] { EditTexts.Alias = "AB"; }, 45629, {2, 'A', 'B'}},
        StoreCase{"transparent call", [] { EditTexts.TransparentCalls[2] = "XYZ"; }, 65092, {3, 'X', 'Y', 'Z'}},
        StoreCase{"transparent call emptied", [] { EditTexts.TransparentCalls[1] = ""; }, 65085, {0}}),
    testnames::PrintedName());

// A length byte beyond its slot's maximum is read as the maximum; the store writes it
// back as it was while the text stays unchanged, and the text's own length once it
// is changed (even to a text of the maximum).
struct OversizedLength {
  const char* what;
  std::size_t at;
  std::uint8_t length;
  std::function<void()> change;  // none: the text is left alone
  std::uint8_t stored;
};

void PrintTo(const OversizedLength& c, std::ostream* os) { *os << c.what; }

class OversizedLengthTest : public NodeConfigTest, public ::testing::WithParamInterface<OversizedLength> {};

TEST_P(OversizedLengthTest, StaysUntilTheTextIsChanged) {
  const auto& c = GetParam();
  Bytes start = SampleImage();
  // Only the length byte is altered; the characters of the sample stay behind it.
  start[c.at] = c.length;
  Bytes after = LoadChangeStore(start, c.change);
  ASSERT_EQ(after.size(), start.size());
  EXPECT_EQ(after[c.at], c.stored);
  // An empty std::function is false, so this full comparison is for the untouched cases, where
  // even the odd length byte has to come back.
  if (!c.change) {
    EXPECT_EQ(after, start) << "an untouched slot changed";
  }
}

// The cases that set a text of the maximum length matter most: 0xC8 is read as 6 for a transparent
// call, and XYZXYZ is also 6 long, so comparing lengths alone would miss the change and write 0xC8
// back.
INSTANTIATE_TEST_SUITE_P(
    Slots, OversizedLengthTest,
    ::testing::Values(
        OversizedLength{"call sign untouched", 45619, 0xC8, {}, 0xC8},
        OversizedLength{"call sign changed", 45619, 0xC8, [] { EditTexts.CallSign = "IZ9ZZZ"; }, 6},
        OversizedLength{"call sign changed to nine", 45619, 0xC8, [] { EditTexts.CallSign = "IZ9ZZZ-15"; }, 9},
        OversizedLength{"alias untouched", 45629, 0x0C, {}, 0x0C},
        OversizedLength{"alias changed", 45629, 0x0C, [] { EditTexts.Alias = "MILANO"; }, 6},
        OversizedLength{"transparent call 1 untouched", 65078, 0xC8, {}, 0xC8},
        OversizedLength{"transparent call 4 untouched", 65099, 7, {}, 7},
        OversizedLength{"transparent call 1 changed", 65078, 0xC8, [] { EditTexts.TransparentCalls[0] = "AB"; }, 2},
        OversizedLength{"transparent call 1 set to its maximum", 65078, 0xC8,
                        [] { EditTexts.TransparentCalls[0] = "XYZXYZ"; }, 6}),
    testnames::PrintedName());

// A flag is loaded as SI or NO, so its exact non-zero value is lost: 5 becomes SI and SI is stored
// as 1. Unlike an oversized length byte, it is not kept when the text is untouched.
TEST_F(NodeConfigTest, AFlagByteOfFiveStoresBackAsOne) {
  Bytes start = SampleImage();
  start[PortAt(1) + 16] = 5;
  Bytes after = LoadChangeStore(start);
  EXPECT_EQ(EditTexts.PortTexts[1][8].Str(), "SI");
  EXPECT_EQ(after[PortAt(1) + 16], 1);
}

TEST_F(NodeConfigTest, AnAliasWritesSixCharactersAndNeverTheThreeBytesAfterItsSlot) {
  Bytes start = SampleImage();
  PutText(start, 45629, "ABCDEFGHI");  // 9 characters over the slot and the bytes after it
  Bytes after = LoadChangeStore(start, [] { EditTexts.Alias = "MILANO"; });
  const Bytes slot = {6, 'M', 'I', 'L', 'A', 'N', 'O'};
  EXPECT_EQ(Bytes(after.begin() + 45629, after.begin() + 45636), slot);
  EXPECT_EQ(Bytes(after.begin() + 45636, after.begin() + 45639), Bytes({'G', 'H', 'I'}));
}

TEST_F(NodeConfigTest, StoreWritesOnlyTheSevenAreas) {
  Bytes start = SampleImage();
  // Edits every kind of text at once, so each of the seven areas gets new contents.
  Bytes after = LoadChangeStore(start, [] {
    EditTexts.CallSign = "IZ9ZZZ";
    EditTexts.Alias = "ROMA";
    for (auto& k : EditTexts.KeyTexts) k = "9";
    EditTexts.SpeedText = "16000";
    for (auto& port : EditTexts.PortTexts)
      for (auto& text : port) text = "77";
    for (auto& call : EditTexts.TransparentCalls) call = "QQQQQQ";
  });
  ASSERT_EQ(after.size(), start.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (!Written(i)) {
      EXPECT_EQ(after[i], start[i]) << "offset " << i;
    }
  }
  // The first five bytes of a port record lie inside a written area, so the loop above passes over
  // them and they need this check of their own.
  for (int p = 0; p < PortCount; ++p)
    for (std::size_t i = 0; i < 5; ++i)
      EXPECT_EQ(after[PortAt(p) + i], start[PortAt(p) + i]) << "reserved byte " << i << " of port " << p + 1;
  for (std::size_t i = 45636; i < 45639; ++i) EXPECT_EQ(after[i], start[i]) << "after the alias slot";
  // ...and it did write them.
  EXPECT_EQ(after[PortAt(2) + 10], 77);
  // 16000 / 1600 = 10, which fits in the low byte of the clock word.
  EXPECT_EQ(after[65076], 10);
  EXPECT_EQ(after[65106], 9);
  EXPECT_EQ(after[65099], 6);
}

TEST_F(NodeConfigTest, ATooShortImageIsNeitherLoadedNorWritten) {
  // An empty file, one ending right before the call sign, one ending inside the port records, and
  // one lacking just the last MaxFrame byte at 65114.
  for (std::size_t size : {std::size_t{0}, std::size_t{45619}, std::size_t{65000}, std::size_t{65114}}) {
    Bytes start = SampleImage(size);
    Write(start);
    // Known texts put in before the load, to show that a refused load takes over nothing, not even
    // the parts that fit in the file.
    Node.CallSign = "BEFORE";
    EditTexts.SpeedText = "1";
    Open();
    EXPECT_FALSE(LoadConfig(image_)) << size;
    EXPECT_EQ(Node.CallSign.Str(), "BEFORE") << size;
    EXPECT_EQ(EditTexts.SpeedText.Str(), "1") << size;
    // The store refuses too, and the comparison after the close shows that the file was neither
    // altered nor made longer.
    EXPECT_FALSE(StoreConfig(image_)) << size;
    Close();
    EXPECT_EQ(Read(), start) << size;
  }
}

TEST_F(NodeConfigTest, AnImageJustLongEnoughIsLoaded) {
  // 65111 + 4 = 65115: the image ends with the MaxFrame byte of the fourth port.
  Bytes start = SampleImage(65115);
  EXPECT_EQ(LoadChangeStore(start), start);
}

TEST_F(NodeConfigTest, AFailedWriteIsAFailedStore) {
  // Through a read-only descriptor the load succeeds and the write is the first thing to fail.
  OpenThrough(O_RDONLY);
  ASSERT_TRUE(LoadConfig(image_));
  EditTexts.CallSign = "IZ9ZZZ";
  EXPECT_FALSE(StoreConfig(image_));
  EXPECT_TRUE(image_.failed);
}

// A read that fails is told apart from a short image: the failure is noted with its
// errno, and nothing of the block is taken.
TEST_F(NodeConfigTest, AFailedReadIsNotedWithItsErrorAndLoadsNothing) {
  // Reading a descriptor opened for writing only fails with EBADF, the errno checked below.
  OpenThrough(O_WRONLY);
  Node.CallSign = "BEFORE";
  EXPECT_FALSE(LoadConfig(image_));
  EXPECT_TRUE(image_.failed);
  EXPECT_EQ(image_.error, EBADF);
  EXPECT_EQ(Node.CallSign.Str(), "BEFORE");
}

TEST_F(NodeConfigTest, AShortImageIsNotAFailedRead) {
  Write(SampleImage(1000));
  Open();
  EXPECT_FALSE(LoadConfig(image_));
  // Here the reads work and the file merely ends early, so a caller can tell a short image from a
  // read error by this flag.
  EXPECT_FALSE(image_.failed);
}

// The confirmed store writes nothing into an image whose name was taken over by
// another file, and stores into the one it holds otherwise.
TEST_F(NodeConfigTest, TheConfirmedStoreWritesOnlyWhileTheNameLeadsToTheImage) {
  Bytes start = SampleImage();
  Write(start);
  Open();
  ASSERT_TRUE(LoadConfig(image_));
  EditTexts.CallSign = "IZ9ZZZ";
  const std::string moved = (dir_ / "OLD.IMG").string();
  // The open descriptor follows the file to its new name, so from here image_ and path_ lead to
  // different files.
  fs::rename(path_, moved);
  Write(start);  // a new file under the name
  // The refusal must leave both files alone: the new one under the name and the renamed one still
  // held open.
  EXPECT_EQ(StoreIntoImage(image_), ImageStore::Replaced);
  EXPECT_EQ(Read(), start);
  std::ifstream in(moved, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), start) << "the store wrote into the file it had open";
  Close();

  Open();
  // Loads again from the new file, which puts IK1ABC back in the call sign before it is edited.
  ASSERT_TRUE(LoadConfig(image_));
  EditTexts.CallSign = "IZ9ZZZ";
  EXPECT_EQ(StoreIntoImage(image_), ImageStore::Stored);
  Close();
  EXPECT_EQ(Read()[45620], 'I');
  EXPECT_EQ(Read()[45619], 6);
}

TEST_F(NodeConfigTest, OpenNeverCreatesNorTruncates) {
  ImageFile missing;
  EXPECT_EQ(OpenImage(missing, (dir_ / "NONE.IMG").c_str()), ImageOpen::NotFound);
  EXPECT_FALSE(fs::exists(dir_ / "NONE.IMG"));
  Bytes start = SampleImage();
  Write(start);
  Open();
  Close();
  // The -1 is what tells TearDown that there is nothing left to close.
  EXPECT_EQ(image_.fd, -1);
  EXPECT_EQ(Read(), start);
}

using NodeConfigDeathTest = NodeConfigTest;

// EXPECT_EXIT runs its statement in a child process and matches the child's exit status and error
// output, so the test itself carries on after each exit.
TEST_F(NodeConfigDeathTest, APositioningFailureEndsWithTheIoErrorReport) {
  // A pipe cannot be positioned, so seeking to 45619 fails on either end before a byte is moved.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ImageFile pipeImage;
  pipeImage.fd = pipeFds[0];
  std::uint8_t buffer[10] = {};
  // Set before the child starts, since the report begins with this name.
  SetProgramName("CONFNODO");
  EXPECT_EXIT(ReadAt(pipeImage, buffer, 10, 45619), ::testing::ExitedWithCode(IoErrorStatus),
              "CONFNODO: VRKNODE1.IMG: posizionamento impossibile");
  // The write end, for the same failure on the writing side.
  pipeImage.fd = pipeFds[1];
  EXPECT_EXIT(WriteAt(pipeImage, buffer, 10, 45619), ::testing::ExitedWithCode(IoErrorStatus),
              "CONFNODO: VRKNODE1.IMG: posizionamento impossibile");
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST_F(NodeConfigDeathTest, AFailedCloseEndsWithTheIoErrorReport) {
  Write(SampleImage());
  Open();
  ::close(image_.fd);  // already gone: the close of the image fails
  SetProgramName("CONFNODO");
  // The descriptor was closed behind the image's back, so closing it again gives EBADF, and the
  // report carries that error's text.
  EXPECT_EXIT(CloseImage(image_), ::testing::ExitedWithCode(IoErrorStatus), "VRKNODE1.IMG: descrittore di file non valido");
  // CloseImage ran in the child, so here image_ still holds the dead number. Clearing it keeps
  // TearDown from closing a descriptor that may since have been given to something else.
  image_.fd = -1;
}

}  // namespace
