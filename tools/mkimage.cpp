// kobrax-mkimage (built from tools/mkimage.cpp, installed with the programs): writes a
// node image with a believable configuration block and non-zero filler everywhere
// else, for the tests and for trying the programs out. Its options: see Usage below.
// An image that a CONFNODO holds is left alone (status 1).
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
#include "platform/console/errorreason.h"
#include "platform/console/helpversion.h"
#include "platform/console/ioerror.h"
#include "platform/console/shownname.h"
#include "platform/console/text.h"
#include "tools/sampleimage/sampleimage.h"

namespace {

using sampleimage::Bytes;

struct Options {
  std::string out;
  long size = static_cast<long>(sampleimage::ImageSize);
  // Starts with the defaults of the sample configuration, so an option changes just the value it
  // names.
  sampleimage::Config config;
};

constexpr const char* Name = "kobrax-mkimage";

constexpr const char* Usage =
    "Usage: kobrax-mkimage FILE [--size N] [--kiss-port P] [--clock-port P=V]\n"
    "                      [--baud P=V] [--call TEXT] [--alias TEXT]\n"
    "Writes a sample KOBRAX node image to FILE, to try confnodo and prepcar on\n"
    "without a real node image: 65,536 bytes of filler that is never zero, with a\n"
    "believable configuration block (call IK0KBX, alias KOBRAX, four ports at 1200,\n"
    "9600, 1200 and 19200 baud, none in KISS mode). --size N cuts the image to N\n"
    "bytes or carries it on to N; --kiss-port P puts port P (1-4) in KISS mode;\n"
    "--clock-port P=V and --baud P=V set the clock and the baud rate of port P;\n"
    "--call and --alias set the call sign (up to 9 characters) and the alias (up\n"
    "to 6). The port options may be given more than once.\n"
    "\n"
    "Files: FILE, made or replaced; confnodo looks for VRKNODE1.IMG in the current\n"
    "directory. An image that a confnodo session is editing is left alone.\n"
    "\n"
    "Exit status:\n"
    "  0   the image was written\n"
    "  1   the image could not be written, or a confnodo session is editing it\n"
    "  2   a wrong command line\n"
    "  74  this text could not be written (reported on standard error)\n"
    "\n"
    "kobrax-mkimage --help shows this text, kobrax-mkimage --version the version.\n";

// A line of the program's on standard error, in the console's character set.
ConsoleLine ErrorLine() { return ConsoleLine().Text(std::string(Name) + ": "); }

// `why` in code page 437, then the way to --help.
[[noreturn]] void WrongUsage(const char* why) {
  ConsoleWriteErrorLines({ErrorLine().Text(why),
                          ConsoleLine().Text(std::string("Uso: ") + Name + " FILE [opzioni]; vedere " + Name + " --help")});
  std::exit(2);
}

long Number(const char* text) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0') WrongUsage("non \x8A un numero");
  return v;
}

int PortNumber(const std::string& text) {
  long p = Number(text.c_str());
  if (p < 1 || p > 4) WrongUsage("una porta va da 1 a 4");
  return static_cast<int>(p - 1);
}

// P=V
std::pair<int, long> PortValue(const char* text) {
  std::string s = text;
  auto eq = s.find('=');
  if (eq == std::string::npos) WrongUsage("manca P=V (porta=valore)");
  return {PortNumber(s.substr(0, eq)), Number(s.c_str() + eq + 1)};
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) WrongUsage("opzione senza il suo valore");
      return argv[++i];
    };
    if (a == "--size") {
      o.size = Number(value());
      if (o.size < 0) WrongUsage("dimensione negativa");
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
      WrongUsage("opzione sconosciuta");
    } else if (o.out.empty()) {
      o.out = a;
    } else {
      WrongUsage("un solo file da scrivere");
    }
  }
  if (o.out.empty()) WrongUsage("manca il file da scrivere");
  if (o.config.call.size() > 9) WrongUsage("il call ha al pi\x97 9 caratteri");
  if (o.config.alias.size() > 6) WrongUsage("l'alias ha al pi\x97 6 caratteri");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName(Name);
  if (AnswerHelpOrVersion(argc, argv, Usage)) return 0;
  Options o = Parse(argc, argv);
  Bytes image = sampleimage::Build(o.config, static_cast<std::size_t>(o.size));
  // Through the one store of every program that writes an image: whole or not at all,
  // and never into an image that a CONFNODO is editing (it would store its block into
  // the new one).
  int error = 0;
  switch (WriteWholeImage(o.out.c_str(), image, error)) {
    case ImageWrite::Written:
      return 0;
    case ImageWrite::Locked:
      ConsoleWriteErrorLine(ErrorLine().Text("il file ").Name(o.out).Text(" \x8A gi\x85 in modifica in un'altra sessione: non riscritto"));
      return 1;
    case ImageWrite::Failed:
      break;
  }
  // The name as every program of ours shows one: none of its bytes drives the terminal.
  ConsoleWriteErrorLine(ErrorLine().Name(o.out).Text(": " + ErrorReason(error)));
  return 1;
}
