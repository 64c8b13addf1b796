// PREPCAR: turns <nomefile>.IMG into its upload file <nomefile>.UPL and shows the
// number of groups and the sum of the bytes sent.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>

#include "platform/console/exitsteps.h"
#include "platform/console/helpversion.h"
#include "platform/console/inplacelock.h"
#include "platform/console/ioerror.h"
#include "platform/console/outofmemory.h"
#include "platform/console/replacefile.h"
#include "platform/console/text.h"
#include "prepcar/encoder.h"
#include "prepcar/replacement.h"
#include "prepcar/upload.h"

namespace {

constexpr int WrongArguments = 20;
constexpr int InputNotFound = 21;
constexpr int ImageTooLarge = 65;  // a data error, beside the I/O error's 74
constexpr off_t LargestImage = INT32_MAX;

constexpr const char* Usage =
    "Usage: prepcar NOMEFILE\n"
    "Turns the node image NOMEFILE.IMG into the upload file NOMEFILE.UPL: the image\n"
    "in groups of 7 bytes sent as 8, every byte with bit 5 set, then a group with\n"
    "the 32-bit sum of the bytes sent. Shows the number of groups and the sum.\n"
    "\n"
    "Files: NOMEFILE.IMG (read only) and NOMEFILE.UPL (written whole beside it and\n"
    "renamed over an older one; the caller's, with no more rights than the image);\n"
    "NOMEFILE is given without the extension and may hold a path. A symbolic link\n"
    "is followed only when it is the caller's or root's.\n"
    "\n"
    "Exit status:\n"
    "  0   the upload file is complete\n"
    "  20  not exactly one argument\n"
    "  21  NOMEFILE.IMG is missing or not a regular file\n"
    "  65  NOMEFILE.IMG is 2 GiB or larger, more than the group count can express\n"
    "  71  memory ran out (reported on standard error)\n"
    "  74  an I/O error (reported on standard error)\n"
    "  128+n  ended by signal n; an older NOMEFILE.UPL is left as it was\n"
    "\n"
    "prepcar --help shows this text, prepcar --version the version.\n";

void Close(int fd, const std::string& name) {
  if (::close(fd) != 0) IoErrorExit(name.c_str(), errno);
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName("PREPCAR");
  EndOnOutOfMemory();
  if (AnswerHelpOrVersion(argc, argv, Usage)) return 0;
  if (argc != 2) {
    ConsoleWriteLine("Immettere PREPCAR <nomefile> : input=.IMG output=.UPL");
    return WrongArguments;
  }
  const std::string arg = argv[1];
  const std::string inName = arg + ".IMG";
  const std::string outName = arg + ".UPL";

  // Only read, so read-only is enough. Only a regular file is an image: without
  // O_NONBLOCK the open of a pipe would wait for a writer. Its links are followed as
  // the upload file's are: one planted by another user would have a file only the
  // caller may read copied into an upload file anybody may read.
  int error = 0;
  int in = OpenFollowingTheRule(inName, O_RDONLY | O_NONBLOCK, error);
  if (in < 0 && error == ForeignLink) IoErrorExit(inName.c_str(), ForeignLink);
  struct stat st {};
  if (in >= 0 && (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(in);
    in = -1;
  }
  if (in < 0) {
    ConsoleWriteLine(ConsoleLine().Text("Il file ").Name(inName).Text(" non \x8A stato trovato"));
    return InputNotFound;
  }
  // The group count is a signed 32-bit number of the size: past that it would give
  // an upload file that passes for good and is not.
  if (st.st_size > LargestImage) {
    const std::string why = " \x8A troppo grande: " + std::to_string(st.st_size) + " byte, al massimo " +
                            std::to_string(LargestImage);
    ConsoleWriteErrorLine(ConsoleLine().Text("Il file ").Name(inName).Text(why));
    return ImageTooLarge;
  }

  // From here an ending signal ends the run where an older upload file is still
  // whole, and a failing write is an error rather than the end of the program.
  InstallEndingSignalHandlers(true);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  int out = OpenReplacement(outName, in, st);

  auto size = static_cast<std::int32_t>(st.st_size);
  std::int32_t groups = GroupCount(size);
  ConsoleWriteLine(std::to_string(groups));

  // The upload file's size is known: its room is taken at once, which spares the
  // file system finding it page by page. Only a hint: the size stays as written, and
  // where it cannot be done (not a disk file) the writes go on as they are.
  if (groups > 0) ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, 8 * static_cast<off_t>(groups) + 9);
  UploadStatus data;
  {
    // A store in place of the image waits until the image is read whole.
    ReadingHold hold(in);
    data = WriteDataGroups(in, out, groups);
  }
  // An upload file made of what could not be read, or that did not reach the disk
  // whole, must not pass for a good one.
  if (data.readFailed) IoErrorExit(inName.c_str(), data.error);
  if (data.writeFailed) IoErrorExit(outName.c_str(), data.error);
  ConsoleWriteLine(std::to_string(static_cast<std::int32_t>(data.sum)));

  UploadStatus trailer = WriteTrailer(out, data.sum);
  if (trailer.writeFailed) IoErrorExit(outName.c_str(), trailer.error);

  Close(in, inName);
  CommitReplacement(out);
  return 0;
}
