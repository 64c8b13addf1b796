// The upload encoding against a reference written here straight from the format:
// the worked examples byte for byte, and whole upload files for many input sizes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/runprogram.h"
#include "prepcar/encoder.h"
#include "prepcar/upload.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The reference: one group as the encoding table says, bit by bit.
Bytes ReferenceGroup(const std::uint8_t s[7], bool final) {
  static const std::uint8_t flag[7] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40, 0x80};
  Bytes e(8);
  std::uint8_t flags = 0;
  for (int i = 0; i < 7; ++i) {
    bool bit5 = (s[i] & 0x20) != 0;
    e[i] = bit5 ? s[i] : static_cast<std::uint8_t>(s[i] + 0x20);
    if (!bit5) flags = static_cast<std::uint8_t>(flags + flag[i]);
  }
  e[7] = static_cast<std::uint8_t>(flags | (final ? 0x40 : 0x20));
  return e;
}

struct ReferenceUpload {
  long long groups;
  std::uint32_t sum;
  Bytes file;
};

// The whole upload file of an image held in memory.
ReferenceUpload Reference(const Bytes& image) {
  ReferenceUpload r{};
  long long size = static_cast<long long>(image.size());
  r.groups = size >= 256 ? (size - 256) / 7 + 1 : -((256 - size) / 7) + 1;
  for (long long g = 0; g < r.groups; ++g) {
    std::uint8_t s[7] = {};
    for (int i = 0; i < 7; ++i) {
      std::size_t at = static_cast<std::size_t>(7 * g + i);
      if (at < image.size()) s[i] = image[at];
      r.sum += s[i];
    }
    Bytes e = ReferenceGroup(s, false);
    r.file.insert(r.file.end(), e.begin(), e.end());
  }
  std::uint8_t s[7] = {static_cast<std::uint8_t>(r.sum & 0xFF), static_cast<std::uint8_t>(r.sum >> 8 & 0xFF),
                       static_cast<std::uint8_t>(r.sum >> 16 & 0xFF), static_cast<std::uint8_t>(r.sum >> 24), 0, 0,
                       0};
  Bytes e = ReferenceGroup(s, true);
  r.file.insert(r.file.end(), e.begin(), e.end());
  r.file.push_back(0x0D);
  return r;
}

Bytes Hex(const std::string& text) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < text.size(); i += 3)
    b.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return b;
}

Bytes Image(std::size_t size, std::uint32_t seed) {
  Bytes b(size);
  for (auto& c : b) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<std::uint8_t>(seed >> 24);
  }
  return b;
}

TEST(GroupCount, FromTheInputSize) {
  struct Case {
    std::int32_t size, groups;
  } cases[] = {{0, -35}, {1, -35}, {4, -35}, {5, -34}, {242, -1}, {243, 0}, {249, 0}, {250, 1},
               {255, 1}, {256, 1}, {262, 1}, {263, 2}, {269, 2}, {270, 3}, {65536, 9326},
               {2147483647, 306783342}, {-1, -35}};
  for (const auto& c : cases) EXPECT_EQ(GroupCount(c.size), c.groups) << c.size;
}

TEST(GroupCount, TheSubtractionWrapsAt32Bits) {
  // Sizes of 2 GiB to 2 GiB + 255 bytes are negative as 32-bit numbers; less 256 they
  // wrap round to the top of the range, so the count goes on from 2 GiB - 1 and the
  // groups still end inside the file. From 2 GiB + 256 on the count is negative.
  struct Case {
    std::int32_t size, groups;
  } cases[] = {{INT32_MIN, 306783342}, {INT32_MIN + 255, 306783379}, {INT32_MIN + 256, -306783377}};
  for (const auto& c : cases) {
    EXPECT_EQ(GroupCount(c.size), c.groups) << c.size;
    if (c.groups > 0) {
      EXPECT_LE(7LL * c.groups, 2147483648LL + (static_cast<long long>(c.size) - INT32_MIN)) << c.size;
    }
  }
}

