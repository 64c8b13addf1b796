#include "prepcar/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/console/exitsteps.h"
#include "platform/console/ioerror.h"

namespace {

// The one replacement of a run.
struct Replacement {
  std::string name;       // as typed, for the reports
  std::string target;     // the path replaced: `name` with its links followed
  std::string temporary;  // while it exists and is not yet in place
  dev_t imageDevice = 0;
  ino_t imageInode = 0;
};
Replacement Pending;

void RemoveTemporary() {
  if (!Pending.temporary.empty()) ::unlink(Pending.temporary.c_str());
  Pending.temporary.clear();
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastPartOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `name` with its symbolic links followed: the path of the file they lead to, whether
// that file exists yet or not (a link to nowhere creates its target, as opening it would).
std::string LinkTarget(const std::string& name) {
  constexpr int MostLinks = 40;  // as the kernel follows at most
  std::string path = name;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (links == MostLinks) IoErrorExit(name.c_str(), ELOOP);
    char to[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), to, sizeof to);
    if (n < 0) IoErrorExit(name.c_str(), errno);
    if (static_cast<std::size_t>(n) == sizeof to) IoErrorExit(name.c_str(), ENAMETOOLONG);
    std::string link(to, static_cast<std::size_t>(n));
    path = link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
  }
}

// Whether the file to be replaced exists (then in `old`). Only a regular file that is
// not the image is ever replaced: a pipe or a device would be waited on or written
// to, and the image must survive whatever name leads to it.
bool ExistingTarget(struct stat& old) {
  const char* name = Pending.name.c_str();
  if (::stat(Pending.target.c_str(), &old) != 0) {
    if (errno == ENOENT) return false;
    IoErrorExit(name, errno);
  }
  if (S_ISDIR(old.st_mode)) IoErrorExit(name, EISDIR);
  if (!S_ISREG(old.st_mode)) IoErrorExit(name, "is not a regular file");
  if (old.st_dev == Pending.imageDevice && old.st_ino == Pending.imageInode)
    IoErrorExit(name, "is the image itself, under another name");
  // A rename would replace a file its owner made read-only; writing it never could.
  if (::access(Pending.target.c_str(), W_OK) != 0) IoErrorExit(name, errno);
  return true;
}

// For what only helps: its failure changes nothing.
void MayFail(int) {}

mode_t CreationMask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

int OpenReplacement(const std::string& name, const struct stat& image) {
  Pending.name = name;
  Pending.target = LinkTarget(name);
  Pending.imageDevice = image.st_dev;
  Pending.imageInode = image.st_ino;
  struct stat old {};
  bool exists = ExistingTarget(old);

  AddExitStep(RemoveTemporary);
  // Hidden beside the file it replaces: the same file system, so the rename is whole.
  std::string temporary = DirectoryOf(Pending.target) + "/." + LastPartOf(Pending.target) + ".XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) IoErrorExit(name.c_str(), errno);
  Pending.temporary = temporary;

  // The new file takes the old one's owner and mode, or those of a file created anew.
  // Only where the file system allows: an upload file is no less good without them.
  if (exists) MayFail(::fchown(fd, old.st_uid, old.st_gid));
  MayFail(::fchmod(fd, exists ? old.st_mode & 0777 : 0666 & ~CreationMask()));
  return fd;
}

void CommitReplacement(int fd) {
  const char* name = Pending.name.c_str();
  if (::fsync(fd) != 0) IoErrorExit(name, errno);
  // Linux frees the descriptor even when close is interrupted; the data is flushed.
  if (::close(fd) != 0 && errno != EINTR) IoErrorExit(name, errno);
  // The last moment to end on a signal of the run: the older file is still there.
  EndOnPendingSignal();
  // The name may have been given to something else meanwhile.
  struct stat old {};
  ExistingTarget(old);
  if (::rename(Pending.temporary.c_str(), Pending.target.c_str()) != 0) IoErrorExit(name, errno);
  Pending.temporary.clear();
  // The rename reaches the disk with its directory. Where a directory cannot be
  // flushed the new file is in place all the same, so that is no failure.
  int directory = ::open(DirectoryOf(Pending.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    MayFail(::fsync(directory));
    ::close(directory);
  }
}
