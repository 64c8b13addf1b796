// The terminal's answers to the start-up questions while they are awaited: split at
// any point, the rest late by a congested link, they are taken as answers and never
// typed; what a sysop types meanwhile still counts as keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/keydecoder.h"
#include "platform/terminal/kitty.h"

namespace {

KeyEvent Key(std::uint8_t code) { return {KeyEvent::Code, code, false}; }
KeyEvent Ext(std::uint8_t scan) { return {KeyEvent::Extended, scan, false}; }
KeyEvent Mode(std::uint16_t mode, std::uint8_t state) {
  KeyEvent e{KeyEvent::ModeReport, state};
  e.mode = mode;
  return e;
}
const KeyEvent Attributes{KeyEvent::DeviceAttributes, 0};
KeyEvent Flags(std::uint8_t flags) { return {KeyEvent::KittyFlags, flags}; }

// The decoder as the terminal's input loop drives it: the clock runs, and each
// deadline the decoder names is kept (Expire called then).
struct Input {
  std::int64_t now = 5000;
  KeyDecoder decoder{[this] { return now; }};
  std::vector<KeyEvent> out;

  void Feed(const std::string& bytes) { decoder.Feed(bytes, out); }
  void Wait(std::int64_t ms) {
    const std::int64_t until = now + ms;
    while (now < until) {
      const int left = decoder.MillisecondsToDeadline();
      now = left < 0 || now + left > until ? until : now + left;
      decoder.Expire(out);
    }
  }
};

struct AnswerCase {
  const char* name;
  std::string answer;               // all the terminal says to the questions
  std::vector<KeyEvent> replies;    // what the decoder makes of it
};
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

const AnswerCase Answers[] = {
    // xterm: the Meta mode's state, then the attributes.
    {"xterm", "\x1b[?1036;2$y\x1b[?64;1;2;6;9;15;18;21;22c", {Mode(1036, 2), Attributes}},
    // kitty: its flags, then the attributes.
    {"kitty", "\x1b[?1u\x1b[?62;c", {Flags(1), Attributes}},
};

class SplitAnswer : public ::testing::TestWithParam<AnswerCase> {};

// Split at every point, the rest 30 ms or 500 ms later (within the limit): the
// answers whole, and the key typed after them a key.
TEST_P(SplitAnswer, WithinTheLimitIsTheAnswerAtEverySplit) {
  const AnswerCase& c = GetParam();
  for (int delay : {30, 500}) {
    for (std::size_t at = 1; at < c.answer.size(); ++at) {
      Input in;
      in.decoder.AwaitAnswers(kitty::QueryTimeoutMs);
      in.Wait(20);
      in.Feed(c.answer.substr(0, at));
      in.Wait(delay);
      in.Feed(c.answer.substr(at));
      in.Wait(30);
      in.Feed("a");
      std::vector<KeyEvent> want = c.replies;
      want.push_back(Key('a'));
      EXPECT_EQ(in.out, want) << "split after " << at << " bytes, the rest " << delay << " ms later";
      EXPECT_EQ(in.decoder.MillisecondsToDeadline(), -1);
    }
  }
}

// Later than the limit, the Esc (or Alt+[) the answer began with counted as a key
// once its time was up; what came after it is still the answer, and nothing of it is typed.
TEST_P(SplitAnswer, BeyondTheLimitTypesNothingOfTheAnswer) {
  const AnswerCase& c = GetParam();
  for (std::size_t at = 1; at < c.answer.size(); ++at) {
    Input in;
    in.decoder.AwaitAnswers(kitty::QueryTimeoutMs);
    in.Wait(20);
    in.Feed(c.answer.substr(0, at));
    in.Wait(kitty::QueryTimeoutMs + 500);
    in.Feed(c.answer.substr(at));
    in.Wait(30);
    in.Feed("a");
    std::vector<KeyEvent> keys, replies;
    for (const KeyEvent& e : in.out) (e.IsReply() ? replies : keys).push_back(e);
    EXPECT_EQ(replies, c.replies) << "split after " << at;
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), Key('a')) << "split after " << at;
    keys.pop_back();
    const std::string before = c.answer.substr(0, at);
    const bool cutAtAStart = before.ends_with("\x1b") || before.ends_with("\x1b[");
    const std::vector<KeyEvent> start = !cutAtAStart ? std::vector<KeyEvent>{}
                                        : before.ends_with("\x1b") ? std::vector<KeyEvent>{Key(27)}
                                                                   : std::vector<KeyEvent>{Ext(26)};
    EXPECT_EQ(keys, start) << "split after " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, SplitAnswer, ::testing::ValuesIn(Answers),
                         [](const auto& info) { return std::string(info.param.name); });

