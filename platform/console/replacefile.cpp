#include "platform/console/replacefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/console/exitsteps.h"

namespace {

// The named copies not yet in place, removed at every end of the program while their
// name still leads to them.
struct Pending {
  int directory = -1;
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
};
Pending pending[MostPending];

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes `name` in `directory` only while it is the file `own` (ours, open).
void RemoveIfOurs(int directory, const std::string& name, const struct stat& own) {
  struct stat there {};
  if (::fstatat(directory, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(there, own))
    ::unlinkat(directory, name.c_str(), 0);
}

void RemovePending() {
  for (Pending& p : pending) {
    if (p.directory >= 0 && !p.name.empty()) {
      struct stat own {};
      own.st_dev = p.device;
      own.st_ino = p.inode;
      RemoveIfOurs(p.directory, p.name, own);
    }
    p = Pending{};
  }
}

bool AddPending(int directory, const std::string& name, const struct stat& own) {
  static bool stepAdded = false;
  if (!stepAdded) AddExitStep(RemovePending);
  stepAdded = true;
  for (Pending& p : pending) {
    if (p.directory >= 0) continue;
    p.directory = directory;
    p.name = name;
    p.device = own.st_dev;
    p.inode = own.st_ino;
    return true;
  }
  return false;
}

void ForgetPending(int directory, const std::string& name) {
  for (Pending& p : pending)
    if (p.directory == directory && p.name == name) p = Pending{};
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

// The extended attributes of an open file, by name (an ACL is one of them). False
// when they cannot be listed; a file system without them has none.
bool Attributes(int fd, std::map<std::string, std::string>& attributes) {
  attributes.clear();
  std::vector<char> names;
  for (;;) {
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    names.resize(static_cast<std::size_t>(size));
    size = size == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
    if (size < 0 && errno == ERANGE) continue;  // one was added meanwhile
    if (size < 0) return false;
    names.resize(static_cast<std::size_t>(size));
    break;
  }
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    std::string value;
    for (;;) {
      ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
      if (size < 0 && errno == ENODATA) break;  // removed meanwhile
      if (size < 0) return false;
      value.resize(static_cast<std::size_t>(size));
      size = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
      if (size < 0 && errno == ERANGE) continue;
      if (size < 0) return false;
      value.resize(static_cast<std::size_t>(size));
      attributes[name] = value;
      break;
    }
  }
  return true;
}

constexpr const char* AccessAcl = "system.posix_acl_access";

// Gives `copy` exactly the attributes `from` has: false when one could not be set or
// removed.
bool CopyAttributes(int copy, const std::map<std::string, std::string>& from) {
  std::map<std::string, std::string> now;
  bool all = Attributes(copy, now);
  for (const auto& [name, value] : now)
    if (from.count(name) == 0 && ::fremovexattr(copy, name.c_str()) != 0 && errno != ENODATA) all = false;
  // One the copy has already (a security label the directory gave it) is left alone:
  // setting it may need a right that its value does not.
  for (const auto& [name, value] : from) {
    const auto there = now.find(name);
    if ((there == now.end() || there->second != value) &&
        ::fsetxattr(copy, name.c_str(), value.data(), value.size(), 0) != 0)
      all = false;
  }
  return all;
}

// The directory itself, opened for its flush.
bool FlushDirectory(int directory, int& error) {
  int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(error, errno);
  // A file system that has nothing to flush for a directory says so with EINVAL.
  const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
  if (!flushed) error = errno;
  ::close(fd);
  return flushed;
}

// Links the open file `fd` under `name` in `directory`: by the descriptor where the
// caller may (CAP_DAC_READ_SEARCH), else through /proc/self/fd.
int LinkOpenFile(int fd, int directory, const std::string& name) {
  if (::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
}

// Links `fd` under a new hidden name beside the place's file.
bool LinkHidden(const FilePlace& place, int fd, std::string& hidden, int& error) {
  for (int tries = 0; tries < 100; ++tries) {
    hidden = HiddenName(place.name);
    if (LinkOpenFile(fd, place.directory, hidden) == 0) return true;
    if (errno != EEXIST) return Fail(error, errno);
  }
  return Fail(error, EEXIST);
}

}  // namespace

bool CreateCopy(const FilePlace& place, mode_t mode, NewCopy& copy, int& error) {
  copy = NewCopy{};
  copy.fd = ::openat(place.directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (copy.fd >= 0 && ::access("/proc/self/fd", X_OK) != 0 && ::geteuid() != 0) {
    // Without /proc nor the right to link by descriptor it could never get a name.
    ::close(copy.fd);
    copy.fd = -1;
  } else if (copy.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return Fail(error, errno);  // the directory takes no new file
  }
  // A file system (or a kernel) that makes no file without a name: a hidden name.
  if (copy.fd < 0) {
    for (int tries = 0; tries < 100 && copy.fd < 0; ++tries) {
      copy.name = HiddenName(place.name);
      copy.fd =
          ::openat(place.directory, copy.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (copy.fd < 0 && errno != EEXIST) {
        copy.name.clear();
        return Fail(error, errno);
      }
    }
    if (copy.fd < 0) {
      copy.name.clear();
      return Fail(error, EEXIST);
    }
    struct stat own {};
    const bool known = ::fstat(copy.fd, &own) == 0;
    if (!known || !AddPending(place.directory, copy.name, own)) {
      error = known ? EMFILE : errno;
      RemoveCopy(place, copy);
      return false;
    }
  }
  // Held from the start: for an image, the writers' lock goes with the content once
  // it bears the name.
  (void)::flock(copy.fd, LOCK_EX | LOCK_NB);
  return true;
}

bool MakeSame(int copy, int old, int& error) {
  struct stat want {}, now {};
  std::map<std::string, std::string> attributes, landed;
  if (::fstat(old, &want) != 0 || ::fstat(copy, &now) != 0) return Fail(error, errno);
  if (!Attributes(old, attributes)) return Fail(error, errno);
  // The owner first (a change of owner clears the set-id bits), the mode last (it sets
  // an ACL's mask, which the old file's mode holds too).
  if ((now.st_uid != want.st_uid || now.st_gid != want.st_gid) && ::fchown(copy, want.st_uid, want.st_gid) != 0)
    return Fail(error, errno);
  // An attribute of the user's class needs the right to write the file, which a copy
  // made with no rights has not: its owner's alone meanwhile.
  if (::fchmod(copy, S_IRUSR | S_IWUSR) != 0) return Fail(error, errno);
  if (!CopyAttributes(copy, attributes)) return Fail(error, errno != 0 ? errno : EPERM);
  if (::fchmod(copy, want.st_mode & 07777) != 0) return Fail(error, errno);
  // What landed, checked: the kernel drops what it does not allow without a word (the
  // set-group-ID bit of a group the caller is not in).
  if (::fstat(copy, &now) != 0 || !Attributes(copy, landed)) return Fail(error, errno);
  if (now.st_uid != want.st_uid || now.st_gid != want.st_gid || (now.st_mode & 07777) != (want.st_mode & 07777) ||
      landed != attributes)
    return Fail(error, EPERM);
  return true;
}

bool MakeNoFreer(int copy, int oldFd, const struct stat& old, int& error) {
  if (::fchown(copy, old.st_uid, old.st_gid) != 0) (void)::fchown(copy, static_cast<uid_t>(-1), old.st_gid);
  std::map<std::string, std::string> attributes, landed;
  const bool known = oldFd >= 0 && Attributes(oldFd, attributes);
  if (known) {
    (void)::fchmod(copy, S_IRUSR | S_IWUSR);  // as MakeSame does, for the user's attributes
    (void)CopyAttributes(copy, attributes);
  } else if (::fremovexattr(copy, AccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
    return Fail(error, errno);  // the directory's default ACL would stay
  }
  mode_t mode = old.st_mode & 0777;
  struct stat now {};
  if (::fstat(copy, &now) != 0) return Fail(error, errno);
  // Only the old group may have the old group's rights.
  if (now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_IRWXG);
  // An ACL other than the old file's (or one that could not be copied): its entries
  // would get the rights of the mode's group bits, which are the old ACL's mask.
  const auto aclOf = [](const std::map<std::string, std::string>& a) {
    auto it = a.find(AccessAcl);
    return it == a.end() ? std::string() : it->second;
  };
  if (!Attributes(copy, landed)) return Fail(error, errno);
  if (aclOf(landed) != aclOf(attributes) || (!known && !aclOf(landed).empty()))
    mode &= static_cast<mode_t>(S_IRWXU);
  if (::fchmod(copy, mode) != 0) return Fail(error, errno);
  return true;
}

bool CreateBeside(const FilePlace& place, const struct stat* old, mode_t mode, NewCopy& copy, int& error) {
  if (!CreateCopy(place, old != nullptr ? 0 : mode, copy, error)) return false;
  if (old != nullptr && !MakeNoFreer(copy.fd, -1, *old, error)) {
    RemoveCopy(place, copy);
    return false;
  }
  return true;
}

bool PutInPlace(const FilePlace& place, NewCopy& copy, int& error, bool noReplace) {
  copy.placed = false;
  if (copy.fd >= 0 && !copy.flushed && ::fsync(copy.fd) != 0) return Fail(error, errno);
  int done = -1;
  if (copy.name.empty()) {
    // Without a name: linked straight to a name that must be free, else under a
    // hidden one that is then renamed over the file.
    if (copy.fd < 0) return Fail(error, EBADF);
    if (noReplace) {
      done = LinkOpenFile(copy.fd, place.directory, place.name);
      if (done != 0) return Fail(error, errno);
      copy.placed = true;
      return FlushDirectory(place.directory, error);
    }
    return LinkInPlace(place, copy.fd, copy.placed, error);
  }
  done = noReplace ? ::renameat2(place.directory, copy.name.c_str(), place.directory, place.name.c_str(),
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
  copy.placed = true;
  // The rename reaches the disk with its directory: not flushed, it is not known to be there.
  return FlushDirectory(place.directory, error);
}

bool LinkInPlace(const FilePlace& place, int fd, bool& placed, int& error) {
  placed = false;
  // Already under that name (a rename of one link over another of the same file would
  // do nothing and leave the hidden name): only the flush is left.
  struct stat own {}, there {};
  if (::fstat(fd, &own) == 0 && ::fstatat(place.directory, place.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(own, there)) {
    placed = true;
    return FlushDirectory(place.directory, error);
  }
  // A name still free takes the link at once: nothing is left under another name,
  // whatever ends the program (a numbered backup's name is always new).
  if (LinkOpenFile(fd, place.directory, place.name) == 0) {
    placed = true;
    return FlushDirectory(place.directory, error);
  }
  if (errno != EEXIST) return Fail(error, errno);
  std::string hidden;
  if (!LinkHidden(place, fd, hidden, error)) return false;
  if (::renameat(place.directory, hidden.c_str(), place.directory, place.name.c_str()) != 0) {
    error = errno;
    RemoveIfOurs(place.directory, hidden, own);
    return false;
  }
  placed = true;
  return FlushDirectory(place.directory, error);
}

void RemoveCopy(const FilePlace& place, NewCopy& copy) {
  if (!copy.name.empty() && copy.fd >= 0) {
    struct stat own {};
    if (::fstat(copy.fd, &own) == 0) RemoveIfOurs(place.directory, copy.name, own);
  }
  if (copy.fd >= 0) ::close(copy.fd);
  ForgetPending(place.directory, copy.name);
  copy = NewCopy{};
}
