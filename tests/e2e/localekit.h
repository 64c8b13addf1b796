#pragma once
// Locales of the test's own, compiled with localedef into a directory that LOCPATH
// names, so that a test of an 8-bit locale needs nothing installed on the machine
// but the locale sources and charmaps (Debian's locales package).
#include <filesystem>
#include <string>

#include "e2e/faultkit.h"

namespace localekit {

// Compiles the locale source `source` (it_IT, it_IT@euro) with the charmap `charmap`
// (ISO-8859-1) as `dir`/`name`. Returns why it could not, else an empty string: a
// test without the sources skips with that reason.
inline std::string MakeLocale(const std::filesystem::path& dir, const std::string& source, const std::string& charmap,
                              const std::string& name) {
  if (faultkit::Shell("command -v localedef >/dev/null") != 0) return "localedef is not installed (locales)";
  if (!std::filesystem::exists("/usr/share/i18n/locales/" + source))
    return "the locale source " + source + " is not installed (locales, tools/install-deps.sh)";
  std::filesystem::create_directories(dir);
  const std::string command = "localedef -i '" + source + "' -f '" + charmap + "' '" + (dir / name).string() +
                              "' >/dev/null 2>&1";
  // localedef says 1 for warnings, with the locale written all the same.
  faultkit::Shell(command);
  if (!std::filesystem::exists(dir / name / "LC_CTYPE")) return "localedef could not make " + name;
  return {};
}

}  // namespace localekit
