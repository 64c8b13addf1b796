// Screen dumps as real files in a scratch directory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/keyscript.h"
#include "scratchdir.h"
#include "screen/dump.h"
#include "screen/messagebox.h"

namespace {

class DumpTest : public ScriptedUiTest {
 protected:
  // Dumps, checking the notice while it waits; the key given closes it.
  void Dump(const std::string& expectedNumber, std::string closingKeys = "x") {
    Then([expectedNumber, closingKeys] {
      EXPECT_NE(headless::Row(24).find("Questa videata si trova sul file SCHERMO." + expectedNumber +
                                       " (Premi un tasto)"),
                std::string::npos)
          << headless::RowUtf8(24);
      TypeKeys(closingKeys);
    });
    DumpScreen();
  }

  // What the file of the present screen must hold.
  static std::string ExpectedFile(const std::string& name) {
    std::string bytes = name + "\r\n";
    for (int r = 1; r <= ScreenRows; ++r) bytes += headless::Row(r) + "\r\n";
    return bytes;
  }

  ScratchDirectory scratch_;
};

TEST_F(DumpTest, FirstDumpGoesToNumberOneWithTheScreenAsItWas) {
  OpenForm(IdentityForm);  // box characters in rows 4 to 6
  WriteText("Nodo");
  for (int c : {13, 10, 26, 0, 255}) WriteChar(static_cast<std::uint8_t>(c));  // stored as characters
  SetTextWindow(1, 1, 80, 25);
  MoveCursor(1, 25);
  WriteText("in fondo");
  SetTextWindow(10, 10, 20, 12);
  MoveCursor(3, 2);
  const std::string expected = ExpectedFile("Schermo.001");
  ScreenState before;
  Dump("001");

  const std::string file = ReadFile("Schermo.001");
  EXPECT_EQ(file.size(), 13u + 25u * 82u);
  EXPECT_EQ(file, expected);
  EXPECT_EQ(file.substr(0, 13), "Schermo.001\r\n");
  // Row 4 of the screen is line 5 of the file: the frame in code page 437 bytes.
  const std::string row4 = file.substr(13 + 3 * 82, 82);
  EXPECT_EQ(row4.substr(7, 2), "\xC9\xCD");
  EXPECT_EQ(row4.substr(72, 1), "\xBB");
  EXPECT_EQ(row4.substr(80), "\r\n");
  EXPECT_EQ(file.substr(13 + 24 * 82, 10), "in fondo  ");
  // The notice is drawn only after the file is written.
  EXPECT_EQ(file.find("Questa videata"), std::string::npos);

  ExpectSameScreen(before);
  EXPECT_FALSE(BiosCursorVisible());
  EXPECT_TRUE(ScreenStack.IsEmpty());
  ASSERT_EQ(headless::Tones().size(), 3u);
  EXPECT_EQ(headless::Tones()[1].frequencyHz, 440u);
}

TEST_F(DumpTest, CursorPutBackAfterReadingTheScreen) {
  SetTextWindow(5, 5, 30, 10);
  MoveCursor(7, 3);
  Dump("001");
  EXPECT_EQ(CursorColumn(), 7);
  EXPECT_EQ(CursorRow(), 3);
  // The hardware cursor follows the text output again, not the last cell read.
  HardwareCursor at = CurrentHardwareCursor();
  EXPECT_EQ(at.column, 4 + 7 - 1);
  EXPECT_EQ(at.row, 4 + 3 - 1);
}

TEST_F(DumpTest, GapFilledFirstAndExistingFilesLeftAlone) {
  WriteFile("Schermo.001", "uno");
  WriteFile("Schermo.003", "tre");
  Dump("002");
  EXPECT_TRUE(std::filesystem::exists("Schermo.002"));
  EXPECT_EQ(ReadFile("Schermo.002").substr(0, 13), "Schermo.002\r\n");
  EXPECT_EQ(ReadFile("Schermo.001"), "uno");
  EXPECT_EQ(ReadFile("Schermo.003"), "tre");
  ReadKeyboard();
  Dump("004");
  EXPECT_TRUE(std::filesystem::exists("Schermo.004"));
}

TEST_F(DumpTest, NumbersBeyond999TakeFourDigits) {
  for (int n = 1; n <= 999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Schermo.%03d", n);
    WriteFile(name, "");
  }
  Dump("1000");
  EXPECT_EQ(ReadFile("Schermo.1000").substr(0, 14), "Schermo.1000\r\n");
}

TEST_F(DumpTest, ClosingKeyIsLeftWaiting) {
  Dump("001", KF(1));
  ASSERT_TRUE(KeyAvailable());
  EXPECT_EQ(ReadKeyboard(), 0);
  EXPECT_EQ(ReadKeyboard(), 59);
  EXPECT_FALSE(KeyAvailable());
}

TEST_F(DumpTest, CtrlPressDoesNotCloseTheNoticeAndStaysPending) {
  Then([] {
    headless::AddCtrlPress();
    TypeKeys("x");
  });
  DumpScreen();
  EXPECT_EQ(headless::PendingEvents(), 0u) << "the Ctrl press alone did not close the notice";
  EXPECT_EQ(ReadKeyCode(), 255);
  EXPECT_EQ(ReadKeyCode(), 'x');
}

TEST_F(DumpTest, HelpTopicOfTheFieldOutlivesTheNotice) {
  HelpTopic = "CALL";
  Dump("001");
  EXPECT_EQ(HelpTopic.Str(), "CALL");
}

// Whatever stands under a name takes it: a link to nowhere (never followed), a pipe
// (never waited on), a directory, a file that nobody may read.
TEST_F(DumpTest, EveryKindOfTakenNameIsPassedBy) {
  std::filesystem::create_symlink("elsewhere", "Schermo.001");
  ASSERT_EQ(::mkfifo("Schermo.002", 0644), 0);
  std::filesystem::create_directory("Schermo.003");
  WriteFile("Schermo.004", "chiuso");
  std::filesystem::permissions("Schermo.004", std::filesystem::perms::none);
  Dump("005");
  EXPECT_EQ(ReadFile("Schermo.005").substr(0, 13), "Schermo.005\r\n");
  EXPECT_FALSE(std::filesystem::exists("elsewhere")) << "the dump was written through the link";
  EXPECT_TRUE(std::filesystem::is_symlink("Schermo.001"));
  EXPECT_TRUE(std::filesystem::is_fifo("Schermo.002"));
  std::filesystem::permissions("Schermo.004", std::filesystem::perms::owner_read);
  EXPECT_EQ(ReadFile("Schermo.004"), "chiuso");
}

// A sink takes the dump under the name the search finds, with what the file would hold;
// no file is made, and the notice is the same. Without the sink, files again.
TEST_F(DumpTest, ASinkTakesTheDumpInsteadOfAFile) {
  static std::vector<std::pair<std::string, std::string>> sunk;
  sunk.clear();
  SetDumpSink([](const std::string& name, std::string_view contents) { sunk.emplace_back(name, contents); });
  WriteFile("Schermo.001", "uno");
  std::filesystem::create_directory("Schermo.002");
  SetTextWindow(5, 5, 30, 10);
  MoveCursor(7, 3);
  const std::string expected = ExpectedFile("Schermo.003");
  ScreenState before;
  Dump("003");
  ReadKeyboard();
  Dump("003");
  SetDumpSink(nullptr);

  ASSERT_EQ(sunk.size(), 2u);
  for (const auto& [name, contents] : sunk) {
    EXPECT_EQ(name, "Schermo.003");
    EXPECT_EQ(contents, expected);
  }
  EXPECT_FALSE(std::filesystem::exists("Schermo.003"));
  ExpectSameScreen(before);
  EXPECT_EQ(CursorColumn(), 7);
  EXPECT_EQ(CursorRow(), 3);
  ReadKeyboard();
  Dump("003");
  EXPECT_EQ(ReadFile("Schermo.003"), expected);
}

// A dump that fails is told in a box that names the file and the reason; then the
// caller goes on where it was: same screen, same help topic, same last command, and
// the key that closed the box is taken by it.
class DumpFailureTest : public DumpTest {
 protected:
  void ExpectToldAndGivenBack(const std::string& text) {
    SetTextWindow(5, 5, 30, 10);
    MoveCursor(7, 3);
    HelpTopic = "CALL";
    LastCommand = CmdTab;
    ScreenState before;
    Then([text] {
      EXPECT_NE(headless::Row(23).find(text), std::string::npos) << headless::RowUtf8(23);
      EXPECT_NE(headless::Row(24).find("<Esc> = Rinuncia all'operazione"), std::string::npos);
      TypeKeys(KEsc);
    });
    DumpScreen();
    ExpectSameScreen(before);
    EXPECT_EQ(CursorColumn(), 7);
    EXPECT_EQ(CursorRow(), 3);
    EXPECT_EQ(HelpTopic.Str(), "CALL");
    EXPECT_EQ(LastCommand, CmdTab);
    EXPECT_FALSE(KeyAvailable());
    EXPECT_TRUE(ScreenStack.IsEmpty());
  }
};

TEST_F(DumpFailureTest, AFileThatCannotBeCreated) {
  // The current directory is gone: nothing can be created in it, even by root.
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  std::filesystem::remove(scratch_.Path() / "gone");
  ExpectToldAndGivenBack("Scrittura di Schermo.001 non riuscita: file o directory inesistente");
  std::filesystem::current_path(scratch_.Path());
}

// Alt+W while a box waits dumps the box; when that fails, its box comes over the
// first one and goes again. Alt+W is then whole, with its own code as its second
// half, and answers the first box with no command: no key after it is read.
TEST_F(DumpFailureTest, OverAMessageBox) {
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  std::filesystem::remove(scratch_.Path() / "gone");
  ScreenState before;
  Then([] {
    EXPECT_NE(headless::Row(23).find("Manca il file"), std::string::npos) << headless::RowUtf8(23);
    TypeKeys(Extended(17));  // Alt+W: 0, then 17
  });
  Then([] {
    EXPECT_NE(headless::Row(23).find("Scrittura di Schermo.001 non riuscita"), std::string::npos)
        << headless::RowUtf8(23);
    TypeKeys(KEsc);
  });
  MessageBox("Manca il file", false);
  std::filesystem::current_path(scratch_.Path());
  EXPECT_EQ(LastCommand, CmdNone);
  EXPECT_FALSE(KeyAvailable());
  ExpectSameScreen(before);
  EXPECT_TRUE(ScreenStack.IsEmpty());
  EXPECT_TRUE(OpenForms.IsEmpty());
}

TEST_F(DumpFailureTest, AFileThatCannotBeWrittenIsNotLeftHalfWritten) {
  // A file size limit of nothing: the first write fails (SIGXFSZ ignored, so that it fails).
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit none = before;
  none.rlim_cur = 0;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  ExpectToldAndGivenBack("Scrittura di Schermo.001 non riuscita: file troppo grande");
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(std::filesystem::exists("Schermo.001"));
}

}  // namespace
