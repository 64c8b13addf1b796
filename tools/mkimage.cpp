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
#include "tools/sampleimage/sampleimage.h"

namespace {

using sampleimage::Bytes;

struct Options {
  std::string out;
  long size = static_cast<long>(sampleimage::ImageSize);
  sampleimage::Config config;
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
      o.config.ports[PortNumber(value())].kiss = true;
    } else if (a == "--clock-port") {
      auto [p, v] = PortValue(value());
      o.config.ports[p].clock = static_cast<std::uint8_t>(v);
    } else if (a == "--baud") {
      auto [p, v] = PortValue(value());
      o.config.ports[p].baud = static_cast<std::int32_t>(v);
    } else if (a == "--call") {
      o.config.call = value();
    } else if (a == "--alias") {
      o.config.alias = value();
    } else if (!a.empty() && a[0] == '-') {
      Usage("unknown option");
    } else if (o.out.empty()) {
      o.out = a;
    } else {
      Usage("one output file only");
    }
  }
  if (o.out.empty()) Usage("no output file");
  if (o.config.call.size() > 9) Usage("a call sign has at most 9 characters");
  if (o.config.alias.size() > 6) Usage("an alias has at most 6 characters");
  return o;
}

bool WriteAll(int fd, const Bytes& bytes) {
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
  Bytes image = sampleimage::Build(o.config, static_cast<std::size_t>(o.size));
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
