// PREPCAR as the sysop runs it: the real program in a scratch directory, its console
// lines, its files and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/runprogram.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using runprogram::Outcome;

// Runs the real program in a scratch directory and compares its status, console text and upload
// file with values worked out by hand. The tests share one arithmetic: an image of S bytes has (S
// - 256) / 7 + 1 data groups, each 7 image bytes becoming 8 upload bytes, followed by a 9-byte
// trailer that carries the byte sum. A test puts its image in place first, calls Run, then reads
// back what the directory holds; Files and ReadFile see the state the last run left.
class PrepcarE2E : public runprogram::ScratchTest {
 protected:
  // Runs PREPCAR in the scratch directory; stdout goes to `stdoutPath` when given.
  Outcome Run(const std::vector<std::string>& args, const char* lang = "C.UTF-8", const char* stdoutPath = nullptr) {
    return runprogram::RunProgram("prepcar", dir_, args, lang, stdoutPath);
  }

  // Replaces whatever stood under the name, so a loop can reuse one name for cases of different
  // sizes.
  void WriteFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes ReadFile(const std::string& name) const { return runprogram::ReadBytes(dir_ / name); }
  // What the directory holds, hidden files left out.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting lets a test compare the list with a literal
    // one.
    std::sort(names.begin(), names.end());
    return names;
  }
};

const std::string Usage = "Immettere PREPCAR <nomefile> : input=.IMG output=.UPL\n";

TEST_F(PrepcarE2E, AWrongNumberOfArgumentsShowsTheUsageLine) {
  // With the image there, the refusal of NODO NODO comes from the count of arguments and not from
  // a missing file, which would give 21.
  WriteFile("NODO.IMG", Bytes(256, 0));
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"NODO", "NODO"}, {"a", "b", "c"}}) {
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 20) << args.size();
    EXPECT_EQ(o.out, Usage) << args.size();
    EXPECT_EQ(o.err, "");
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"NODO.IMG"});  // no file was opened nor made
}

// The extension is appended to the argument whatever it holds, so NODO.IMG is looked for as
// NODO.IMG.IMG, and a directory part stays in the message.
TEST_F(PrepcarE2E, AMissingInputIsReportedWithTheArgumentAsTyped) {
  struct Case {
    std::string arg, line;
  } cases[] = {
      {"NODO", "Il file NODO.IMG non \xC3\xA8 stato trovato\n"},
      {"NODO.IMG", "Il file NODO.IMG.IMG non \xC3\xA8 stato trovato\n"},
      {"sub/x", "Il file sub/x.IMG non \xC3\xA8 stato trovato\n"},
  };
  for (const auto& c : cases) {
    Outcome o = Run({c.arg});
    EXPECT_EQ(o.status, 21) << c.arg;
    EXPECT_EQ(o.out, c.line) << c.arg;
  }
  EXPECT_TRUE(Files().empty());  // and no upload file was created
}

// A name is outside input: shown as typed (its bytes are the user's, never taken for
// code page 437), but none of its bytes may drive the terminal, in the not-found line
// on standard output and in the I/O error report on standard error alike.
TEST_F(PrepcarE2E, ANameIsShownAsTypedAndCannotDriveTheTerminal) {
  struct Case {
    std::string name;
    bool utf8;  // LANG=C.UTF-8, else an 8-bit locale's name
    std::string shown;
  } cases[] = {
      {"x\x1B]2;TITLE\x07", true, "x\\x1B]2;TITLE\\x07"},
      {"x\x1B]2;TITLE\x07", false, "x\\x1B]2;TITLE\\x07"},
      {"\x9B" "2J", true, "\\x9B2J"},
      {"\x9B" "2J", false, "\\x9B2J"},
      {"\xC2\x9B" "2J", true, "\\xC2\\x9B2J"},
      {"\xC2\x9B" "2J", false, "\xC2\\x9B2J"},
      {"citt\xC3\xA0", true, "citt\xC3\xA0"},
      {"citt\xC3\xA0", false, "citt\xC3\xA0"},
  };
  for (const auto& c : cases) {
    const char* lang = c.utf8 ? "C.UTF-8" : "it_IT.ISO-8859-1";
    SCOPED_TRACE(std::string(lang) + " " + c.shown);
    Outcome o = Run({c.name}, lang);
    EXPECT_EQ(o.status, 21);
    EXPECT_EQ(o.out, "Il file " + c.shown + ".IMG non " + (c.utf8 ? "\xC3\xA8" : "\xE8") + " stato trovato\n");
    // The image there, a directory where its upload file should be.
    WriteFile(c.name + ".IMG", Bytes(256, 0));
    fs::create_directory(dir_ / (c.name + ".UPL"));
    o = Run({c.name}, lang);
    EXPECT_EQ(o.status, 74);
    EXPECT_EQ(o.err, "PREPCAR: " + c.shown + ".UPL: " + (c.utf8 ? "\xC3\xA8" : "\xE8") + " una directory\n");
    fs::remove(dir_ / (c.name + ".IMG"));
    fs::remove(dir_ / (c.name + ".UPL"));
  }
}

