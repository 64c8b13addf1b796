#pragma once
// The key file read as text lines: a line ends at a carriage return (a line feed
// after it belongs to the same end) or at a line feed alone; a Ctrl-Z or the
// physical end of the data ends the file. Only the first 255 characters of a line
// are kept, the rest of the line is skipped.
#include <cstddef>

#include "common/text.h"

class KeyFileReader {
 public:
  // `name` is the file named in the I/O error report when a read fails.
  KeyFileReader(int fd, const char* name) : fd_(fd), name_(name) {}

  bool AtEnd();
  Text ReadLine();

 private:
  int Peek();  // the next byte, or -1 at the end of the data
  void Skip() { ++pos_; }

  int fd_;
  const char* name_;
  char buffer_[4096];
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  bool eof_ = false;
};