TEST(EncodeGroup, FollowsTheTableForEveryByteValueInEveryPlace) {
  for (int place = 0; place < 7; ++place)
    for (int value = 0; value < 256; ++value) {
      std::uint8_t s[7] = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67};
      s[place] = static_cast<std::uint8_t>(value);
      for (bool final : {false, true}) {
        std::uint8_t e[8];
        EncodeGroup(s, e, final ? FinalGroupMark : DataGroupMark);
        EXPECT_EQ(Bytes(e, e + 8), ReferenceGroup(s, final)) << "place " << place << " value " << value;
        if (final) continue;  // its mark shares the bit of the sixth byte, which is always zero there
        // Each source byte of a data group comes back from its encoded byte and its flag.
        static const std::uint8_t flag[7] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40, 0x80};
        std::uint8_t back = (e[7] & flag[place]) != 0 ? static_cast<std::uint8_t>(e[place] & ~0x20) : e[place];
        EXPECT_EQ(back, value);
      }
    }
}

TEST(EncodeGroup, WorkedExamples) {
  struct Case {
    const char* source;
    std::uint8_t mark;
    const char* encoded;
  } cases[] = {
      {"41 42 43 44 45 46 47", DataGroupMark, "61 62 63 64 65 66 67 FF"},
      {"61 62 63 64 65 66 67", DataGroupMark, "61 62 63 64 65 66 67 20"},
      {"00 00 00 00 00 00 00", DataGroupMark, "20 20 20 20 20 20 20 FF"},
      {"FF FF FF FF FF FF FF", DataGroupMark, "FF FF FF FF FF FF FF 20"},
      {"DC 01 00 00 00 00 00", FinalGroupMark, "FC 21 20 20 20 20 20 DF"},  // the sum 476
      {"BC 02 00 00 00 00 00", FinalGroupMark, "BC 22 20 20 20 20 20 DE"},  // the sum 700
  };
  for (const auto& c : cases) {
    Bytes s = Hex(std::string(c.source) + " ");
    std::uint8_t e[8];
    EncodeGroup(s.data(), e, c.mark);
    EXPECT_EQ(Bytes(e, e + 8), Hex(std::string(c.encoded) + " ")) << c.source;
  }
}

TEST(EncodeTrailer, CarriesTheSumLeastSignificantFirstAndTheEndMark) {
  struct Case {
    std::uint32_t sum;
    const char* trailer;
  } cases[] = {
      {476, "FC 21 20 20 20 20 20 DF 0D"},
      {700, "BC 22 20 20 20 20 20 DE 0D"},
      {0, "20 20 20 20 20 20 20 DF 0D"},
      {0xFFFFFFFF, "FF FF FF FF 20 20 20 D0 0D"},
      {0x20406080, "A0 60 60 20 20 20 20 D5 0D"},
  };
  for (const auto& c : cases) {
    std::uint8_t t[TrailerSize];
    EncodeTrailer(c.sum, t);
    EXPECT_EQ(Bytes(t, t + TrailerSize), Hex(std::string(c.trailer) + " ")) << c.sum;
  }
}

TEST(EncodeDataGroups, EveryGroupAsTheReferenceWithItsSum) {
  // Groups of every length a block can have, of the highest and of random bytes.
  for (std::size_t groups : {1, 2, 63, 64, 65, 127, 128, 129, 1000}) {
    for (bool high : {true, false}) {
      Bytes s = high ? Bytes(7 * groups, 0xFF) : Image(7 * groups, static_cast<std::uint32_t>(groups));
      Bytes e(8 * groups);
      std::uint32_t want = 0;
      for (auto b : s) want += b;
      EXPECT_EQ(EncodeDataGroups(s.data(), groups, e.data(), 5), want + 5) << groups;
      for (std::size_t g = 0; g < groups; ++g)
        ASSERT_EQ(Bytes(e.begin() + static_cast<long>(8 * g), e.begin() + static_cast<long>(8 * g + 8)),
                  ReferenceGroup(&s[7 * g], false))
            << groups << " group " << g;
    }
  }
}

TEST(EncodeDataGroups, SumsTheSourceBytesWrappingAt32Bits) {
  Bytes s(7 * 3, 0xFF);
  Bytes e(8 * 3);
  EXPECT_EQ(EncodeDataGroups(s.data(), 3, e.data(), 0), 21u * 255u);
  EXPECT_EQ(EncodeDataGroups(s.data(), 3, e.data(), 0xFFFFFFFFu), 21u * 255u - 1u);
  for (std::size_t g = 0; g < 3; ++g) EXPECT_EQ(e[8 * g + 7], 0x20);
}