TEST_F(PrepcarE2E, ADirectoryIsNoImage) {
  fs::create_directory(dir_ / "D.IMG");
  Outcome o = Run({"D"});
  EXPECT_EQ(o.status, 21);
  EXPECT_FALSE(fs::exists(dir_ / "D.UPL"));
}

// The text in the locale's own set: UTF-8 where it names none (C, POSIX), Latin-1 or
// -15 where it names those, code page 437 only where it says so.
TEST_F(PrepcarE2E, TheTextIsInTheLocalesSet) {
  struct Case {
    const char* lang;
    const char* out;
  };
  for (const Case& c : {Case{"C", "Il file NODO.IMG non \xC3\xA8 stato trovato\n"},
                        Case{"POSIX", "Il file NODO.IMG non \xC3\xA8 stato trovato\n"},
                        Case{"it_IT.ISO-8859-1", "Il file NODO.IMG non \xE8 stato trovato\n"},
                        Case{"it_IT@euro", "Il file NODO.IMG non \xE8 stato trovato\n"},
                        Case{"en_US.IBM437", "Il file NODO.IMG non \x8A stato trovato\n"}}) {
    Outcome o = Run({"NODO"}, c.lang);
    EXPECT_EQ(o.status, 21) << c.lang;
    EXPECT_EQ(o.out, c.out) << c.lang;
  }
}

// The character set is taken from the locale's name, in either spelling of UTF-8, so the accented
// letter is still two bytes when the system has no such locale.
TEST_F(PrepcarE2E, AUtf8LocaleNameCountsWhereTheLocaleIsNotInstalled) {
  for (const char* lang : {"it_IT.UTF-8", "kobrax_XX.utf8"}) {
    Outcome o = Run({"NODO"}, lang);
    EXPECT_EQ(o.status, 21) << lang;
    EXPECT_EQ(o.out, "Il file NODO.IMG non \xC3\xA8 stato trovato\n") << lang;
  }
}

// 256 bytes make one data group, so only the first seven count: 8 + 9 = 17 upload bytes. Each byte
// gets bit 5 set, and the eighth byte flags which had it clear: FF for capitals, 20 for small
// letters. The sum follows, low byte first, as a group whose flag byte has its own bit 5 clear.
// 476 is 01DC, giving FC 21 and flag DF; 700 is 02BC, whose BC already has bit 5, so bit 0 of the
// flag drops too: DE.
TEST_F(PrepcarE2E, TheWorkedExamples) {
  struct Case {
    std::string first7, console;
    Bytes upload;
  } cases[] = {
      {"ABCDEFG", "1\n476\n",
       {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0xFF, 0xFC, 0x21, 0x20, 0x20, 0x20, 0x20, 0x20, 0xDF, 0x0D}},
      {"abcdefg", "1\n700\n",
       {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x20, 0xBC, 0x22, 0x20, 0x20, 0x20, 0x20, 0x20, 0xDE, 0x0D}},
  };
  for (const auto& c : cases) {
    Bytes image(256, 0);
    std::copy(c.first7.begin(), c.first7.end(), image.begin());
    WriteFile("NODO.IMG", image);
    Outcome o = Run({"NODO"});
    EXPECT_EQ(o.status, 0) << c.first7;
    EXPECT_EQ(o.out, c.console) << c.first7;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(ReadFile("NODO.UPL"), c.upload) << c.first7;
    EXPECT_EQ(ReadFile("NODO.IMG"), image) << "the image is only read";
  }
}

