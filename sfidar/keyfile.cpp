/*
 * Serves lines from one buffer: Peek refills it when it is used up and leaves the byte there, and
 * Skip consumes it.
 */
#include "sfidar/keyfile.h"

#include <unistd.h>

#include <cerrno>

#include "platform/console/ioerror.h"

namespace {

constexpr int CarriageReturn = 0x0D;
constexpr int LineFeed = 0x0A;
constexpr int CtrlZ = 0x1A;

}  // namespace

int KeyFileReader::Peek() {
  // Unsigned, so that a byte 0xFF gives 255 and not the -1 of the end.
  if (pos_ < size_) return static_cast<unsigned char>(buffer_[pos_]);
  if (eof_) return -1;
  for (;;) {
    ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) IoErrorExit(name_, errno);
    pos_ = 0;
    size_ = static_cast<std::size_t>(n);
    if (n == 0) {
      eof_ = true;
      return -1;
    }
    return static_cast<unsigned char>(buffer_[0]);
  }
}

bool KeyFileReader::AtEnd() {
  int c = Peek();
  return c < 0 || c == CtrlZ;
}

Text KeyFileReader::ReadLine() {
  Text line;
  for (;;) {
    int c = Peek();
    // Ctrl-Z stays unread, so AtEnd holds from then on.
    if (c < 0 || c == CtrlZ) return line;  // the end of the file ends the line too
    Skip();
    if (c == CarriageReturn) {
      // This Peek may refill, so a pair split between two reads still ends one line.
      if (Peek() == LineFeed) Skip();
      return line;
    }
    if (c == LineFeed) return line;
    line += static_cast<char>(c);  // past 255 characters nothing more is kept
  }
}