// Every way of encoding the processor runs gives the scalar loop's bytes and sum, for
// every number of groups around the vector widths and the stream's blocks, on random
// bytes and on the patterns where bit 5 and the sum's lanes are at their limits. The
// source is exactly as long as its groups (a read past it shows under the sanitizers),
// and nothing is written past the groups' bytes.
TEST(EncodeDataGroups, TheVectorPathsGiveTheScalarLoopsBytes) {
  std::vector<std::size_t> sizes;
  for (std::size_t g = 0; g <= 40; ++g) sizes.push_back(g);
  for (std::size_t around : {64, 128, 1024, 8192, 16384})
    for (std::size_t g = around - 6; g <= around + 6; ++g) sizes.push_back(g);
  const struct {
    const char* name;
    std::uint8_t (*byte)(std::size_t at, std::uint32_t random);
  } patterns[] = {
      {"random", [](std::size_t, std::uint32_t r) { return static_cast<std::uint8_t>(r >> 24); }},
      {"all 0xFF", [](std::size_t, std::uint32_t) { return std::uint8_t{0xFF}; }},
      {"all zero", [](std::size_t, std::uint32_t) { return std::uint8_t{0}; }},
      {"bit 5 alone, every other byte",
       [](std::size_t at, std::uint32_t) { return static_cast<std::uint8_t>(at % 2 == 0 ? 0x20 : 0xDF); }},
  };
  bool ranAVectorPath = false;
  for (EncoderPath path : {EncoderPath::Avx2}) {
    if (!EncoderPathRuns(path)) continue;
    ranAVectorPath = true;
    for (const auto& pattern : patterns) {
      for (std::size_t groups : sizes) {
        Bytes source(7 * groups);
        std::uint32_t random = static_cast<std::uint32_t>(groups) * 2654435761u + 1;
        for (std::size_t i = 0; i < source.size(); ++i) {
          random = random * 1664525u + 1013904223u;
          source[i] = pattern.byte(i, random);
        }
        constexpr std::size_t Guard = 64;
        Bytes want(8 * groups + Guard, 0xA5), got(8 * groups + Guard, 0xA5);
        const std::uint32_t start = static_cast<std::uint32_t>(groups) * 0x9E3779B9u;
        const std::uint32_t wantSum = EncodeDataGroupsWith(EncoderPath::Scalar, source.data(), groups, want.data(), start);
        EXPECT_EQ(EncodeDataGroupsWith(path, source.data(), groups, got.data(), start), wantSum)
            << pattern.name << ", " << groups << " groups";
        ASSERT_EQ(got, want) << pattern.name << ", " << groups << " groups";
      }
    }
  }
  // And the one the program uses is one of them.
  Bytes source = Image(7 * 100, 7), want(800), got(800);
  EXPECT_EQ(EncodeDataGroups(source.data(), 100, got.data(), 3),
            EncodeDataGroupsWith(EncoderPath::Scalar, source.data(), 100, want.data(), 3));
  EXPECT_EQ(got, want);
  if (!ranAVectorPath) GTEST_SKIP() << "this processor has none of the vector instructions the encoder uses";
}