// While answers are awaited a lone Esc waits for the limit; then it is the Esc key.
// Once they came, the Esc key's own short time holds again.
TEST(AwaitedAnswers, ALoneEscWaitsForTheLimitThenIsTheEscKey) {
  Input in;
  in.decoder.AwaitAnswers(kitty::QueryTimeoutMs);
  in.Feed("\x1b");
  EXPECT_EQ(in.decoder.MillisecondsToDeadline(), kitty::QueryTimeoutMs);
  in.Wait(kitty::QueryTimeoutMs - 1);
  EXPECT_TRUE(in.out.empty());
  in.Wait(1);
  EXPECT_EQ(in.out, std::vector<KeyEvent>{Key(27)});
  in.out.clear();
  in.decoder.AwaitAnswers(-1);
  in.Feed("\x1b");
  EXPECT_EQ(in.decoder.MillisecondsToDeadline(), KeyDecoder::EscDelayMs);
  in.Wait(KeyDecoder::EscDelayMs);
  EXPECT_EQ(in.out, std::vector<KeyEvent>{Key(27)});
}

// After an Esc that its time made a key, what is no answer is typed as it came:
// here and on, the keys a sysop sends. A sequence that is no answer's start (F5 split
// after its digits) keeps its own time.
struct TypedCase {
  const char* name;
  std::vector<std::string> chunks;  // a long wait before each but the first
  std::vector<KeyEvent> keys;
};
void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

class TypedWhileAwaited : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedWhileAwaited, AreKeys) {
  Input in;
  in.decoder.AwaitAnswers(kitty::QueryTimeoutMs);
  bool first = true;
  for (const std::string& chunk : GetParam().chunks) {
    if (!first) in.Wait(kitty::QueryTimeoutMs + 100);
    first = false;
    in.Feed(chunk);
  }
  in.Wait(kitty::QueryTimeoutMs + 100);
  EXPECT_EQ(in.out, GetParam().keys);
  EXPECT_EQ(in.decoder.MillisecondsToDeadline(), -1);
}

const TypedCase Typed[] = {
    {"Esc, then an arrow's tail as text", {"\x1b", "[A"}, {Key(27), Key('['), Key('A')}},
    {"Esc, then a bracket alone", {"\x1b", "["}, {Key(27), Key('[')}},
    {"Esc, then a letter", {"\x1b", "w"}, {Key(27), Key('w')}},
    {"Esc, then Esc", {"\x1b", "\x1b"}, {Key(27), Key(27)}},
    {"Esc and a letter together: Alt", {"\x1bw"}, {Ext(17)}},
    {"a whole key sequence", {"\x1b[15~"}, {Ext(63)}},
    {"F5 split after its digits: dropped by its own time", {"\x1b[15", "~x"}, {Key('~'), Key('x')}},
    {"a question mark after Esc, then a letter", {"\x1b", "[?", "x"}, {Key(27), Key('x')}},
};
INSTANTIATE_TEST_SUITE_P(Keys, TypedWhileAwaited, ::testing::ValuesIn(Typed));

// Keys typed while the answers are awaited, `afterMs` apart (within the limit, past
// the Esc's own time): a byte that no answer goes on with ends the wait of an Esc held
// for the answers, which then counts as it would have by its own time, the byte a key
// of its own; a paste at the start comes whole and in order, the answer among it
// taken as the answer.
struct SoonCase {
  const char* name;
  int afterMs;
  std::vector<std::string> chunks;
  std::vector<KeyEvent> keys;
};
void PrintTo(const SoonCase& c, std::ostream* out) { *out << c.name << " " << c.afterMs << " ms"; }

