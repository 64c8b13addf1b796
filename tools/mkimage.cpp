// mkimage: writes a node image with a believable configuration block and non-zero
// filler everywhere else, for the tests and for trying the programs out.
//
//   mkimage OUT [--size N] [--kiss-port P] [--clock-port P=V] [--baud P=V]
//               [--call TEXT] [--alias TEXT]
//
// --kiss-port and the P=V options may be given more than once; P is 1 to 4. An image
// that a CONFNODO holds is left alone (status 1).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "confnodo/imagefile.h"
#include "platform/console/ioerror.h"

namespace {

constexpr std::size_t ImageSize = 65536;
constexpr std::size_t CallSignAt = 45619;
constexpr std::size_t AliasAt = 45629;
constexpr std::size_t PortsAt = 64992;
constexpr std::size_t PortSize = 21;
constexpr std::size_t CpuClockAt = 65076;
constexpr std::size_t TransparentAt = 65078;
constexpr std::size_t KeyDigitsAt = 65106;
constexpr std::size_t MaxFrameAt = 65111;

struct Port {
  std::uint8_t clock = 0;
  std::int32_t baud = 1200;
  bool kiss = false;
};

struct Options {
  std::string out;
  long size = static_cast<long>(ImageSize);
  std::string call = "IK0KBX";
  std::string alias = "KOBRAX";
  Port ports[4] = {{0, 1200, false}, {0, 9600, false}, {0, 1200, false}, {0, 19200, false}};
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "mkimage: %s\nusage: mkimage OUT [--size N] [--kiss-port P] [--clock-port P=V] [--baud P=V]"
               " [--call TEXT] [--alias TEXT]\n",
               why);
  std::exit(2);
}

long Number(const char* text) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0') Usage("not a number");
  return v;
}

int PortNumber(const std::string& text) {
  long p = Number(text.c_str());
  if (p < 1 || p > 4) Usage("a port is 1 to 4");
  return static_cast<int>(p - 1);
}

// P=V
std::pair<int, long> PortValue(const char* text) {
  std::string s = text;
  auto eq = s.find('=');
  if (eq == std::string::npos) Usage("expected P=V");
  return {PortNumber(s.substr(0, eq)), Number(s.c_str() + eq + 1)};
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage("option without value");
      return argv[++i];
    };
    if (a == "--size") {
      o.size = Number(value());
      if (o.size < 0) Usage("negative size");
    } else if (a == "--kiss-port") {
      o.ports[PortNumber(value())].kiss = true;
    } else if (a == "--clock-port") {
      auto [p, v] = PortValue(value());
      o.ports[p].clock = static_cast<std::uint8_t>(v);
    } else if (a == "--baud") {
      auto [p, v] = PortValue(value());
      o.ports[p].baud = static_cast<std::int32_t>(v);
    } else if (a == "--call") {
      o.call = value();
    } else if (a == "--alias") {
      o.alias = value();
    } else if (!a.empty() && a[0] == '-') {
      Usage("unknown option");
    } else if (o.out.empty()) {
      o.out = a;
    } else {
      Usage("one output file only");
    }
  }
  if (o.out.empty()) Usage("no output file");
  if (o.call.size() > 9) Usage("a call sign has at most 9 characters");
  if (o.alias.size() > 6) Usage("an alias has at most 6 characters");
  return o;
}

void Put16(std::vector<std::uint8_t>& image, std::size_t at, unsigned v) {
  image[at] = static_cast<std::uint8_t>(v);
  image[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& image, std::size_t at, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A text slot: the length, the characters, blanks up to the slot's end.
void PutText(std::vector<std::uint8_t>& image, std::size_t at, const std::string& text, std::size_t chars) {
  image[at] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < chars; ++i)
    image[at + 1 + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
}

std::vector<std::uint8_t> Build(const Options& o) {
  std::vector<std::uint8_t> image(ImageSize);
  // Filler that is never zero, so that a stray write of zeros shows.
  std::uint32_t x = 0x2545F491u;
  for (auto& b : image) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24);
    if (b == 0) b = 0xA5;
  }

  PutText(image, CallSignAt, o.call, 9);
  PutText(image, AliasAt, o.alias, 6);  // the three bytes after the slot keep their filler
  static const std::uint8_t timings[5] = {25, 10, 5, 0, 20};  // TxDelay .. TxRandomMax
  for (std::size_t p = 0; p < 4; ++p) {
    std::size_t at = PortsAt + PortSize * p;  // the first five bytes are reserved: filler
    image[at + 5] = o.ports[p].clock;
    Put32(image, at + 6, o.ports[p].baud);
    for (std::size_t i = 0; i < 5; ++i) image[at + 10 + i] = timings[i];
    image[at + 15] = 0;                        // IgnoreDcd
    image[at + 16] = o.ports[p].kiss ? 1 : 0;  // KissMode
    Put16(image, at + 17, 400);                // Frack
    Put16(image, at + 19, 6000);               // WatchDog
    image[MaxFrameAt + p] = 7;
  }
  Put16(image, CpuClockAt, 6144);  // 9,830,400
  for (std::size_t i = 0; i < 4; ++i) PutText(image, TransparentAt + 7 * i, "", 6);
  static const std::uint8_t key[5] = {3, 1, 4, 1, 5};
  std::memcpy(&image[KeyDigitsAt], key, sizeof key);

  image.resize(static_cast<std::size_t>(o.size), 0x5A);
  return image;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);
  std::vector<std::uint8_t> image = Build(o);
  SetProgramName("mkimage");
  ImageFile file;
  file.name = o.out.c_str();
  // Emptied only once the image's lock is ours: a CONFNODO still editing the old
  // image would store its block into the new one.
  file.fd = ::open(file.name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (file.fd < 0) {
    std::perror(file.name);
    return 1;
  }
  if (!LockImage(file)) {
    std::fprintf(stderr, "mkimage: %s: being edited by another session\n", file.name);
    return 1;
  }
  struct stat info {};
  bool ok = ::fstat(file.fd, &info) == 0 && (!S_ISREG(info.st_mode) || ::ftruncate(file.fd, 0) == 0) &&
            WriteAll(file.fd, image);
  ok = ::close(file.fd) == 0 && ok;
  if (!ok) {
    std::perror(file.name);
    return 1;
  }
  return 0;
}
