#pragma once
// Console text of the programs: the system's texts are code page 437. Written in
// the locale's set of text (see charset.h): UTF-8 in C, POSIX or no locale and in a
// UTF-8 one, ISO-8859-1 or -15 where the locale names it, raw code page 437 only in
// a locale of that set.
// A failed write ends the program through the I/O error report; an ending signal
// that interrupts a write that waits ends it through its exit steps.
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/charset.h"

// A line made of the program's own texts (code page 437, shown as above) and names
// from outside (shown as typed and made safe, see shownname.h).
class ConsoleLine {
 public:
  ConsoleLine& Text(std::string_view cp437);
  ConsoleLine& Name(std::string_view name);
  const std::string& Bytes() const { return bytes_; }  // as they go to the console

 private:
  std::string bytes_;
};

// Writes the text and a line end to standard output.
void ConsoleWriteLine(std::string_view cp437);
void ConsoleWriteLine(const ConsoleLine& line);
void ConsoleWrite(std::string_view cp437);
// Writes the line and a line end to standard error: a message that says why a run failed.
void ConsoleWriteErrorLine(const ConsoleLine& line);
bool ConsoleWriteErrorLine(const ConsoleLine& line, int& error);  // a failure the caller's, as WriteUtf8's below
// The text as UTF-8 whatever the locale, line ends kept: what WriteUtf8 writes.
std::string Utf8Text(std::string_view cp437);
// Writes the text to standard output as UTF-8 whatever the locale: data that a script
// reads or a file keeps (line ends stay line ends), never raw code page 437.
void WriteUtf8(std::string_view cp437);
// The same, but a failed write is the caller's to tell (false, errno in `error`, 0
// for a write that took nothing): a report of what was done says what was done.
bool WriteUtf8(std::string_view cp437, int& error);
// Writes bytes to standard output as they are (text already made UTF-8).
void WriteBytes(std::string_view bytes);
bool WriteBytes(std::string_view bytes, int& error);  // a failure the caller's to tell, as above
// The lines, each with its line end, to standard error in one write.
void ConsoleWriteErrorLines(const std::vector<ConsoleLine>& lines);

// A text of the system's in the set of text `charset` (see TextCharset): line ends
// stay line ends, a character the set lacks is "?".
std::string Cp437ToCharset(std::string_view cp437, Charset charset);
// A text of the system's as the console writes it: in the locale's set (see
// TextCharset), and in a set without a table here by the C library's conversion,
// a letter the set lacks without its accent.
std::string ConsoleText(std::string_view cp437);
// Text in the set of text `charset`, as code page 437; see ConsoleTextToCp437.
std::string CharsetToCp437(std::string_view text, Charset charset, bool& exact);

// Text the user gave (an argument, a line of a file) in the same character set, as
// code page 437. Characters without a code, and bytes that are not UTF-8 where it
// is, become "?" and make `exact` false.
std::string ConsoleTextToCp437(std::string_view text, bool& exact);
// The same for text that is UTF-8 whatever the locale (the files of the programs).
std::string Utf8ToCp437(std::string_view text, bool& exact);
// Whether the text is UTF-8 at all: what Utf8ToCp437 could not make exact may be a
// character code page 437 lacks, or bytes of another character set.
bool IsUtf8(std::string_view text);
