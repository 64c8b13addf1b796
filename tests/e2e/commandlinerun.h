#pragma once
// CONFNODO's command-line modes run as a script runs them, on an image of the test's
// own: what --show prints for the generated image, the usage hint of a wrong command
// line, and the image compared byte for byte (its modification time too) afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/faultkit.h"
#include "e2e/runprogram.h"
#include "tools/sampleimage/sampleimage.h"

namespace commandlinerun {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;
using runprogram::Outcome;

// The block's areas, as the sample image's writer lays them out.
using sampleimage::AliasAt;
using sampleimage::CallSignAt;
using sampleimage::PortsAt;
using sampleimage::TransparentAt;

// What --show prints for the generated image.
inline const std::string GeneratedShown = [] {
  std::string s = "# Identit\xC3\xA0: Call, Alias, Pwd, CPU Speed\n"
                  "call = IK0KBX\nalias = KOBRAX\nkey1 = 3\nkey2 = 1\nkey3 = 4\nkey4 = 1\nkey5 = 5\n"
                  "cpu_speed = 9830400\n";
  const char* bauds[4] = {"1200", "9600", "1200", "19200"};
  for (int p = 1; p <= 4; ++p) {
    std::string n = "port" + std::to_string(p) + ".";
    s += "# Porta " + std::to_string(p) + "\n";
    s += n + "clock = 0\n" + n + "baud = " + bauds[p - 1] + "\n" + n + "txdelay = 25\n" + n + "txdecay = 10\n" + n +
         "txinfradelay = 5\n" + n + "txrandommin = 0\n" + n + "txrandommax = 20\n" + n + "ignoredcd = NO\n" + n +
         "kiss = NO\n" + n + "frack = 400\n" + n + "watchdog = 6000\n" + n + "maxframe = 7\n";
  }
  s += "# Calls trasparenti per KISS\ntransparent1 =\ntransparent2 =\ntransparent3 =\ntransparent4 =\n";
  return s;
}();

inline const std::string UsageHint =
    "Uso: confnodo [--image FILE] [--show [NAME...] | --get NAME... | [--apply FILE|-]... [--set NAME=VALUE...] | --check]"
    " [--json] [--dry-run] [--backup[=CONTROL]] [--suffix SUFFIX]; vedere confnodo --help\n";

class CommandLineE2E : public runprogram::ScratchTest {
 protected:
  fs::path Image() const { return dir_ / "VRKNODE1.IMG"; }

  Bytes MakeImage(const std::string& options = "", const fs::path& path = {}) {
    fs::path at = path.empty() ? Image() : path;
    EXPECT_EQ(faultkit::Shell(faultkit::Bin("kobrax-mkimage") + " '" + at.string() + "' " + options + " >/dev/null"), 0);
    // A time long past, so that any write shows even within the same second.
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, at.c_str(), times, 0);
    return runprogram::ReadBytes(at);
  }

  Outcome Run(const std::vector<std::string>& args, const char* lang = "C.UTF-8") {
    return runprogram::RunProgram("confnodo", dir_, args, lang);
  }

  // With standard input from a file of the scratch directory.
  faultkit::Outcome RunWithInput(const std::string& args, const std::string& input) {
    faultkit::WriteText(dir_ / "input", input);
    return faultkit::RunScript(dir_, "LANG=C.UTF-8 exec " + faultkit::Bin("confnodo") + " " + args + " < input");
  }

  void ExpectUntouched(const Bytes& before, const fs::path& path = {}) const {
    fs::path at = path.empty() ? Image() : path;
    EXPECT_EQ(runprogram::ReadBytes(at), before) << "the image was written";
    struct stat st {};
    ASSERT_EQ(stat(at.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << "the image's modification time changed";
  }
};

// A run of CONFNODO that writes nothing, and what it says.
struct StatusCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string err;    // all of standard error
  std::string input = {};  // standard input
  std::string out = {};    // all of standard output
};

inline void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

}  // namespace commandlinerun