class TypedSoonWhileAwaited : public ::testing::TestWithParam<SoonCase> {};

TEST_P(TypedSoonWhileAwaited, AreTheKeysTyped) {
  const SoonCase& c = GetParam();
  Input in;
  in.decoder.AwaitAnswers(kitty::QueryTimeoutMs);
  bool first = true;
  for (const std::string& chunk : c.chunks) {
    if (!first) in.Wait(c.afterMs);
    first = false;
    in.Feed(chunk);
  }
  // The answer, when it comes, ends the wait; without it, the limit does.
  in.Wait(kitty::QueryTimeoutMs + 100);
  std::vector<KeyEvent> keys;
  for (const KeyEvent& e : in.out)
    if (!e.IsReply()) keys.push_back(e);
  EXPECT_EQ(keys, c.keys);
  EXPECT_EQ(in.decoder.MillisecondsToDeadline(), -1);
}

const std::string XtermAnswer = "\x1b[?1036;2$y\x1b[?64;1;2;6;9;15;18;21;22c";
std::vector<SoonCase> SoonCases() {
  std::vector<SoonCase> cases;
  for (int after : {40, 200, 900}) {
    cases.push_back({"Esc then a letter", after, {"\x1b", "w"}, {Key(27), Key('w')}});
    cases.push_back({"Esc then O and P", after, {"\x1b", "O", "P"}, {Key(27), Key('O'), Key('P')}});
    cases.push_back({"Esc then a digit", after, {"\x1b", "1"}, {Key(27), Key('1')}});
    cases.push_back({"Esc then Enter", after, {"\x1b", "\r"}, {Key(27), Key(13)}});
    cases.push_back({"Esc then F5", after, {"\x1b", "\x1b[15~"}, {Key(27), Ext(63)}});
    cases.push_back({"Esc then the answer", after, {"\x1b", XtermAnswer}, {Key(27)}});
    cases.push_back({"Esc then an arrow", after, {"\x1b", "\x1b[A"}, {Key(27), Ext(72)}});
    cases.push_back({"Esc, then Esc, then a letter", after, {"\x1b", "\x1b", "x"}, {Key(27), Key(27), Key('x')}});
    cases.push_back({"a paste, the answer, a paste", after, {"1234", XtermAnswer, "5678"},
                     {Key('1'), Key('2'), Key('3'), Key('4'), Key('5'), Key('6'), Key('7'), Key('8')}});
  }
  // ESC [ has a longer time of its own, within which it may still become a key.
  cases.push_back({"ESC [ then a letter soon: a key", 200, {"\x1b[", "A"}, {Ext(72)}});
  cases.push_back({"Alt+[ then a letter", 900, {"\x1b[", "A"}, {Ext(26), Key('A')}});
  cases.push_back({"a paste with the answer in it", 0, {"12" + XtermAnswer + "34"},
                   {Key('1'), Key('2'), Key('3'), Key('4')}});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Keys, TypedSoonWhileAwaited, ::testing::ValuesIn(SoonCases()));

// Answers no longer awaited, or their time over and none came: the tail of one is
// text again, as any typed text is, and an Esc has its own short time.
TEST(AwaitedAnswers, NoTailIsTakenOnceNoneIsAwaited) {
  for (bool neverAnswered : {false, true}) {
    Input in;
    if (neverAnswered) {
      in.decoder.AwaitAnswers(kitty::QueryTimeoutMs);
      in.Wait(kitty::QueryTimeoutMs + 500);
    }
    in.Feed("\x1b");
    EXPECT_EQ(in.decoder.MillisecondsToDeadline(), KeyDecoder::EscDelayMs);
    in.Wait(KeyDecoder::EscDelayMs);
    in.Feed("[?1u");
    EXPECT_EQ(in.out, (std::vector<KeyEvent>{Key(27), Key('['), Key('?'), Key('1'), Key('u')}))
        << (neverAnswered ? "after the time of answers that never came" : "none awaited");
  }
}

}  // namespace
