#include "platform/console/replacefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdio>

#include "platform/console/exitsteps.h"

namespace {

// The copies not yet in place, removed at every end of the program.
struct Pending {
  int directory = -1;
  std::string name;
};
Pending pending[MostPending];

void RemovePending() {
  for (Pending& p : pending) {
    if (p.directory >= 0 && !p.name.empty()) ::unlinkat(p.directory, p.name.c_str(), 0);
    p = Pending{};
  }
}

bool AddPending(int directory, const std::string& name) {
  for (Pending& p : pending) {
    if (p.directory >= 0) continue;
    p.directory = directory;
    p.name = name;
    return true;
  }
  return false;
}

void ForgetPending(int directory, const std::string& name) {
  for (Pending& p : pending)
    if (p.directory == directory && p.name == name) p = Pending{};
}

mode_t CreationMask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool Fail(int& error, int value) {
  error = value;
  return false;
}

// A name beside `name` that nobody would take for the file: ".NAME." and six characters.
std::string HiddenName(const std::string& name) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    static unsigned counter = 0;
    unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter * 40503u;
    for (auto& r : random) r = static_cast<unsigned char>(seed >>= 3);
  }
  std::string hidden = "." + name + ".";
  for (unsigned char r : random) hidden += letters[r % (sizeof letters - 1)];
  return hidden;
}

}  // namespace

// A copy whose writer was killed outright (SIGKILL, a power cut) is left behind. Every
// copy is locked by its writer from the moment it is made, so one that nobody holds
// and that is older than a moment is nobody's: removed before a new one is made.
void RemoveStaleCopies(const FilePlace& place) {
  const std::string prefix = "." + place.name + ".";
  int dir = ::openat(place.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = dir >= 0 ? ::fdopendir(dir) : nullptr;
  if (entries == nullptr) {
    if (dir >= 0) ::close(dir);
    return;
  }
  const time_t now = ::time(nullptr);
  while (const dirent* e = ::readdir(entries)) {
    const std::string name = e->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime + 2 < now && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dir, name.c_str(), 0);
    ::close(fd);
  }
  ::closedir(entries);
}

bool CreateBeside(const FilePlace& place, const struct stat* old, mode_t mode, NewCopy& copy, int& error) {
  static bool stepAdded = false;
  if (!stepAdded) AddExitStep(RemovePending);
  stepAdded = true;
  RemoveStaleCopies(place);

  mode_t final = (old != nullptr ? old->st_mode : mode & ~CreationMask()) & 0777;
  // Never more than the final file allows, even for the moment before it gets its mode.
  copy.fd = -1;
  for (int tries = 0; tries < 100 && copy.fd < 0; ++tries) {
    copy.name = HiddenName(place.name);
    copy.fd = ::openat(place.directory, copy.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       final & 0600);
    if (copy.fd < 0 && errno != EEXIST) return Fail(error, errno);
  }
  if (copy.fd < 0) return Fail(error, EEXIST);
  // Held from the start, so that nobody takes it for one left behind (and, for an
  // image, so that the lock goes with the content once it bears the name).
  (void)::flock(copy.fd, LOCK_EX | LOCK_NB);
  if (!AddPending(place.directory, copy.name)) {
    ::close(copy.fd);
    ::unlinkat(place.directory, copy.name.c_str(), 0);
    copy = NewCopy{};
    return Fail(error, EMFILE);
  }

  if (old != nullptr) {
    // The owner and group where the system allows (root; a group of the caller's),
    // and only the old group may have the old group's rights.
    if (::fchown(copy.fd, old->st_uid, old->st_gid) != 0) (void)::fchown(copy.fd, static_cast<uid_t>(-1), old->st_gid);
    struct stat now {};
    if (::fstat(copy.fd, &now) != 0 || now.st_gid != old->st_gid) final &= ~static_cast<mode_t>(S_IRWXG);
  }
  if (::fchmod(copy.fd, final) != 0) {
    error = errno;
    RemoveCopy(place, copy);
    return false;
  }
  return true;
}

bool PutInPlace(const FilePlace& place, NewCopy& copy, int& error, bool noReplace) {
  if (copy.fd >= 0 && ::fsync(copy.fd) != 0) return Fail(error, errno);
  int done = noReplace ? ::renameat2(place.directory, copy.name.c_str(), place.directory, place.name.c_str(),
                                     RENAME_NOREPLACE)
                       : ::renameat(place.directory, copy.name.c_str(), place.directory, place.name.c_str());
  if (done != 0 && noReplace && errno == EINVAL) {
    // A file system without the flag: a hard link fails the same way on a taken name.
    done = ::linkat(place.directory, copy.name.c_str(), place.directory, place.name.c_str(), 0);
    if (done == 0) ::unlinkat(place.directory, copy.name.c_str(), 0);
  }
  if (done != 0) return Fail(error, errno);
  ForgetPending(place.directory, copy.name);
  copy.name.clear();
  // The rename reaches the disk with its directory. Where a directory cannot be
  // flushed the new file is in place all the same, so that is no failure.
  int directory = ::openat(place.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    (void)::fsync(directory);
    ::close(directory);
  }
  return true;
}

void RemoveCopy(const FilePlace& place, NewCopy& copy) {
  if (copy.fd >= 0) ::close(copy.fd);
  copy.fd = -1;
  if (!copy.name.empty()) ::unlinkat(place.directory, copy.name.c_str(), 0);
  ForgetPending(place.directory, copy.name);
  copy.name.clear();
}
