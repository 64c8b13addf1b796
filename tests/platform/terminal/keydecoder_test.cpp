// The key decoder: terminal bytes in, PC key events out, one row a case.
#include "platform/terminal/keydecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/headless.h"
#include "platform/pc/keyboard.h"
#include "paramname.h"

namespace {

// Code events carry a character code, Extended ones a scan code that the keyboard hands out after
// a 0. The flag says that Ctrl was held, so Ctrl+A is code 1 with the flag set.
KeyEvent Key(std::uint8_t code) { return {KeyEvent::Code, code, false}; }
KeyEvent CtrlKey(std::uint8_t code) { return {KeyEvent::Code, code, true}; }
KeyEvent Ext(std::uint8_t scan) { return {KeyEvent::Extended, scan, false}; }
KeyEvent CtrlExt(std::uint8_t scan) { return {KeyEvent::Extended, scan, true}; }

// The decoder's clock stands still unless a test moves it.
struct FakeClock {
  // In milliseconds, like the decoder's delays that the tests add to it.
  std::int64_t now = 1000;
};

// The decoder's clock function holds this object's address, so a fixture must stay where it was
// built: a copy's decoder would go on reading the first one's clock. The clock is declared before
// the decoder and is therefore ready when the decoder is constructed.
struct DecoderFixture {
  FakeClock clock;
  KeyDecoder decoder{[this] { return clock.now; }};

  // Each chunk stands for one read. The decoder keeps an unfinished sequence from one chunk to the
  // next, and the events of all chunks go into one list, so their order across reads is checked
  // too.
  std::vector<KeyEvent> Feed(const std::vector<std::string>& chunks) {
    std::vector<KeyEvent> out;
    for (const std::string& chunk : chunks) decoder.Feed(chunk, out);
    return out;
  }
};

struct Case {
  const char* name;
  // A std::string can hold a zero byte, which the Ctrl+@ row needs; that row builds it by count,
  // since a plain literal would end at the zero.
  std::string bytes;
  std::vector<KeyEvent> expected;
};

// gtest picks this up by the argument's type, so a failing row is shown by its name instead of a
// dump of its fields.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DecodeBytes : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeBytes, GivesThePcKeyCodes) {
  DecoderFixture f;
  EXPECT_EQ(f.Feed({GetParam().bytes}), GetParam().expected);
  // Every case is complete in itself: nothing is left waiting for a timeout.
  EXPECT_EQ(f.decoder.MillisecondsToDeadline(), -1);
}

const Case FunctionKeys[] = {
    {"F1 xterm", "\x1bOP", {Ext(59)}},
    {"F2 xterm", "\x1bOQ", {Ext(60)}},
    {"F3 xterm", "\x1bOR", {Ext(61)}},
    {"F4 xterm", "\x1bOS", {Ext(62)}},
    {"F1 vt220 (PuTTY)", "\x1b[11~", {Ext(59)}},
    {"F2 vt220 (PuTTY)", "\x1b[12~", {Ext(60)}},
    {"F3 vt220 (PuTTY)", "\x1b[13~", {Ext(61)}},
    {"F4 vt220 (PuTTY)", "\x1b[14~", {Ext(62)}},
    {"F1 Linux console", "\x1b[[A", {Ext(59)}},
    {"F2 Linux console", "\x1b[[B", {Ext(60)}},
    {"F3 Linux console", "\x1b[[C", {Ext(61)}},
    {"F4 Linux console", "\x1b[[D", {Ext(62)}},
    {"F5 Linux console", "\x1b[[E", {Ext(63)}},
    {"F1 CSI form", "\x1b[P", {Ext(59)}},
    {"F5", "\x1b[15~", {Ext(63)}},
    {"F6", "\x1b[17~", {Ext(64)}},
    {"F7", "\x1b[18~", {Ext(65)}},
    {"F8", "\x1b[19~", {Ext(66)}},
    {"F9", "\x1b[20~", {Ext(67)}},
    {"F10", "\x1b[21~", {Ext(68)}},
    {"F11", "\x1b[23~", {Ext(133)}},
    {"F12", "\x1b[24~", {Ext(134)}},
    {"Shift+F1", "\x1b[1;2P", {Ext(84)}},
    {"Shift+F10", "\x1b[21;2~", {Ext(93)}},
    {"Ctrl+F1", "\x1b[1;5P", {CtrlExt(94)}},
    {"Ctrl+F5", "\x1b[15;5~", {CtrlExt(98)}},
    {"Alt+F1", "\x1b[1;3P", {Ext(104)}},
    {"Alt+F10", "\x1b[21;3~", {Ext(113)}},
    {"Shift+F3 modifier after ESC O", "\x1bO2R", {Ext(86)}},
};
INSTANTIATE_TEST_SUITE_P(FunctionKeys, DecodeBytes, ::testing::ValuesIn(FunctionKeys),
                         testnames::PrintedName());

