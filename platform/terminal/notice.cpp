/*
 * Builds the text shown while the window is too small and decides which keys end the program from
 * it. LaidOutNotice takes the notice as two paragraphs of words, wraps each to the window's width,
 * drops what the height cannot hold and centres the rest. AnswerNotice goes through the typed keys
 * and, at one that leaves, hands over the parting line before it asks for the exit. Nothing is
 * kept between calls, so each takes the window's size afresh.
 */
#include "platform/terminal/notice.h"

#include <cstdlib>

#include "platform/console/exitsteps.h"
#include "platform/pc/screenbuffer.h"

namespace terminal {

namespace {

constexpr std::uint8_t EscCode = 27;
constexpr std::uint8_t CtrlCCode = 3;
constexpr std::uint8_t F8Scan = 66;

// A size as the notice says it; it is never broken across two lines.
std::string Size(int columns, int rows) { return std::to_string(columns) + " x " + std::to_string(rows); }

void AddWords(std::vector<std::string>& words, const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
}

// The paragraphs of the notice, word by word.
std::vector<std::vector<std::string>> Paragraphs(int width, int height) {
  std::vector<std::string> size{"Terminale", "troppo", "piccolo:", "servono", "almeno"};
  size.push_back(Size(ScreenColumns, ScreenRows));
  size.push_back("caratteri,");
  size.push_back("ora");
  size.push_back(Size(width, height) + ".");
  std::vector<std::string> keys;
  AddWords(keys, "Ingrandire la finestra per continuare, oppure premere Esc, F8 o Ctrl+C per uscire senza salvare.");
  return {size, keys};
}

// Fills lines of at most `width` characters, one word after the other.
std::vector<std::string> Broken(const std::vector<std::string>& sayings, std::size_t width) {
  // A size wider than the window is three words again.
  std::vector<std::string> words;
  // With a width of 5, "40 x 10." has 8 characters and becomes "40", "x" and "10.", which then
  // wrap like other words.
  for (const std::string& saying : sayings) {
    if (saying.size() > width) AddWords(words, saying);
    else words.push_back(saying);
  }
  std::vector<std::string> lines;
  std::string line;
  for (std::string word : words) {
    if (!line.empty() && line.size() + 1 + word.size() <= width) {
      line += ' ' + word;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    // The width must be at least 1, or the word would never get shorter; LaidOutNotice returns
    // early for less. The last piece is never empty and stays open, so the next word may join it.
    while (word.size() > width) {
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    line = word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<NoticeLine> LaidOutNotice(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  std::vector<std::string> lines;
  for (const auto& paragraph : Paragraphs(width, height)) {
    std::vector<std::string> broken = Broken(paragraph, static_cast<std::size_t>(width));
    if (!lines.empty()) lines.emplace_back();  // a blank line between the paragraphs
    lines.insert(lines.end(), broken.begin(), broken.end());
  }
  if (static_cast<int>(lines.size()) > height) {
    // No room for the blank line; and where even the words do not fit, the first ones.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty()) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    if (static_cast<int>(lines.size()) > height) lines.resize(static_cast<std::size_t>(height));
  }
  std::vector<NoticeLine> laidOut;
  // 4 lines on a height of 11 start at row 3; an odd row left over goes below. Neither offset is
  // negative, as the lines were cut to the window first. Columns are counted in bytes, which holds
  // while the text is plain ASCII.
  int top = (height - static_cast<int>(lines.size())) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    int column = (width - static_cast<int>(lines[i].size())) / 2;
    laidOut.push_back({top + static_cast<int>(i), column, lines[i]});
  }
  return laidOut;
}

// The kind has to be checked with the number: 66 as a plain code is the letter B, and only as an
// extended key is it F8.
bool LeavesAtNotice(const KeyEvent& event) {
  if (event.kind == KeyEvent::Code) return event.code == EscCode || event.code == CtrlCCode;
  return event.kind == KeyEvent::Extended && event.code == F8Scan;
}

std::string NoticeEndLine(int width, int height) {
  return "Terminale troppo piccolo (ora " + Size(width, height) + ", servono " +
         Size(ScreenColumns, ScreenRows) + "): uscita senza salvare.";
}

void AnswerNotice(std::vector<KeyEvent>& events, int width, int height) {
  for (const KeyEvent& event : events) {
    if (!LeavesAtNotice(event)) continue;
    AddPartingLine(NoticeEndLine(width, height));
    ExitProgram(EXIT_FAILURE);
  }
  events.clear();
}

}  // namespace terminal