TEST_F(PrepcarE2E, SizesWithoutDataGroupsGiveNineBytes) {
  struct Case {
    std::size_t size;
    // The division truncates toward zero: size 0 gives -256 / 7 = -36, plus 1 is -35, and size 249
    // gives -1 + 1 = 0. With no group above zero nothing is summed, so the 0x41 bytes leave the
    // sum at 0.
    std::string console;
  } cases[] = {{0, "-35\n0\n"}, {1, "-35\n0\n"}, {249, "0\n0\n"}};
  const Bytes trailer = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xDF, 0x0D};
  for (const auto& c : cases) {
    WriteFile("N.IMG", Bytes(c.size, 0x41));
    Outcome o = Run({"N"});
    EXPECT_EQ(o.status, 0) << c.size;
    EXPECT_EQ(o.out, c.console) << c.size;
    EXPECT_EQ(ReadFile("N.UPL"), trailer) << c.size;
  }
}

TEST_F(PrepcarE2E, ASampleImageAndAnExistingUploadFileReplaced) {
  ASSERT_EQ(std::system(("'" + std::string(KOBRAX_BIN_DIR) + "/kobrax-mkimage' '" + (dir_ / "VRKNODE1.IMG").string() + "'")
                            .c_str()),
            0);
  // The new file is 74617 bytes; without truncation the old tail would remain and the size check
  // below would fail.
  WriteFile("VRKNODE1.UPL", Bytes(200000, 0x55));  // longer than the new one
  Bytes image = ReadFile("VRKNODE1.IMG");
  ASSERT_EQ(image.size(), 65536u);
  std::uint32_t sum = 0;
  // 65536 bytes give 9325 + 1 groups, which cover 65282 bytes; the last 254 are neither encoded
  // nor summed.
  for (std::size_t i = 0; i < 7 * 9326; ++i) sum += image[i];
  Outcome o = Run({"VRKNODE1"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "9326\n" + std::to_string(static_cast<std::int32_t>(sum)) + "\n");
  Bytes upload = ReadFile("VRKNODE1.UPL");
  ASSERT_EQ(upload.size(), 8u * 9326u + 9u);
  // Every byte has bit 5 set but the final flag byte and the end mark.
  for (std::size_t i = 0; i + 2 < upload.size(); ++i) EXPECT_NE(upload[i] & 0x20, 0) << i;
  EXPECT_EQ(upload[upload.size() - 2] & 0x20, 0);
  EXPECT_EQ(upload.back(), 0x0D);
}

TEST_F(PrepcarE2E, AReadOnlyImageIsEncodedToo) {
  // 263 bytes are the smallest size with two groups: 7 / 7 + 1 = 2, hence 2 * 8 + 9 = 25 upload
  // bytes.
  WriteFile("RO.IMG", Bytes(263, 0));
  fs::permissions(dir_ / "RO.IMG", fs::perms::owner_read);
  Outcome o = Run({"RO"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "2\n0\n");
  EXPECT_EQ(ReadFile("RO.UPL").size(), 25u);
}

TEST_F(PrepcarE2E, ADeviceAsTheUploadFileIsRefused) {
  WriteFile("FULL.IMG", Bytes(300000, 0x10));
  fs::create_symlink("/dev/full", dir_ / "FULL.UPL");
  Outcome o = Run({"FULL"});
  EXPECT_EQ(o.status, 74);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "PREPCAR: FULL.UPL: non \xC3\xA8 un file regolare\n");
}

TEST_F(PrepcarE2E, AnUploadFileThatCannotBeCreatedEndsWithTheIoErrorReport) {
  WriteFile("NODO.IMG", Bytes(256, 0));
  fs::create_directory(dir_ / "NODO.UPL");
  Outcome o = Run({"NODO"});
  EXPECT_EQ(o.status, 74);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "PREPCAR: NODO.UPL: \xC3\xA8 una directory\n");
}

