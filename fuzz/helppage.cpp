// The help page on any help file contents, on the headless screen.
//  - The lines of the file, fed in pieces cut anywhere, are the lines a plain
//    reference split gives: the text up to the first Ctrl-Z, lines ended by CR with
//    an LF after it dropped, each cut to 255 characters, at most 21 of them.
//  - ShowHelp over a screen that holds no "#": the page never shows a "#" (every one
//    of a used line belongs to an escape), and once a key closes it the screen, the
//    cursor, the window, the help topic and the lists are as before.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form.h"
#include "fuzz/scratch.h"
#include "platform/pc/headless.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "screen/help.h"
#include "screen/helppage.h"
#include "screen/keys.h"
#include "screen/screenstack.h"

namespace {

constexpr const char* Topic = "PAGINA";

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "help page: %s\n", what);
  std::abort();
}

std::vector<std::string> ReferenceLines(std::string_view contents) {
  std::string_view text = contents.substr(0, contents.find('\x1A'));
  std::vector<std::string> segments;
  std::size_t start = 0;
  for (;;) {
    std::size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) {
      segments.emplace_back(text.substr(start));
      break;
    }
    segments.emplace_back(text.substr(start, cr - start));
    start = cr + 1;
  }
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    std::string s = segments[i];
    if (i > 0 && !s.empty() && s[0] == '\n') s.erase(0, 1);
    bool last = i + 1 == segments.size();
    if (last && s.empty()) break;  // the text ended with its CR (or was empty)
    lines.push_back(s.substr(0, HelpLineLength));
  }
  if (lines.size() > HelpPageLines) lines.resize(HelpPageLines);
  return lines;
}

void CheckLines(std::string_view contents, const std::uint8_t* data, std::size_t size) {
  // Cut points taken from the data itself, so that pieces end on a CR, between CR
  // and LF, on a Ctrl-Z, ...
  HelpLineCollector collector;
  std::size_t at = 0;
  std::size_t k = 0;
  while (at < contents.size()) {
    std::size_t piece = 1 + data[k++ % size] % 7;
    if (!collector.Feed(contents.substr(at, piece))) break;
    at += piece;
  }
  collector.Finish();
  if (collector.Lines() != ReferenceLines(contents)) Fail("lines differ from the reference split");
}

struct ScreenState {
  std::vector<std::uint8_t> cells;
  int column, row;
  TextWindow window;
  bool operator==(const ScreenState& o) const {
    return cells == o.cells && column == o.column && row == o.row && window.left == o.window.left &&
           window.top == o.window.top && window.right == o.window.right && window.bottom == o.window.bottom;
  }
};

ScreenState Capture() {
  ScreenState s;
  s.cells.assign(CellMemory(), CellMemory() + ScreenRows * ScreenRowBytes);
  s.column = CursorColumn();
  s.row = CursorRow();
  s.window = CurrentTextWindow();
  return s;
}

bool PageShowsHash() {
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c)
      if (headless::CharAt(c, r) == '#') return true;
  return false;
}

void Setup() {
  fuzzkit::EnterScratchDirectory("help");
  if (mkdir("hlp", 0755) != 0) Fail("no help directory");
  headless::Reset();
  OpenForms.Init();
  ScreenStack.Init();
  DetectDisplay();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  std::string_view contents(reinterpret_cast<const char*>(data), size);
  if (size > 0) CheckLines(contents, data, size);

  std::string path = std::string("hlp/") + Topic;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    Fail("cannot write the help file");

  // Something under the page to come back to: text in a window, the cursor inside.
  headless::ResetScript();
  ResetScreenBuffer();
  for (int r = 1; r <= ScreenRows; ++r) {
    MoveCursor(1, r);
    SetCurrentAttribute(static_cast<std::uint8_t>(r));
    WriteText("Sotto la pagina di aiuto, riga " + std::to_string(r));
  }
  SetTextWindow(5, 4, 60, 20);
  MoveCursor(7, 3);
  const ScreenState before = Capture();
  HelpTopic = Topic;

  bool waited = false;
  bool extended = size % 2 == 1;
  headless::SetExhaustedHandler([&] {
    if (waited) Fail("the page waited for a second key");
    waited = true;
    if (PageShowsHash()) Fail("a \"#\" is on the page");
    if (extended)
      headless::AddExtended(59);  // F1: both codes are taken
    else
      headless::AddKey('x');
  });
  ShowHelp();
  headless::SetExhaustedHandler({});

  if (!waited) Fail("the page did not wait for a key");
  if (!(Capture() == before)) Fail("the screen under the page is not restored");
  if (HelpTopic.View() != Topic) Fail("the help topic changed");
  if (!OpenForms.IsEmpty() || !ScreenStack.IsEmpty()) Fail("a form or a saved screen is left over");
  if (KeyAvailable()) Fail("a code of the closing key is left in the buffer");
  headless::ResetScript();  // leftover keys go now: see fuzzkit::DropLeftoverKeys
  return 0;
}
