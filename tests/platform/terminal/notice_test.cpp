// The notice of a window smaller than the PC screen: laid out on windows of every
// size, and the keys that leave from it.
#include "platform/terminal/notice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "paramname.h"

namespace {

using terminal::LaidOutNotice;
using terminal::NoticeLine;

// The two paragraphs, as one text each, for the window they are laid out on.
std::string SizeParagraph(int width, int height) {
  return "Terminale troppo piccolo: servono almeno 80 x 25 caratteri, ora " + std::to_string(width) + " x " +
         std::to_string(height) + ".";
}
const std::string KeysParagraph =
    "Ingrandire la finestra per continuare, oppure premere Esc, F8 o Ctrl+C per uscire senza salvare.";

TEST(Notice, OnTheCommonTooSmallWindowStandsCentredInTwoParagraphs) {
  std::vector<NoticeLine> expected = {
      {10, 4, "Terminale troppo piccolo: servono almeno 80 x 25 caratteri, ora 80 x 24."},
      {12, 3, "Ingrandire la finestra per continuare, oppure premere Esc, F8 o Ctrl+C per"},
      {13, 29, "uscire senza salvare."},
  };
  EXPECT_EQ(LaidOutNotice(80, 24), expected);
}

struct Window {
  int width, height;
};
void PrintTo(const Window& w, std::ostream* out) { *out << w.width << "x" << w.height; }

class NoticeOn : public ::testing::TestWithParam<Window> {};

TEST_P(NoticeOn, FitsIsCentredAndBreaksOnlyBetweenWords) {
  const auto [width, height] = GetParam();
  std::vector<NoticeLine> lines = LaidOutNotice(width, height);
  ASSERT_FALSE(lines.empty());
  ASSERT_LE(static_cast<int>(lines.size()), height);
  // The block is centred: as many free rows above as below (one more below at most).
  int used = lines.back().row - lines.front().row + 1;
  EXPECT_EQ(lines.front().row, (height - used) / 2);
  std::string words;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const NoticeLine& line = lines[i];
    SCOPED_TRACE(line.text);
    int length = static_cast<int>(line.text.size());
    EXPECT_GE(line.row, 0);
    EXPECT_LT(line.row, height);
    EXPECT_LE(length, width);
    EXPECT_EQ(line.column, (width - length) / 2) << "not centred";
    ASSERT_FALSE(line.text.empty());
    EXPECT_NE(line.text.front(), ' ');
    EXPECT_NE(line.text.back(), ' ');
    if (i > 0) {
      EXPECT_GT(line.row, lines[i - 1].row);
    }
    words += (words.empty() ? "" : " ") + line.text;
  }
  // Where the window holds the whole notice, no word is lost or broken (but one wider
  // than the window), and a size is never split from its "x".
  std::string whole = SizeParagraph(width, height) + " " + KeysParagraph;
  if (width >= 11 && height >= 20) {
    EXPECT_EQ(words, whole);
  }
  if (width >= 8) {
    for (const NoticeLine& line : lines) {
      EXPECT_NE(line.text.substr(0, 2), "x ") << "a size broken over two lines";
      EXPECT_NE(line.text.substr(line.text.size() - std::min<std::size_t>(2, line.text.size())), " x");
    }
  }
  // What is shown starts from the beginning: how big the window must be.
  EXPECT_EQ(whole.rfind(lines.front().text, 0), 0u) << lines.front().text;
}

INSTANTIATE_TEST_SUITE_P(Sizes, NoticeOn,
                         ::testing::Values(Window{80, 24}, Window{79, 25}, Window{200, 10}, Window{40, 30},
                                           Window{30, 10}, Window{20, 12}, Window{12, 20}, Window{11, 25},
                                           Window{8, 30}, Window{5, 4}, Window{3, 2}, Window{1, 1},
                                           Window{80, 1}, Window{1, 80}),
                         testnames::PrintedName());

TEST(Notice, AWindowOfNothingGetsNothing) {
  EXPECT_TRUE(LaidOutNotice(0, 10).empty());
  EXPECT_TRUE(LaidOutNotice(10, 0).empty());
}

TEST(Notice, OnlyEscF8AndCtrlCLeave) {
  struct Case {
    KeyEvent key;
    bool leaves;
  } cases[] = {
      {{KeyEvent::Code, 27, false}, true},      // Esc
      {{KeyEvent::Extended, 66, false}, true},  // F8
      {{KeyEvent::Code, 3, false}, true},       // Ctrl+C
      {{KeyEvent::Code, 3, true}, true},        // Ctrl+C with the Ctrl key reported
      {{KeyEvent::Extended, 59, false}, false},  // F1
      {{KeyEvent::Extended, 91, false}, false},  // Shift+F8
      {{KeyEvent::Extended, 67, false}, false},  // F9
      {{KeyEvent::Code, 'q', false}, false},
      {{KeyEvent::Code, 'c', false}, false},
      {{KeyEvent::Code, 13, false}, false},
      {{KeyEvent::Code, 66, false}, false},     // "B", the code of F8's scan code
      {{KeyEvent::CtrlPress, 0, false}, false},
      {{KeyEvent::KittyFlags, 27, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.key));
    EXPECT_EQ(terminal::LeavesAtNotice(c.key), c.leaves);
  }
}

TEST(Notice, KeysThatDoNotLeaveAreDropped) {
  std::vector<KeyEvent> events = {{KeyEvent::Code, 'q', false}, {KeyEvent::Extended, 59, false},
                                  {KeyEvent::CtrlPress, 0, false}, {KeyEvent::Code, 1, true}};
  terminal::AnswerNotice(events, 80, 24);
  EXPECT_TRUE(events.empty());
}

TEST(Notice, EndLineSaysWhyAndThatNothingWasStored) {
  EXPECT_EQ(terminal::NoticeEndLine(80, 24),
            "Terminale troppo piccolo (ora 80 x 24, servono 80 x 25): uscita senza salvare.");
}

}  // namespace
