#pragma once
// The text of a help page: the lines of a help file and their "#" colour escapes,
// written at the cursor through the text output. Apart from ShowHelp so that any
// file contents can be fed to it on their own.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t HelpPageLines = 21;      // lines of a file that are shown
constexpr std::size_t HelpLineLength = 255;    // characters of a line that are used

// Splits help file contents into lines as they arrive, piece by piece: a line ends at
// a CR (a following LF is dropped), the text ends at the first Ctrl-Z; of a longer
// line the first 255 characters are kept.
class HelpLineCollector {
 public:
  explicit HelpLineCollector(std::size_t maxLines = HelpPageLines) : maxLines_(maxLines) {}
  // False once nothing more is wanted (Ctrl-Z seen or enough lines).
  bool Feed(std::string_view piece);
  // The end of the file: a last line without its CR counts too.
  void Finish();
  bool Done() const { return done_; }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  void EndLine();
  std::size_t maxLines_;
  std::vector<std::string> lines_;
  std::string line_;
  bool inLine_ = false;
  bool afterCr_ = false;
  bool done_ = false;
};

// The colour of an escape's digits: the value modulo 256; no digits, or a value
// beyond 2147483647, gives 7.
int HelpEscapeColour(std::string_view digits);

// One line of the page: a blank, then the text with its escapes; colour 7 and a new
// line at the end.
void WriteHelpLine(std::string_view line);

// The whole text of a help file: its first 21 lines, each through WriteHelpLine.
void WriteHelpText(std::string_view contents);
