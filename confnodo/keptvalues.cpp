#include "confnodo/keptvalues.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/console/shownname.h"
#include "platform/console/text.h"

namespace {

constexpr int MostTries = 100;  // names taken before we give up on a directory

bool WriteAll(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A new file in `directory`, written whole and flushed; false, with the errno, when
// none could be made or written (a file made here and not written is removed: it is
// the one this call made, as long as the name still leads to it).
bool WriteNew(int directory, const std::string& base, std::string_view bytes, std::string& name, int& error) {
  int fd = -1;
  for (int n = 1; fd < 0 && n <= MostTries; ++n) {
    name = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".txt";
    // O_EXCL makes it here or nowhere: never through a link, never over another's file.
    fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  if (fd < 0) {
    error = EEXIST;
    return false;
  }
  // The mode asked for is cut by the creation mask only; the mask of a default ACL
  // could still grant a named user more.
  bool written = ::fchmod(fd, 0600) == 0 || (error = errno, false);
  written = written && WriteAll(fd, bytes, error) && (::fsync(fd) == 0 || (error = errno, false));
  struct stat made {}, named {};
  if (!written && ::fstat(fd, &made) == 0 && ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(made, named))
    ::unlinkat(directory, name.c_str(), 0);
  if (::close(fd) != 0 && written) {
    error = errno;
    written = false;
  }
  return written;
}

// The full name of an open directory, as the kernel knows it now ("" when it does not).
std::string DirectoryName(int directory) {
  char name[PATH_MAX + 1];
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(directory)).c_str(), name, PATH_MAX);
  return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
}

bool IsCurrentDirectory(int directory) {
  struct stat here {}, there {};
  return ::stat(".", &here) == 0 && ::fstat(directory, &there) == 0 && SameFile(here, there);
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/')
    return pw->pw_dir;
  return {};
}

std::string Joined(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace

std::string KeptValuesName(std::string_view image, std::time_t when) {
  std::tm local {};
  char stamp[32] = "";
  if (::localtime_r(&when, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string(image) + ".da-applicare-" + stamp;
}

KeptValues KeepValues(const FilePlace& place, std::string_view image, std::string_view values, std::time_t when) {
  // The image's name as --show names a value: escaped, so that no byte of it can
  // end the comment's line and be read as an assignment.
  const std::string shown = ShownName(image, true);
  const std::string bytes = "# CONFNODO: valori scritti nell'editor e non memorizzati in " + shown +
                            "\n# confnodo --apply questo_file --image " + shown + " li memorizza\n" +
                            Utf8Text(values);
  const std::string base = KeptValuesName(place.name.empty() ? "VRKNODE1.IMG" : place.name, when);
  KeptValues kept;
  std::string name;
  if (place.directory >= 0 && WriteNew(place.directory, base, bytes, name, kept.error)) {
    kept.kept = true;
    kept.path = IsCurrentDirectory(place.directory) ? name : Joined(DirectoryName(place.directory), name);
    return kept;
  }
  const std::string home = HomeDirectory();
  if (home.empty()) return kept;
  int directory = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    kept.error = errno;
    return kept;
  }
  if (WriteNew(directory, base, bytes, name, kept.error)) {
    kept.kept = true;
    kept.path = Joined(home, name);
  }
  ::close(directory);
  return kept;
}