const Case CursorKeys[] = {
    {"Home vt220 1", "\x1b[1~", {Ext(71)}},
    {"Home vt220 7", "\x1b[7~", {Ext(71)}},
    {"Home CSI H", "\x1b[H", {Ext(71)}},
    {"Home SS3 H", "\x1bOH", {Ext(71)}},
    {"End vt220 4", "\x1b[4~", {Ext(79)}},
    {"End vt220 8", "\x1b[8~", {Ext(79)}},
    {"End CSI F", "\x1b[F", {Ext(79)}},
    {"End SS3 F", "\x1bOF", {Ext(79)}},
    {"Up normal mode", "\x1b[A", {Ext(72)}},
    {"Up application mode", "\x1bOA", {Ext(72)}},
    {"Down normal mode", "\x1b[B", {Ext(80)}},
    {"Down application mode", "\x1bOB", {Ext(80)}},
    {"Right normal mode", "\x1b[C", {Ext(77)}},
    {"Right application mode", "\x1bOC", {Ext(77)}},
    {"Left normal mode", "\x1b[D", {Ext(75)}},
    {"Left application mode", "\x1bOD", {Ext(75)}},
    {"Ins", "\x1b[2~", {Ext(82)}},
    {"Del", "\x1b[3~", {Ext(83)}},
    {"PgUp", "\x1b[5~", {Ext(73)}},
    {"PgDn", "\x1b[6~", {Ext(81)}},
    {"Shift+Tab", "\x1b[Z", {Ext(15)}},
    {"Shift+Up is Up", "\x1b[1;2A", {Ext(72)}},
    {"Ctrl+Up", "\x1b[1;5A", {CtrlExt(141)}},
    {"Ctrl+Left", "\x1b[1;5D", {CtrlExt(115)}},
    {"Ctrl+Right", "\x1b[1;5C", {CtrlExt(116)}},
    {"Ctrl+Down", "\x1b[1;5B", {CtrlExt(145)}},
    {"Ctrl+Home", "\x1b[1;5H", {CtrlExt(119)}},
    {"Ctrl+End", "\x1b[1;5F", {CtrlExt(117)}},
    {"Ctrl+PgUp", "\x1b[5;5~", {CtrlExt(132)}},
    {"Ctrl+PgDn", "\x1b[6;5~", {CtrlExt(118)}},
    {"Ctrl+Ins", "\x1b[2;5~", {CtrlExt(146)}},
    {"Ctrl+Del", "\x1b[3;5~", {CtrlExt(147)}},
    {"Alt+Up", "\x1b[1;3A", {Ext(152)}},
    {"Alt+Del", "\x1b[3;3~", {Ext(163)}},
    {"keypad Enter", "\x1bOM", {Key(13)}},
    {"keypad 7 application mode", "\x1bOw", {Key('7')}},
    {"keypad minus application mode", "\x1bOm", {Key('-')}},
};
INSTANTIATE_TEST_SUITE_P(CursorKeys, DecodeBytes, ::testing::ValuesIn(CursorKeys),
                         testnames::PrintedName());

