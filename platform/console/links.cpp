#include "platform/console/links.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>

namespace {

constexpr int MostLinks = 40;  // as the kernel follows at most

std::deque<std::string> PartsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.emplace_back(path, start, slash - start);
    start = slash + 1;
  }
  return parts;
}

int OpenDirectory(const char* path) { return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC); }

// A link is followed only when the caller or root made it. Anybody else who could
// make it may have made it lead anywhere, and not only in a sticky directory: a
// directory of their own on the way is theirs to change just the same.
bool MayFollow(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

bool Fail(int& error, int value) {
  error = value;
  return false;
}

// A link of /proc (/dev/stdin's, a shell's <(...)'s /dev/fd/N): what it leads to is
// no name ("pipe:[N]") but the open file itself, which only the kernel can reach.
bool InProc(int held) {
  struct statfs fs {};
  return ::fstatfs(held, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// FindPlace's way; with `opening`, a link of /proc that the rule lets be followed,
// the last name, stays the place's name for the kernel to follow (`kernelsLink`).
bool Find(const std::string& path, FilePlace& place, int& error, bool opening, bool& kernelsLink) {
  kernelsLink = false;
  ClosePlace(place);
  if (path.empty()) return Fail(error, ENOENT);
  std::deque<std::string> parts = PartsOf(path);
  int dir = OpenDirectory(path[0] == '/' ? "/" : ".");
  if (dir < 0) return Fail(error, errno);
  int links = 0;
  bool directoryWanted = path.back() == '/';  // of the last name, as the kernel's rule has it
  std::string last = ".";  // a path of slashes alone names the directory itself
  while (!parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    if (part == ".") continue;
    // The name is held open as it is (a link itself, not where it leads) before it is
    // looked at: whoever may change the directory could put another file under it
    // between a look by name and a use by name, their own link for one of root's.
    const int held = ::openat(dir, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const bool exists = held >= 0 && ::fstat(held, &st) == 0;
    if (!exists && (held >= 0 || errno != ENOENT)) {
      error = errno;
      if (held >= 0) ::close(held);
      ::close(dir);
      return false;
    }
    if (exists && S_ISLNK(st.st_mode) && opening && parts.empty() && MayFollow(st) && InProc(held)) {
      ::close(held);
      kernelsLink = true;
      last = part;
      break;
    }
    if (exists && S_ISLNK(st.st_mode)) {
      char to[PATH_MAX];
      ssize_t n = -1;
      if (!MayFollow(st)) error = ForeignLink;
      else if (++links > MostLinks) error = ELOOP;
      else if ((n = ::readlinkat(held, "", to, sizeof to)) < 0) error = errno;
      else if (static_cast<std::size_t>(n) == sizeof to) error = ENAMETOOLONG;
      ::close(held);
      if (n < 0 || static_cast<std::size_t>(n) == sizeof to) {
        ::close(dir);
        return false;
      }
      std::string target(to, static_cast<std::size_t>(n));
      if (parts.empty() && !target.empty()) directoryWanted = directoryWanted || target.back() == '/';
      std::deque<std::string> more = PartsOf(target);
      parts.insert(parts.begin(), more.begin(), more.end());
      if (!target.empty() && target[0] == '/') {
        ::close(dir);
        if ((dir = OpenDirectory("/")) < 0) return Fail(error, errno);
      }
      continue;
    }
    if (held >= 0) ::close(held);
    if (parts.empty()) {
      if (directoryWanted && !(exists && S_ISDIR(st.st_mode))) {
        ::close(dir);
        return Fail(error, exists ? ENOTDIR : ENOENT);
      }
      last = part;
      break;
    }
    // Opened again as a directory, which mounts an automounted one (a look at the name
    // alone does not); a link put there meanwhile is refused (ENOTDIR), never followed.
    const int next = exists ? ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    error = exists ? errno : ENOENT;
    ::close(dir);
    if (next < 0) return false;
    dir = next;
  }
  place.directory = dir;
  place.name = last;
  return true;
}

}  // namespace

void ClosePlace(FilePlace& place) {
  if (place.directory >= 0) ::close(place.directory);
  place.directory = -1;
  place.name.clear();
}

bool FindPlace(const std::string& path, FilePlace& place, int& error) {
  bool kernelsLink = false;
  return Find(path, place, error, false, kernelsLink);
}

int OpenFollowingTheRule(const std::string& path, int flags, int& error) {
  FilePlace place;
  bool kernelsLink = false;
  if (!Find(path, place, error, true, kernelsLink)) return -1;
  const int fd = ::openat(place.directory, place.name.c_str(), flags | (kernelsLink ? 0 : O_NOFOLLOW) | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  ClosePlace(place);
  return fd;
}

bool StatAt(const FilePlace& place, struct stat& st) {
  return ::fstatat(place.directory, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}