// The group count is a signed 32-bit number of the size: up to 2 GiB - 1 the image
// is encoded as ever (sparse images, all zeros), from 2 GiB on it is refused.
TEST_F(PrepcarE2E, AnImageOf2GiBLess1IsTheLargestEncoded) {
  constexpr std::uintmax_t Size = 2147483647;
  constexpr std::uint64_t Groups = (Size - 256) / 7 + 1;
  constexpr std::uint64_t UploadSize = 8 * Groups + 9;
  // The upload file takes about 2.3 GiB of real data, unlike the sparse image; one more GiB is
  // asked for as a margin.
  if (fs::space(dir_).available < UploadSize + (std::uint64_t{1} << 30))
    GTEST_SKIP() << "no room for an upload file of " << UploadSize << " bytes";
  { std::ofstream(dir_ / "BIG.IMG", std::ios::binary); }
  fs::resize_file(dir_ / "BIG.IMG", Size);
  Outcome o = Run({"BIG"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "306783342\n0\n");
  ASSERT_EQ(fs::file_size(dir_ / "BIG.UPL"), UploadSize);
  // Every data group of zeros, then the final group of the sum 0 and the end mark.
  const std::string zeros = "\x20\x20\x20\x20\x20\x20\x20\xFF";
  const std::string trailer = "\x20\x20\x20\x20\x20\x20\x20\xDF\x0D";
  std::ifstream upload(dir_ / "BIG.UPL", std::ios::binary);
  std::string block(8 << 20, '\0');
  std::uint64_t groupsSeen = 0;
  bool allZeroGroups = true;
  while (groupsSeen < Groups && allZeroGroups) {
    // The block holds 1048576 whole groups, so no group is split between two reads; the last read
    // takes just what remains.
    std::uint64_t take = std::min<std::uint64_t>(Groups - groupsSeen, block.size() / 8);
    upload.read(block.data(), static_cast<std::streamsize>(8 * take));
    ASSERT_EQ(static_cast<std::uint64_t>(upload.gcount()), 8 * take);
    for (std::uint64_t g = 0; g < take && allZeroGroups; ++g)
      allZeroGroups = block.compare(8 * g, 8, zeros) == 0;
    groupsSeen += take;
  }
  EXPECT_TRUE(allZeroGroups) << "group " << groupsSeen;
  // One byte more than the trailer is asked for, so that anything after the end mark would show in
  // the comparison.
  std::string last(trailer.size() + 1, '\0');
  upload.read(last.data(), static_cast<std::streamsize>(last.size()));
  EXPECT_EQ(last.substr(0, static_cast<std::size_t>(upload.gcount())), trailer);
  fs::remove(dir_ / "BIG.UPL");
}

TEST_F(PrepcarE2E, AnImageOf2GiBOrMoreIsRefused) {
  const Bytes older = {1, 2, 3, 4, 5};
  // The last size exceeds 4 GiB by 65536: cut to 32 bits it would pass for an ordinary 64 KiB
  // image.
  for (std::uintmax_t size : {std::uintmax_t{2147483648}, std::uintmax_t{3000000000}, std::uintmax_t{4294967296 + 65536}}) {
    { std::ofstream(dir_ / "BIG.IMG", std::ios::binary); }
    fs::resize_file(dir_ / "BIG.IMG", size);
    WriteFile("BIG.UPL", older);
    Outcome o = Run({"BIG"});
    EXPECT_EQ(o.status, 65) << size;
    EXPECT_EQ(o.out, "") << size;
    EXPECT_EQ(o.err, "Il file BIG.IMG \xC3\xA8 troppo grande: " + std::to_string(size) +
                         " byte, al massimo 2147483647\n");
    // The refusal comes before the upload file is touched: an earlier one keeps its bytes.
    EXPECT_EQ(ReadFile("BIG.UPL"), older) << size;
    EXPECT_EQ(Files(), (std::vector<std::string>{"BIG.IMG", "BIG.UPL"}));
  }
}

TEST_F(PrepcarE2E, AConsoleThatCannotBeWrittenEndsWithTheIoErrorReport) {
  WriteFile("NODO.IMG", Bytes(256, 0));
  Outcome o = Run({"NODO"}, "C.UTF-8", "/dev/full");
  EXPECT_EQ(o.status, 74);
  EXPECT_EQ(o.err, "PREPCAR: standard output: spazio esaurito sul disco\n");
}

}  // namespace
