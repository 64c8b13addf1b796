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

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);
  Bytes image = sampleimage::Build(o.config, static_cast<std::size_t>(o.size));
  SetProgramName("mkimage");
  // Through the one store of every program that writes an image: whole or not at all,
  // and never into an image that a CONFNODO is editing (it would store its block into
  // the new one).
  int error = 0;
  switch (WriteWholeImage(o.out.c_str(), image, error)) {
    case ImageWrite::Written:
      return 0;
    case ImageWrite::Locked:
      std::fprintf(stderr, "mkimage: %s: being edited by another session\n", o.out.c_str());
      return 1;
    case ImageWrite::Failed:
      break;
  }
  const char* reason = error == ForeignLink ? ForeignLinkReason : error == 0 ? "short write" : std::strerror(error);
  std::fprintf(stderr, "%s: %s\n", o.out.c_str(), reason);
  return 1;
}