const Case AltKeys[] = {
    {"Alt+Q", "\x1bq", {Ext(16)}},  {"Alt+W", "\x1bw", {Ext(17)}},
    {"Alt+E", "\x1b" "e", {Ext(18)}}, {"Alt+P", "\x1bp", {Ext(25)}},
    {"Alt+A", "\x1b" "a", {Ext(30)}}, {"Alt+L", "\x1bl", {Ext(38)}},
    {"Alt+Z", "\x1bz", {Ext(44)}},  {"Alt+M", "\x1bm", {Ext(50)}},
    {"Alt+Shift+W", "\x1bW", {Ext(17)}},
    {"Alt+1", "\x1b" "1", {Ext(120)}}, {"Alt+5", "\x1b" "5", {Ext(124)}},
    {"Alt+9", "\x1b" "9", {Ext(128)}}, {"Alt+0", "\x1b" "0", {Ext(129)}},
    {"Alt+minus", "\x1b-", {Ext(130)}}, {"Alt+equals", "\x1b=", {Ext(131)}},
    {"Alt+Backspace", "\x1b\x7f", {Ext(14)}},
    {"Alt+Enter", "\x1b\r", {Ext(28)}},
    {"Alt+Space types the blank", "\x1b ", {Key(' ')}},
    {"Alt with a character the PC had no code for", "\x1b!", {}},
    {"Ctrl+Alt+letter gave nothing", "\x1b\x01", {}},
    {"Esc twice, then a letter with Alt", "\x1b\x1bw", {Key(27), Ext(17)}},
};
INSTANTIATE_TEST_SUITE_P(AltKeys, DecodeBytes, ::testing::ValuesIn(AltKeys),
                         testnames::PrintedName());

const Case PlainKeys[] = {
    {"letter", "a", {Key('a')}},
    {"capital", "Q", {Key('Q')}},
    {"bar", "|", {Key('|')}},
    {"several characters in one read", "ab1", {Key('a'), Key('b'), Key('1')}},
    {"Backspace as DEL", "\x7f", {Key(8)}},
    {"Backspace as BS", "\x08", {Key(8)}},
    {"Enter as CR", "\r", {Key(13)}},
    {"Enter as LF", "\n", {Key(13)}},
    {"Tab", "\t", {Key(9)}},
    {"Ctrl+A", "\x01", {CtrlKey(1)}},
    {"Ctrl+C reaches the program", "\x03", {CtrlKey(3)}},
    {"Ctrl+Q reaches the program", "\x11", {CtrlKey(17)}},
    {"Ctrl+S reaches the program", "\x13", {CtrlKey(19)}},
    {"Ctrl+Z reaches the program", "\x1a", {CtrlKey(26)}},
    {"Ctrl+backslash", "\x1c", {CtrlKey(28)}},
    {"Ctrl+]", "\x1d", {CtrlKey(29)}},
    {"Ctrl+^", "\x1e", {CtrlKey(30)}},
    {"Ctrl+_", "\x1f", {CtrlKey(31)}},
    {"Ctrl+@", std::string(1, '\0'), {CtrlExt(3)}},
    {"e grave", "\xc3\xa8", {Key(138)}},
    {"u umlaut", "\xc3\xbc", {Key(129)}},
    {"pound sign", "\xc2\xa3", {Key(156)}},
    {"box corner typed", "\xe2\x95\x94", {Key(201)}},
    {"no-break space", "\xc2\xa0", {Key(255)}},
    {"euro sign: not in the code page", "\xe2\x82\xac", {}},
    {"smiley glyph would be a control code", "\xe2\x98\xba", {}},
    {"emoji", "\xf0\x9f\x98\x80", {}},
    {"overlong encoding", "\xc0\xaf", {}},
    {"stray continuation byte", "\xa8", {}},
    {"broken character, then a letter", "\xc3" "a", {Key('a')}},
    {"surrogate half", "\xed\xa0\x80", {}},
};
INSTANTIATE_TEST_SUITE_P(PlainKeys, DecodeBytes, ::testing::ValuesIn(PlainKeys),
                         testnames::PrintedName());

