// Sfidar: the answer to the node's password challenge, from the five challenge
// numbers on the command line and the five key numbers of PWD.TXT.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/text.h"
#include "common/texttolong.h"
#include "platform/console/helpversion.h"
#include "platform/console/ioerror.h"
#include "platform/console/links.h"
#include "platform/console/outofmemory.h"
#include "platform/console/text.h"
#include "sfidar/answer.h"
#include "sfidar/keyfile.h"

namespace {

constexpr const char* KeyFileName = "PWD.TXT";
constexpr int KeyFileNotFound = 20;

constexpr const char* Usage =
    "Usage: sfidar C1 C2 C3 C4 C5\n"
    "Answers the node's password challenge C1 to C5 with the key in PWD.TXT: the sum\n"
    "of challenge times key number over the five pairs, added when the challenge\n"
    "number is odd and subtracted when it is even (32 bits, wrapping around). Numbers\n"
    "are decimal, or hexadecimal after $, with an optional sign.\n"
    "\n"
    "Files: PWD.TXT in the current directory, the five key numbers, one a line.\n"
    "\n"
    "Exit status:\n"
    "  0   the answer was printed; or not exactly five arguments; or PWD.TXT has\n"
    "      fewer than five lines\n"
    "  20  PWD.TXT is missing or not a regular file\n"
    "  71  memory ran out (reported on standard error)\n"
    "  74  an I/O error (reported on standard error)\n"
    "\n"
    "sfidar --help shows this text, sfidar --version the version.\n";

}  // namespace

int main(int argc, char** argv) {
  SetProgramName("Sfidar");
  EndOnOutOfMemory();
  if (AnswerHelpOrVersion(argc, argv, Usage)) return 0;
  if (argc != 1 + KeyNumbers) {
    ConsoleWriteLine("");
    ConsoleWriteLine("Immettere: Sfidar xxx xxx xxx xxx xxx");
    return 0;
  }

  // Only a regular file holds a key: without O_NONBLOCK the open of a pipe would
  // wait for a writer. Its link is followed as an image's is: another user's could
  // have root's key, or a file only root may read, answer on their terminal.
  int error = 0;
  int fd = OpenFollowingTheRule(KeyFileName, O_RDONLY | O_NONBLOCK, error);
  if (fd < 0 && error == ForeignLink) IoErrorExit(KeyFileName, ForeignLink);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    ConsoleWriteLine("");
    ConsoleWriteLine("Non trovato il file PWD.TXT");
    return KeyFileNotFound;
  }

  KeyFileReader keyFile(fd, KeyFileName);
  ChallengeAnswer answer;
  int linesRead = 0;
  for (int i = 1; i <= KeyNumbers; ++i) {
    if (keyFile.AtEnd()) break;
    std::int32_t key = TextToLong(keyFile.ReadLine());
    // An argument is a text like a key line: only its first 255 characters count.
    std::int32_t challenge = TextToLong(Text(argv[i]));
    answer.Add(challenge, key);
    ++linesRead;
  }
  if (::close(fd) != 0) IoErrorExit(KeyFileName, errno);

  ConsoleWriteLine("");
  if (linesRead == KeyNumbers) {
    ConsoleWriteLine("La risposta \x8A " + std::to_string(answer.Total()));
  } else {
    ConsoleWriteLine("Errore nel file della chiave PWD.TXT");
    ConsoleWriteLine("Tale file deve contenere 5 righe distinte, ciascuna della quali");
    ConsoleWriteLine("contiene uno dei 5 numeri componenti la chiave");
  }
  return 0;
}
