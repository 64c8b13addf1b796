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

TEST_F(HotKeysTest, AltFiveGivesItsPrefixThenTheHelpPage) {
  TypeKeys(Extended(124));
  EXPECT_EQ(GetKey(), 0);
  ThenHelpPage("zq");
  EXPECT_EQ(GetKey(), 'q');
}

TEST_F(HotKeysTest, AltWGivesItsPrefixThenDumps) {
  TypeKeys(Extended(17));
  EXPECT_EQ(GetKey(), 0);
  ThenDumpNotice("q");
  EXPECT_EQ(GetKey(), 'q');
  EXPECT_TRUE(std::filesystem::exists("Schermo.001"));
}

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