// The streamed upload between real files.
class UploadTest : public runprogram::ScratchTest {
 protected:
  // Runs the data groups and the trailer over `image`, as the program does.
  Bytes Upload(const Bytes& image, std::int32_t groups, std::uint32_t& sum) {
    {
      std::ofstream(dir_ / "IN.IMG", std::ios::binary)
          .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    int in = ::open((dir_ / "IN.IMG").c_str(), O_RDONLY);
    int out = ::open((dir_ / "IN.UPL").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(in, 0);
    EXPECT_GE(out, 0);
    UploadStatus data = WriteDataGroups(in, out, groups);
    EXPECT_FALSE(data.writeFailed);
    UploadStatus trailer = WriteTrailer(out, data.sum);
    EXPECT_FALSE(trailer.writeFailed);
    ::close(in);
    ::close(out);
    sum = data.sum;
    return runprogram::ReadBytes(dir_ / "IN.UPL");
  }
};

TEST_F(UploadTest, WholeFilesMatchTheReferenceForManySizes) {
  // Around the group count's steps, and across the blocks the stream reads.
  for (std::size_t size : {0, 1, 249, 250, 255, 256, 262, 263, 1000, 65534, 65536, 7 * 8192 + 249, 7 * 8192 + 256,
                           65536 + 7 * 9362, 300001}) {
    Bytes image = Image(size, static_cast<std::uint32_t>(size));
    ReferenceUpload want = Reference(image);
    std::int32_t groups = GroupCount(static_cast<std::int32_t>(size));
    ASSERT_EQ(groups, want.groups) << size;
    std::uint32_t sum = 0;
    Bytes got = Upload(image, groups, sum);
    EXPECT_EQ(sum, want.sum) << size;
    ASSERT_EQ(got.size(), want.file.size()) << size;
    EXPECT_EQ(got, want.file) << size;
    EXPECT_EQ(got.size(), groups > 0 ? 8u * static_cast<std::size_t>(groups) + 9u : 9u) << size;
  }
}

TEST_F(UploadTest, LargeBytesSumWithoutLoss) {
  // The highest byte values over many groups and blocks: no part of the sum may overflow.
  for (std::uint8_t value : {std::uint8_t{0xFF}, std::uint8_t{0xDF}, std::uint8_t{0x80}}) {
    Bytes image(200000, value);
    ReferenceUpload want = Reference(image);
    std::uint32_t sum = 0;
    Bytes got = Upload(image, GroupCount(200000), sum);
    EXPECT_EQ(sum, want.sum) << int{value};
    EXPECT_EQ(got, want.file) << int{value};
  }
}

TEST_F(UploadTest, TheWorkedExample) {
  Bytes image(256, 0);
  for (int i = 0; i < 7; ++i) image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('A' + i);
  std::uint32_t sum = 0;
  Bytes got = Upload(image, GroupCount(256), sum);
  EXPECT_EQ(sum, 476u);
  EXPECT_EQ(got, Hex("61 62 63 64 65 66 67 FF FC 21 20 20 20 20 20 DF 0D "));
}

TEST_F(UploadTest, A65536ByteImageLeavesOutItsLast254Bytes) {
  Bytes image = Image(65536, 7);
  std::uint32_t sum = 0;
  Bytes got = Upload(image, GroupCount(65536), sum);
  EXPECT_EQ(got.size(), 8u * 9326u + 9u);
  std::uint32_t sent = 0;
  for (std::size_t i = 0; i < 65536 - 254; ++i) sent += image[i];
  EXPECT_EQ(sum, sent);
}

TEST_F(UploadTest, BytesPastTheEndOfTheInputCountAsZero) {
  // More groups than the file holds: the short read leaves zeros.
  Bytes image = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x61, 0x62, 0x63};
  std::uint32_t sum = 0;
  Bytes got = Upload(image, 3, sum);
  EXPECT_EQ(sum, 0x41u + 0x42 + 0x43 + 0x44 + 0x45 + 0x46 + 0x47 + 0x61 + 0x62 + 0x63);
  Bytes padded = image;
  padded.resize(21, 0);
  Bytes want;
  for (std::size_t g = 0; g < 3; ++g) {
    Bytes e = ReferenceGroup(&padded[7 * g], false);
    want.insert(want.end(), e.begin(), e.end());
  }
  got.resize(want.size());
  EXPECT_EQ(got, want);
}

TEST_F(UploadTest, AFullDiskIsAFailedWrite) {
  int in = ::open("/dev/zero", O_RDONLY);
  int out = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  UploadStatus data = WriteDataGroups(in, out, 10);
  EXPECT_TRUE(data.writeFailed);
  EXPECT_EQ(data.error, ENOSPC);
  UploadStatus trailer = WriteTrailer(out, 0);
  EXPECT_TRUE(trailer.writeFailed);
  EXPECT_EQ(trailer.error, ENOSPC);
  ::close(in);
  ::close(out);
}

// A read that fails (here of a directory) is no end of the image: nothing is encoded
// from it, and the failure is told.
TEST_F(UploadTest, AFailedReadIsNoEndOfTheImage) {
  int in = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  int out = ::open((dir_ / "OUT.UPL").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  UploadStatus data = WriteDataGroups(in, out, 10);
  EXPECT_TRUE(data.readFailed);
  EXPECT_FALSE(data.writeFailed);
  EXPECT_EQ(data.error, EISDIR);
  ::close(in);
  ::close(out);
  EXPECT_EQ(fs::file_size(dir_ / "OUT.UPL"), 0u);
}

TEST_F(UploadTest, NoGroupsWritesNothing) {
  int in = ::open("/dev/zero", O_RDONLY);
  int out = ::open((dir_ / "EMPTY.UPL").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::int32_t groups : {0, -35}) {
    UploadStatus data = WriteDataGroups(in, out, groups);
    EXPECT_FALSE(data.writeFailed);
    EXPECT_EQ(data.sum, 0u);
  }
  ::close(in);
  ::close(out);
  EXPECT_EQ(fs::file_size(dir_ / "EMPTY.UPL"), 0u);
}

}  // namespace
