#include "prepcar/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console/exitsteps.h"
#include "platform/console/ioerror.h"
#include "platform/console/replacefile.h"
#include "prepcar/uploadrights.h"

namespace {

// The one replacement of a run.
struct Replacement {
  std::string name;  // as typed, for the reports
  FilePlace place;   // where `name` leads, its links followed
  NewCopy copy;
  dev_t imageDevice = 0;
  ino_t imageInode = 0;
};
Replacement Pending;

[[noreturn]] void Refuse(int error) { IoErrorExit(Pending.name.c_str(), error); }

// Whether the file to be replaced exists (then in `old`). Only a regular file that is
// not the image is ever replaced: a pipe or a device would be waited on or written
// to, and the image must survive whatever name leads to it.
bool ExistingTarget(struct stat& old) {
  const char* name = Pending.name.c_str();
  if (!StatAt(Pending.place, old)) {
    if (errno == ENOENT) return false;
    IoErrorExit(name, errno);
  }
  if (S_ISDIR(old.st_mode)) IoErrorExit(name, EISDIR);
  if (!S_ISREG(old.st_mode)) IoErrorExit(name, "non \x8A un file regolare");
  if (old.st_dev == Pending.imageDevice && old.st_ino == Pending.imageInode)
    IoErrorExit(name, "\x8A l'immagine stessa, con un altro nome");
  // A rename would replace a file its owner made read-only; writing it never could.
  if (::faccessat(Pending.place.directory, Pending.place.name.c_str(), W_OK, 0) != 0) IoErrorExit(name, errno);
  return true;
}

}  // namespace

int OpenReplacement(const std::string& name, int imageFd, const struct stat& image) {
  Pending.name = name;
  Pending.imageDevice = image.st_dev;
  Pending.imageInode = image.st_ino;
  int error = 0;
  if (!FindPlace(name, Pending.place, error)) Refuse(error);
  struct stat old {};
  bool exists = ExistingTarget(old);
  // Hidden beside the file it replaces: the same file system, so the rename is whole.
  // Made for its owner alone (whatever the directory's default ACL would give), and
  // then given its rights from the image, never from the file it replaces.
  if (!CreateBeside(Pending.place, nullptr, S_IRUSR | S_IWUSR, Pending.copy, error)) Refuse(error);
  if (!GiveUploadRights(Pending.copy.fd, imageFd, image, exists ? &old : nullptr, error)) {
    RemoveCopy(Pending.place, Pending.copy);
    Refuse(error);
  }
  return Pending.copy.fd;
}

void CommitReplacement(int fd) {
  const char* name = Pending.name.c_str();
  if (::fsync(fd) != 0) IoErrorExit(name, errno);
  // A failing close (a network file system's last word) stops the run while the older
  // file is whole. A second descriptor stays open: a new file without a name would be
  // gone with its last one.
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) IoErrorExit(name, errno);
  Pending.copy.fd = kept;
  // Linux frees the descriptor even when close is interrupted; the data is flushed.
  if (::close(fd) != 0 && errno != EINTR) IoErrorExit(name, errno);
  // The last moment to end on a signal of the run: the older file is still there.
  EndOnPendingSignal();
  // The name may have been given to something else meanwhile.
  struct stat old {};
  ExistingTarget(old);
  int error = 0;
  Pending.copy.flushed = true;
  if (!PutInPlace(Pending.place, Pending.copy, error)) IoErrorExit(name, error);
  ::close(kept);
  Pending.copy.fd = -1;
}
