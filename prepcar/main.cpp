// PREPCAR: turns <nomefile>.IMG into its upload file <nomefile>.UPL and shows the
// number of groups and the sum of the bytes sent.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/console/helpversion.h"
#include "platform/console/ioerror.h"
#include "platform/console/text.h"
#include "prepcar/encoder.h"
#include "prepcar/upload.h"

namespace {

constexpr int WrongArguments = 20;
constexpr int InputNotFound = 21;

constexpr const char* Usage =
    "Usage: prepcar NOMEFILE\n"
    "Turns the node image NOMEFILE.IMG into the upload file NOMEFILE.UPL: the image\n"
    "in groups of 7 bytes sent as 8, every byte with bit 5 set, then a group with\n"
    "the 32-bit sum of the bytes sent. Shows the number of groups and the sum.\n"
    "\n"
    "Files: NOMEFILE.IMG (read only) and NOMEFILE.UPL (written, replacing an older\n"
    "one); NOMEFILE is given without the extension and may hold a path.\n"
    "\n"
    "Exit status:\n"
    "  0   the upload file is complete\n"
    "  20  not exactly one argument\n"
    "  21  NOMEFILE.IMG is missing or not a regular file\n"
    "  74  an I/O error (reported on standard error)\n"
    "\n"
    "prepcar --help shows this text, prepcar --version the version.\n";

void Close(int fd, const std::string& name) {
  if (::close(fd) != 0) IoErrorExit(name.c_str(), errno);
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName("PREPCAR");
  if (AnswerHelpOrVersion(argc, argv, Usage)) return 0;
  if (argc != 2) {
    ConsoleWriteLine("Immettere PREPCAR <nomefile> : input=.IMG output=.UPL");
    return WrongArguments;
  }
  const std::string arg = argv[1];
  const std::string inName = arg + ".IMG";
  const std::string outName = arg + ".UPL";

  // Only read, so read-only is enough. Only a regular file is an image: without
  // O_NONBLOCK the open of a pipe would wait for a writer.
  int in = ::open(inName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (in >= 0 && (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(in);
    in = -1;
  }
  if (in < 0) {
    ConsoleWriteLine("Il file " + arg + ".IMG non \x8A stato trovato");
    return InputNotFound;
  }

  // Emptied only once it is known not to be the image itself under another name
  // (a link): creating it anew would wipe the image before a byte of it was read.
  int out = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (out < 0) IoErrorExit(outName.c_str(), errno);
  struct stat outSt {};
  if (::fstat(in, &st) != 0) IoErrorExit(inName.c_str(), errno);
  if (::fstat(out, &outSt) != 0) IoErrorExit(outName.c_str(), errno);
  if (outSt.st_dev == st.st_dev && outSt.st_ino == st.st_ino)
    IoErrorExit(outName.c_str(), "is the image itself, under another name");
  if (S_ISREG(outSt.st_mode) && ::ftruncate(out, 0) != 0) IoErrorExit(outName.c_str(), errno);

  // The size as the signed 32-bit number the group count is made from.
  auto size = static_cast<std::int32_t>(static_cast<std::uint32_t>(st.st_size));
  std::int32_t groups = GroupCount(size);
  ConsoleWriteLine(std::to_string(groups));

  // The upload file's size is known: its room is taken at once, which spares the
  // file system finding it page by page. Only a hint: the size stays as written, and
  // where it cannot be done (not a disk file) the writes go on as they are.
  if (groups > 0) ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, 8 * static_cast<off_t>(groups) + 9);
  UploadStatus data = WriteDataGroups(in, out, groups);
  // An upload file that did not reach the disk whole must not pass for a good one.
  if (data.writeFailed) IoErrorExit(outName.c_str(), data.error);
  ConsoleWriteLine(std::to_string(static_cast<std::int32_t>(data.sum)));

  UploadStatus trailer = WriteTrailer(out, data.sum);
  if (trailer.writeFailed) IoErrorExit(outName.c_str(), trailer.error);

  Close(in, inName);
  Close(out, outName);
  return 0;
}
