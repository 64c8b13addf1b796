/*
 * Splits help text into lines and writes them with their colour escapes. A reader passes pieces to
 * Feed until it returns false or the input ends, calls Finish, and hands each collected line to
 * WriteHelpLine. The collector keeps its state between calls, so a piece may break off anywhere,
 * even between CR and LF.
 */
#include "screen/helppage.h"

#include <algorithm>
#include <cstdint>

#include "platform/pc/screenbuffer.h"
#include "screen/display.h"

namespace {

constexpr char CtrlZ = 26;
constexpr std::size_t PieceLength = 76;  // text without escapes goes out in pieces of this size
constexpr std::uint8_t PlainColour = 7;

}  // namespace

void HelpLineCollector::EndLine() {
  lines_.push_back(line_);
  line_.clear();
  inLine_ = false;
  if (lines_.size() >= maxLines_) done_ = true;
}

bool HelpLineCollector::Feed(std::string_view piece) {
  for (char c : piece) {
    if (done_) break;
    if (afterCr_) {
      afterCr_ = false;
      // Only an LF directly after a CR is dropped; any other LF is kept as a character of the
      // line.
      if (c == '\n') continue;
    }
    if (c == CtrlZ) {
      if (inLine_) EndLine();
      done_ = true;
    } else if (c == '\r') {
      EndLine();
      afterCr_ = true;
    } else {
      inLine_ = true;
      if (line_.size() < HelpLineLength) line_ += c;
    }
  }
  return !done_;
}

void HelpLineCollector::Finish() {
  // Text that ended with a CR has no line open, so no empty line is added.
  if (!done_ && inLine_) EndLine();
  done_ = true;
}

int HelpEscapeColour(std::string_view digits) {
  if (digits.empty()) return PlainColour;
  std::int64_t value = 0;
  for (char d : digits) {
    value = value * 10 + (d - '0');
    // Checked after each digit, so value stays far below the 64-bit limit however long the number
    // is.
    if (value > 2147483647) return PlainColour;  // does not read as a number
  }
  return static_cast<int>(value % 256);
}

void WriteHelpLine(std::string_view line) {
  WriteChar(' ');
  std::string_view rest = line;
  while (!rest.empty()) {
    // "a#12bc#d" writes "a" in the current colour, "bc" in 12 and "d" in 7. In "#15" the 5 is
    // text, so it appears in colour 1.
    std::size_t mark = rest.find('#');
    if (mark != std::string_view::npos) {
      WriteText(rest.substr(0, mark));
      rest.remove_prefix(mark + 1);
      // The last character of a line is never part of the number.
      std::size_t digits = 0;
      while (rest.size() - digits > 1 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
      SetForeground(static_cast<std::uint8_t>(HelpEscapeColour(rest.substr(0, digits))));
      rest.remove_prefix(digits);
      std::size_t close = rest.find('#');
      // Without a closing mark the colour holds for the rest of the line.
      if (close != std::string_view::npos) {
        WriteText(rest.substr(0, close));
        rest.remove_prefix(close + 1);
        SetForeground(PlainColour);
      }
    } else {
      std::size_t n = std::min(rest.size(), PieceLength);
      WriteText(rest.substr(0, n));
      rest.remove_prefix(n);
    }
  }
  SetForeground(PlainColour);
  WriteNewLine();
}

void WriteHelpText(std::string_view contents) {
  HelpLineCollector collector;
  collector.Feed(contents);
  collector.Finish();
  for (const std::string& line : collector.Lines()) WriteHelpLine(line);
}