const Case UnknownSequences[] = {
    {"unknown vt220 number", "\x1b[99~", {}},
    {"unknown final", "\x1b[1;5X", {}},
    {"bracketed paste mark", "\x1b[200~", {}},
    {"cursor position report", "\x1b[12;40R", {}},
    {"SGR mouse report", "\x1b[<0;10;5M", {}},
    {"focus in", "\x1b[I", {}},
    {"keypad begin", "\x1b[E", {}},
    {"unknown SS3", "\x1bOZ", {}},
    {"unknown Linux console letter", "\x1b[[Z", {}},
    {"intermediate byte", "\x1b[2 q", {}},
    {"unknown, then a letter", "\x1b[99~a", {Key('a')}},
    {"unknown, then a known one", "\x1b[9;9;9X\x1b[A", {Ext(72)}},
    {"overlong sequence", "\x1b[" + std::string(300, '1') + "~", {}},
    {"sequence broken by a control character", "\x1b[1\x01", {CtrlKey(1)}},
};
INSTANTIATE_TEST_SUITE_P(UnknownSequences, DecodeBytes, ::testing::ValuesIn(UnknownSequences),
                         testnames::PrintedName());

struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<KeyEvent> expected;
};
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitReads : public ::testing::TestWithParam<SplitCase> {};

// The clock stands still between the chunks, so no timeout can fall between two reads.
TEST_P(SplitReads, AreJoinedIntoOneKey) {
  DecoderFixture f;
  EXPECT_EQ(f.Feed(GetParam().chunks), GetParam().expected);
}

const SplitCase Splits[] = {
    {"Esc | [A", {"\x1b", "[A"}, {Ext(72)}},
    {"Esc [ | A", {"\x1b[", "A"}, {Ext(72)}},
    {"Esc O | P", {"\x1bO", "P"}, {Ext(59)}},
    {"Esc [1 | 5~", {"\x1b[1", "5~"}, {Ext(63)}},
    {"Esc [1;5 | A", {"\x1b[1;5", "A"}, {CtrlExt(141)}},
    {"Esc [[ | A", {"\x1b[[", "A"}, {Ext(59)}},
    {"Esc | w", {"\x1b", "w"}, {Ext(17)}},
    {"UTF-8 split", {"\xc3", "\xa8"}, {Key(138)}},
    {"three-byte UTF-8 split twice", {"\xe2", "\x95", "\x90"}, {Key(205)}},
    {"letter | sequence", {"x\x1b", "[B"}, {Key('x'), Ext(80)}},
};
INSTANTIATE_TEST_SUITE_P(Splits, SplitReads, ::testing::ValuesIn(Splits),
                         testnames::PrintedName());

