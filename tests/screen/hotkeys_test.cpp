// The hot keys of GetKey: help and dump, served wherever the forms wait for a key.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "forms/keyscript.h"
#include "scratchdir.h"
#include "forms/commands.h"
#include "forms/editor.h"
#include "forms/field.h"
#include "screen/hotkeys.h"
#include "paramname.h"

namespace {

class HotKeysTest : public ScriptedUiTest {
 protected:
  void ThenHelpPage(std::string keys) {
    Then([keys] {
      EXPECT_NE(headless::Row(2).find("*** Aiuto non disponibile ***"), std::string::npos) << headless::RowUtf8(2);
      TypeKeys(keys);
    });
  }
  void ThenDumpNotice(std::string keys) {
    Then([keys] {
      EXPECT_NE(headless::Row(24).find("Questa videata si trova sul file SCHERMO.001"), std::string::npos)
          << headless::RowUtf8(24);
      TypeKeys(keys);
    });
  }

  ScratchDirectory scratch_;
};

TEST_F(HotKeysTest, OtherKeysAreReturned) {
  TypeKeys(std::string("a\xFF\t") + KF(1));
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKey(), 255);
  EXPECT_EQ(GetKey(), 9);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 59);
}

TEST_F(HotKeysTest, HelpKeyShowsThePageThenTheNextKeyIsReturnedWithTheBlockCursor) {
  HideCursor();
  TypeKeys("|");
  ThenHelpPage("za");
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_TRUE(BiosCursorVisible());
  EXPECT_EQ(BiosCursorStart(), 0);
  EXPECT_EQ(BiosCursorEnd(), 13);
  EXPECT_TRUE(ScreenStack.IsEmpty());
}

TEST_F(HotKeysTest, HelpKeyOnTheHelpPageOnlyClosesIt) {
  TypeKeys("|");
  ThenHelpPage("|a");
  EXPECT_EQ(GetKey(), 'a');
}

TEST_F(HotKeysTest, CtrlQGivesTheCtrlPressFirstThenDumps) {
  headless::AddCtrlKey(17);
  EXPECT_EQ(GetKey(), 255);
  EXPECT_FALSE(std::filesystem::exists("Schermo.001"));
  ThenDumpNotice("z");
  EXPECT_EQ(GetKey(), 'z');
  EXPECT_TRUE(std::filesystem::exists("Schermo.001"));
}

// A terminal sends Ctrl+Q's press and its 17 together; the 17 must still come after
// the Ctrl press has ended the edit and the next edit has flushed the keyboard.
TEST_F(HotKeysTest, CtrlQInAFieldEndsTheEditThenDumpsInTheNextOne) {
  headless::AddCtrlKey(17);
  Text value = "AB";
  EditText(value, 4, FieldKind::Text);
  EXPECT_EQ(LastCommand, CmdHome);
  EXPECT_FALSE(std::filesystem::exists("Schermo.001"));
  ThenDumpNotice("\x1B");
  EditText(value, 4, FieldKind::Text);
  EXPECT_TRUE(std::filesystem::exists("Schermo.001"));
  EXPECT_EQ(LastCommand, CmdEscape);
  EXPECT_EQ(value, "AB");
}

// Alt+5 and Alt+W: the 0, then the page or the dump, and the hot key's own code as
// the second half, so that the next key is a key of its own.
TEST_F(HotKeysTest, AltFiveGivesItsPrefixThenTheHelpPage) {
  TypeKeys(Extended(124));
  EXPECT_EQ(GetKey(), 0);
  ThenHelpPage("zq");
  EXPECT_EQ(GetKey(), 124);
  EXPECT_EQ(GetKey(), 'q');
}

TEST_F(HotKeysTest, AltWGivesItsPrefixThenDumps) {
  TypeKeys(Extended(17));
  EXPECT_EQ(GetKey(), 0);
  ThenDumpNotice("q");
  EXPECT_EQ(GetKey(), 17);
  EXPECT_EQ(GetKey(), 'q');
  EXPECT_TRUE(std::filesystem::exists("Schermo.001"));
}

// A dump that cannot be made tells why in a box, which reads keys of its own: the
// box's answer does not make the key after it the second half of Alt+W.
TEST_F(HotKeysTest, AltWWhoseDumpFailsGivesItsCodeAfterTheBox) {
  // The working directory is gone: no file can be created there, not even by root.
  std::filesystem::remove(std::filesystem::current_path());
  TypeKeys(Extended(17));
  EXPECT_EQ(GetKey(), 0);
  Then([] {
    EXPECT_NE(headless::Row(23).find("Scrittura di Schermo.001 non riuscita"), std::string::npos)
        << headless::RowUtf8(23);
    TypeKeys("\x1bq");
  });
  EXPECT_EQ(GetKey(), 17);
  EXPECT_EQ(GetKey(), 'q');
}

// The key that closes the notice after Alt+W reaches the field as itself: an editing
// key edits, a key that ends the field ends it, and no control code is typed.
struct AfterAltWCase {
  const char* name;
  std::string closing;  // the keys that close the notice, then what follows
  std::string value;
  CommandCode command;
};
void PrintTo(const AfterAltWCase& c, std::ostream* out) { *out << c.name; }

class KeyAfterAltW : public HotKeysTest, public ::testing::WithParamInterface<AfterAltWCase> {};

TEST_P(KeyAfterAltW, IsAKeyOfItsOwn) {
  const AfterAltWCase& c = GetParam();
  TypeKeys(Extended(17));
  ThenDumpNotice(c.closing);
  Text value = "AB";
  EditText(value, 6, FieldKind::UpperText);
  EXPECT_TRUE(std::filesystem::exists("Schermo.001"));
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(LastCommand, c.command);
}

const AfterAltWCase AfterAltWCases[] = {
    {"Tab", "\t", "AB    ", CmdTab},
    {"Home", KHome, "AB    ", CmdHome},
    {"Enter", "\r", "      ", CmdEnter},
    {"a letter, then Tab", "x\t", "XB    ", CmdTab},
    {"Del, then Tab", KDel + "\t", "B     ", CmdTab},
    {"Esc", "\x1b", "AB    ", CmdEscape},
    {"Ctrl+A", "\x01\t", "AB    ", CmdTab},
    {"F11 types its character as the system does", Extended(133) + "\t", "\x85" "B    ", CmdTab},
};
INSTANTIATE_TEST_SUITE_P(Keys, KeyAfterAltW, ::testing::ValuesIn(AfterAltWCases),
                         testnames::PrintedName());

TEST_F(HotKeysTest, HelpKeyClosingTheDumpNoticeActsAgain) {
  TypeKeys("\x11");
  ThenDumpNotice("|");
  ThenHelpPage("zr");
  EXPECT_EQ(GetKey(), 'r');
  EXPECT_TRUE(std::filesystem::exists("Schermo.001"));
  EXPECT_FALSE(std::filesystem::exists("Schermo.002"));
}

TEST_F(HotKeysTest, DumpKeyClosingTheDumpNoticeDumpsAgain) {
  TypeKeys("\x11");
  ThenDumpNotice("\x11");
  Then([] {
    EXPECT_NE(headless::Row(24).find("SCHERMO.002"), std::string::npos) << headless::RowUtf8(24);
    TypeKeys("k");
  });
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_TRUE(std::filesystem::exists("Schermo.002"));
}

}  // namespace