// An Esc byte may be the key or the start of a sequence, and only time can tell. The test stands
// on both sides of the limit: with 1 ms left Expire gives nothing, at the limit it gives code 27
// and the deadline is gone.
TEST(EscTimeout, LoneEscIsTheEscKeyOnceItsTimeIsUp) {
  DecoderFixture f;
  EXPECT_EQ(f.Feed({"\x1b"}), std::vector<KeyEvent>{});
  EXPECT_EQ(f.decoder.MillisecondsToDeadline(), KeyDecoder::EscDelayMs);
  std::vector<KeyEvent> out;
  f.clock.now += KeyDecoder::EscDelayMs - 1;
  f.decoder.Expire(out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(f.decoder.MillisecondsToDeadline(), 1);
  f.clock.now += 1;
  f.decoder.Expire(out);
  EXPECT_EQ(out, std::vector<KeyEvent>{Key(27)});
  EXPECT_EQ(f.decoder.MillisecondsToDeadline(), -1);
}

TEST(EscTimeout, ByteAfterTheTimeoutIsAKeyOfItsOwn) {
  DecoderFixture f;
  f.Feed({"\x1b"});
  f.clock.now += 30;  // nobody called Expire in time: the next read settles the Esc first
  // With the Esc settled, the bracket and the A are ordinary characters and no longer the Up key.
  // This needs EscDelayMs to be no more than the 30 ms above; with a longer delay the bytes would
  // join.
  EXPECT_EQ(f.Feed({"[A"}), (std::vector<KeyEvent>{Key(27), Key('['), Key('A')}));
}

TEST(EscTimeout, ByteWithinTheTimeoutContinuesTheSequence) {
  DecoderFixture f;
  f.Feed({"\x1b"});
  f.clock.now += KeyDecoder::EscDelayMs - 5;
  EXPECT_EQ(f.Feed({"OQ"}), std::vector<KeyEvent>{Ext(60)});
}

TEST(EscTimeout, EscTwiceGivesTwoEscKeys) {
  DecoderFixture f;
  // The second Esc settles the first at once, without a timeout, and then waits for its own.
  EXPECT_EQ(f.Feed({"\x1b\x1b"}), std::vector<KeyEvent>{Key(27)});
  std::vector<KeyEvent> out;
  f.clock.now += KeyDecoder::EscDelayMs;
  f.decoder.Expire(out);
  EXPECT_EQ(out, std::vector<KeyEvent>{Key(27)});
}

TEST(EscTimeout, UnfinishedSequenceIsDroppedWhole) {
  DecoderFixture f;
  f.Feed({"\x1b[1;5"});
  std::vector<KeyEvent> out;
  f.clock.now += KeyDecoder::EscDelayMs;  // a sequence under way is given longer than a lone Esc
  f.decoder.Expire(out);
  EXPECT_TRUE(out.empty());
  // A deadline still ahead at this point means that SequenceDelayMs is longer than EscDelayMs.
  EXPECT_GT(f.decoder.MillisecondsToDeadline(), 0);
  f.clock.now += KeyDecoder::SequenceDelayMs;
  f.decoder.Expire(out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(f.decoder.MillisecondsToDeadline(), -1);
  // Had the parameters 1;5 been kept, this A would finish them as Ctrl+Up.
  EXPECT_EQ(f.Feed({"A"}), std::vector<KeyEvent>{Key('A')});
}

// Alt+[ sends the same two bytes that open a sequence, so it can be told only by nothing
// following. It gives scan code 26, whereas a sequence that already has parameters is dropped.
TEST(EscTimeout, EscBracketAloneIsAltBracket) {
  DecoderFixture f;
  f.Feed({"\x1b["});
  std::vector<KeyEvent> out;
  f.clock.now += KeyDecoder::SequenceDelayMs;
  f.decoder.Expire(out);
  EXPECT_EQ(out, std::vector<KeyEvent>{Ext(26)});
}

TEST(EscTimeout, UnfinishedCharacterIsDropped) {
  DecoderFixture f;
  // These are the first two bytes of a three-byte character; the 90 fed after the timeout would
  // have completed it as code 205.
  f.Feed({"\xe2\x95"});
  std::vector<KeyEvent> out;
  f.clock.now += KeyDecoder::SequenceDelayMs;
  f.decoder.Expire(out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(f.Feed({"\x90"}), std::vector<KeyEvent>{});  // a late continuation byte is no text
}

// Meta as the eighth bit (a terminal not known to send it as an Esc): ÷ and µ are
// Alt+W and Alt+5, the hot keys; every other character, è (h with the eighth bit) too,
// is typed as it is. Where Meta is known to come as an Esc, ÷ and µ are characters.
TEST(EightBitMeta, DivisionAndMicroSignsAreTheHotKeysOnlyWhereAsked) {
  struct Row {
    const char* bytes;
    KeyEvent eightBit, asText;
  };
  const Row rows[] = {
      {"\xc3\xb7", Ext(17), Key(246)},   // ÷: Alt+W
      {"\xc2\xb5", Ext(124), Key(230)},  // µ: Alt+5
      {"\xc3\xa8", Key(138), Key(138)},  // è
      {"\xc3\xa0", Key(133), Key(133)},  // à
  };
  for (const Row& r : rows) {
    DecoderFixture on;
    on.decoder.SetEightBitMeta(true);
    EXPECT_EQ(on.Feed({r.bytes}), std::vector<KeyEvent>{r.eightBit}) << r.bytes;
    DecoderFixture off;
    EXPECT_EQ(off.Feed({r.bytes}), std::vector<KeyEvent>{r.asText}) << r.bytes;
  }
}

// Typed bytes in the locale's set: one byte a character in ISO-8859-1, -15 and code
// page 437, each character its code page 437 code; one the code page lacks (the euro
// sign, the currency sign, Ã) types nothing, as in UTF-8.
TEST(TypedCharset, EightBitSetsGiveTheCodePageCodes) {
  struct Row {
    Charset charset;
    const char* bytes;
    std::vector<KeyEvent> keys;
  };
  const Row rows[] = {
      {Charset::Latin1, "\xe8\xe0\xf9", {Key(138), Key(133), Key(151)}},  // è à ù
      {Charset::Latin1, "\xa4\xc3x", {Key('x')}},                         // ¤ Ã
      {Charset::Latin1, "\xc3\xa8", {}},                                   // UTF-8 bytes are two characters here
      {Charset::Latin1, "\x1b\xe8", {Key(27), Key(138)}},                  // Alt with è: the Esc stays
      {Charset::Latin1, "\x1b[A\xe9", {Ext(72), Key(130)}},
      {Charset::Latin9, "\xe8\xa4\xbd", {Key(138)}},                      // è € œ
      {Charset::Latin9, "\xe7\xb0", {Key(135), Key(248)}},                 // ç °
      {Charset::Cp437, "\x8a\x85\xe1", {Key(138), Key(133), Key(225)}},
      {Charset::Utf8, "\xe8\xc3\xa8", {Key(138)}},                        // a lone Latin-1 byte is no UTF-8
      {Charset::Ascii, "\xc3\xa8", {Key(138)}},                            // C, POSIX: UTF-8
      {Charset::Other, "\xc3\xa8", {Key(138)}},
  };
  for (const Row& r : rows) {
    DecoderFixture f;
    f.decoder.SetTypedCharset(r.charset);
    EXPECT_EQ(f.Feed({r.bytes}), r.keys) << static_cast<int>(r.charset) << " " << r.bytes;
    EXPECT_EQ(f.decoder.MillisecondsToDeadline(), -1);
  }
}

// Meta as the eighth bit under an 8-bit set: the byte of w or 5 with it (÷ and µ in
// Latin-1 and -15) is the hot key; è, h with the eighth bit, is typed.
TEST(TypedCharset, EightBitMetaIsTheByteWithTheEighthBit) {
  for (Charset charset : {Charset::Latin1, Charset::Latin9}) {
    DecoderFixture f;
    f.decoder.SetTypedCharset(charset);
    f.decoder.SetEightBitMeta(true);
    EXPECT_EQ(f.Feed({"\xf7\xb5\xe8"}), (std::vector<KeyEvent>{Ext(17), Ext(124), Key(138)}));
  }
}

TEST(TerminalReplies, AreReportedAsRepliesNotKeys) {
  DecoderFixture f;
  // The question mark after the bracket sets replies apart from keys. The flags' value, 31, is
  // passed on in the event, but the attributes' parameters are not: 62;22 and 1;2 both give 0.
  EXPECT_EQ(f.Feed({"\x1b[?31u\x1b[?62;22c"}),
            (std::vector<KeyEvent>{{KeyEvent::KittyFlags, 31}, {KeyEvent::DeviceAttributes, 0}}));
  EXPECT_EQ(f.Feed({"\x1b[?1;2c"}), (std::vector<KeyEvent>{{KeyEvent::DeviceAttributes, 0}}));
  // A mode's state: 2 is off; a state past 4 or no mode number is no report at all.
  KeyEvent metaOff{KeyEvent::ModeReport, 2};
  // The event's code is the state, and the mode number goes into a field of its own.
  metaOff.mode = 1036;
  EXPECT_EQ(f.Feed({"\x1b[?1036;2$y"}), std::vector<KeyEvent>{metaOff});
  EXPECT_EQ(f.Feed({"\x1b[?1036;7$y\x1b[?;1$y"}), std::vector<KeyEvent>{});
}

// The answer to the attributes request comes whenever the terminal sends it, perhaps
// in the middle of typing and split across reads: it is taken whole, never typed.
const SplitCase LateReplies[] = {
    {"between keys, one read", {"ab\x1b[?62;22cde"}, {Key('a'), Key('b'), {KeyEvent::DeviceAttributes, 0}, Key('d'), Key('e')}},
    {"split after its Esc", {"a\x1b", "[?62;22cb"}, {Key('a'), {KeyEvent::DeviceAttributes, 0}, Key('b')}},
    {"split among its digits", {"a\x1b[?6", "2;2", "2cb"}, {Key('a'), {KeyEvent::DeviceAttributes, 0}, Key('b')}},
    {"flags then attributes, apart", {"x\x1b[?31u", "y\x1b[?1;2c"},
     {Key('x'), {KeyEvent::KittyFlags, 31}, Key('y'), {KeyEvent::DeviceAttributes, 0}}},
    {"right after a key sequence", {"\x1b[A\x1b[?62c\x1bOQ"}, {Ext(72), {KeyEvent::DeviceAttributes, 0}, Ext(60)}},
};
INSTANTIATE_TEST_SUITE_P(LateReplies, SplitReads, ::testing::ValuesIn(LateReplies),
                         testnames::PrintedName());

// What a reply changes holds from its place in the input on: the keys before it
// under the mode they came in, those after it under the new one, in the same read too.
TEST(TerminalReplies, TheListenerHearsEachReplyBeforeTheKeysAfterIt) {
  DecoderFixture f;
  std::vector<KeyEvent> heard;
  // The listener runs inside Feed, so the mode it sets must already hold for the rest of the same
  // chunk. Byte 01 stands on both sides of the replies to show it: with the Ctrl flag before the
  // switch, without it after.
  f.decoder.SetReplyListener([&](const KeyEvent& e) {
    heard.push_back(e);
    if (e.kind == KeyEvent::DeviceAttributes) f.decoder.SetKittyMode(true);
  });
  EXPECT_EQ(f.Feed({"\x01\x1b[?31u\x1b[?62c\x01"}),
            (std::vector<KeyEvent>{CtrlKey(1), {KeyEvent::KittyFlags, 31}, {KeyEvent::DeviceAttributes, 0}, Key(1)}));
  EXPECT_EQ(heard, (std::vector<KeyEvent>{{KeyEvent::KittyFlags, 31}, {KeyEvent::DeviceAttributes, 0}}));
}

// The keyboard sees the Ctrl key's make code before the letter's code is buffered.
std::vector<std::string> KeyboardLog;

// Notes at the moment of the call whether the buffer already holds a code. The order of make code
// and character could not be told afterwards, when both have arrived.
void RecordMakeCode(std::uint8_t makeCode) {
  KeyboardLog.push_back("make " + std::to_string(makeCode) +
                        (KeyAvailable() ? " after a code" : " before any code"));
}

// Follows bytes past the decoder into the keyboard: Feed makes the events, QueueKeyEvent queues
// them and BufferQueuedKeys moves them on, where the program's reads find them.
class Delivery : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    KeyboardLog.clear();
    SetKeyboardVector(RecordMakeCode);
  }
  void TearDown() override { headless::Reset(); }

  void DeliverBytes(const std::string& bytes) {
    DecoderFixture f;
    std::vector<KeyEvent> events;
    f.decoder.Feed(bytes, events);
    for (const KeyEvent& e : events) QueueKeyEvent(e);
    BufferQueuedKeys();  // all at once, as after a time the program was busy
  }
  // Empties the buffer as it reads, so a second call in the same test would find nothing. An
  // extended key shows up as two entries, 0 and its scan code.
  std::vector<int> Buffered() {
    std::vector<int> codes;
    while (KeyAvailable()) codes.push_back(ReadKeyboard());
    return codes;
  }
};

TEST_F(Delivery, CtrlLetterReportsTheCtrlKeyFirst) {
  DeliverBytes("\x01");
  // 29 is the Ctrl key's scan code.
  EXPECT_EQ(KeyboardLog, std::vector<std::string>{"make 29 before any code"});
  EXPECT_EQ(Buffered(), std::vector<int>{1});
}

TEST_F(Delivery, ExtendedKeyGivesZeroThenItsScanCode) {
  DeliverBytes("\x1bOP\x1b[1;5A");
  // The 0 and 59 of F1 are in the buffer by the time Ctrl+Up is handled, so the report says "after
  // a code". "Before any code" would mean that the Ctrl press had overtaken F1.
  EXPECT_EQ(KeyboardLog, std::vector<std::string>{"make 29 after a code"});  // for Ctrl+Up only
  EXPECT_EQ(Buffered(), (std::vector<int>{0, 59, 0, 141}));
}

// Enter and Backspace give 13 and 8, which are also the codes of Ctrl+M and Ctrl+H, yet no Ctrl
// press may be reported for them.
TEST_F(Delivery, PlainKeysReportNoMakeCode) {
  DeliverBytes("a\r\x7f\xc3\xa8");
  EXPECT_TRUE(KeyboardLog.empty());
  EXPECT_EQ(Buffered(), (std::vector<int>{'a', 13, 8, 138}));
}

TEST_F(Delivery, RepliesPutNothingIntoTheBuffer) {
  DeliverBytes("\x1b[?15u\x1b[?62c");
  EXPECT_TRUE(KeyboardLog.empty());
  EXPECT_TRUE(Buffered().empty());
}

// Keys that a terminal sends together reach the keyboard one at each wait, as on the
// PC each came after the program had handled the one before; a key typed with Ctrl
// held gives the Ctrl press at one wait and its codes at the next.
struct OneAtEachWaitCase {
  const char* name;
  std::string bytes;
  // At each wait: the make codes reported and the codes buffered.
  std::vector<std::vector<std::string>> makeCodes;
  // Its length sets the number of waits, and makeCodes is read with the same index, so both need
  // one entry a wait, an empty one where nothing comes.
  std::vector<std::vector<int>> buffered;
  bool kittyMode = false;
};
void PrintTo(const OneAtEachWaitCase& c, std::ostream* out) { *out << c.name; }

class OneAtEachWait : public ::testing::TestWithParam<OneAtEachWaitCase> {
 protected:
  void SetUp() override {
    headless::Reset();
    KeyboardLog.clear();
    SetKeyboardVector(RecordMakeCode);
  }
  void TearDown() override { headless::Reset(); }
};

TEST_P(OneAtEachWait, KeysSentTogetherComeOneAtEachWait) {
  const OneAtEachWaitCase& c = GetParam();
  DecoderFixture f;
  f.decoder.SetKittyMode(c.kittyMode);
  std::vector<KeyEvent> events;
  f.decoder.Feed(c.bytes, events);
  for (const KeyEvent& e : events) QueueKeyEvent(e);
  // Queued events are not yet in the buffer; it takes a wait to move one there.
  EXPECT_FALSE(KeyAvailable()) << "a look takes nothing";
  for (std::size_t wait = 0; wait < c.buffered.size(); ++wait) {
    // Cleared before each wait, so that a make code counts only for the wait that reported it.
    KeyboardLog.clear();
    WaitForInput();
    EXPECT_EQ(KeyboardLog, c.makeCodes[wait]) << "wait " << wait;
    std::vector<int> codes;
    while (KeyAvailable()) codes.push_back(ReadKeyboard());
    EXPECT_EQ(codes, c.buffered[wait]) << "wait " << wait;
  }
  // Nothing is left: one more wait would ask the (empty) script.
  headless::AddKey('z');
  // A key left in the queue would be delivered by this wait, and the read would give its code
  // instead of the z.
  WaitForInput();
  EXPECT_EQ(ReadKeyboard(), 'z');
}

const OneAtEachWaitCase OneAtEachWaitCases[] = {
    {"a paste across two fields", "AB\tCD", {{}, {}, {}, {}, {}}, {{'A'}, {'B'}, {9}, {'C'}, {'D'}}},
    {"F7 and F1 sent together", "\x1b[18~\x1bOP", {{}, {}}, {{0, 65}, {0, 59}}},
    {"Ctrl+A", "\x01", {{"make 29 before any code"}, {}}, {{}, {1}}},
    {"Ctrl+Q after typed letters", "ab\x11" "c",
     {{}, {}, {"make 29 before any code"}, {}, {}}, {{'a'}, {'b'}, {}, {17}, {'c'}}},
    {"Ctrl+Up", "\x1b[1;5A", {{"make 29 before any code"}, {}}, {{}, {0, 141}}},
    {"kitty: the Ctrl key, then the letter", "\x1b[57442;5u\x1b[97;5u",
     {{"make 29 before any code"}, {}}, {{}, {1}}, true},
};
INSTANTIATE_TEST_SUITE_P(OneAtEachWaitCases, OneAtEachWait, ::testing::ValuesIn(OneAtEachWaitCases),
                         testnames::PrintedName());

}  // namespace
