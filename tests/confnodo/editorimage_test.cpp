// What the editor's boxes say after a store: the reason in the system's words, what
// to do at the final question, and every text on the one line a box has.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "confnodo/editorimage.h"
#include "confnodo/nodeconfig.h"
#include "platform/console/text.h"
#include "platform/console/errorreason.h"
#include "platform/console/inplacelock.h"
#include "screen/scratchdir.h"

namespace {

constexpr std::size_t BoxLine = 78;

struct OutcomeCase {
  const char* name;
  ImageStore outcome;
  int error;
  const char* why;       // for VRKNODE1.IMG (code page 437)
  const char* whatToDo;  // empty: the dialogs are done
};
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class StoreOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(StoreOutcome, SaysWhyAndWhatToDo) {
  const OutcomeCase& c = GetParam();
  const StoreBoxes boxes = StoreOutcomeBoxes(c.outcome, c.error, "VRKNODE1.IMG");
  EXPECT_EQ(boxes.why, c.why);
  EXPECT_EQ(boxes.whatToDo, c.whatToDo);
}

constexpr const char* TryAgain = "Rimediare, poi F2 riprova; F8 esce e salva i valori scritti in un file";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, StoreOutcome,
    ::testing::Values(
        OutcomeCase{"Stored", ImageStore::Stored, 0, "", ""},
        OutcomeCase{"Failed", ImageStore::Failed, ENOSPC,
                    "Scrittura di VRKNODE1.IMG non riuscita: spazio esaurito sul disco; immutato", TryAgain},
        OutcomeCase{"FailedShort", ImageStore::Failed, 0,
                    "Scrittura di VRKNODE1.IMG non riuscita: trasferimento incompleto; immutato", TryAgain},
        // A name that cannot be followed: its own reason, never "replaced".
        OutcomeCase{"FailedNotADirectory", ImageStore::Failed, ENOTDIR,
                    "Scrittura di VRKNODE1.IMG non riuscita: non \x8A una directory; immutato", TryAgain},
        OutcomeCase{"NotMade", ImageStore::NotMade, EACCES,
                    "Backup di VRKNODE1.IMG non riuscito: permesso negato; immutato", TryAgain},
        OutcomeCase{"NotOnDisk", ImageStore::NotOnDisk, EIO,
                    "Scrittura di VRKNODE1.IMG non confermata dal disco: errore di input/output",
                    "Forse aggiornato: F2 riprova; F8 esce e salva i valori scritti in un file"},
        // A write in place that failed and could not be undone: part of it may be there.
        OutcomeCase{"Torn", ImageStore::Torn, EIO, "Scrittura di VRKNODE1.IMG a met\x85: errore di input/output",
                    TryAgain},
        OutcomeCase{"Replaced", ImageStore::Replaced, 0,
                    "VRKNODE1.IMG cambiato o sostituito da un altro programma: non aggiornato",
                    "F8 esce e salva i valori scritti in un file per confnodo --apply"}),
    [](const auto& info) { return std::string(info.param.name); });

// However long the name and the reason, each text stays on the box's line: the name
// gives way, keeping what room leaves of its end after "..." (the reason would
// otherwise run into the box's second line).
TEST(StoreOutcomeBoxes, EveryTextFitsTheBoxLine) {
  const std::string longName = std::string(200, 'd') + "/VRKNODE1.IMG";
  for (ImageStore outcome : {ImageStore::Stored, ImageStore::Failed, ImageStore::NotMade, ImageStore::NotOnDisk,
                             ImageStore::Torn, ImageStore::Replaced}) {
    for (int error : {0, EIO, ENOSPC, EDQUOT, EROFS, ENOTDIR, ENAMETOOLONG, ReadersHeldOn, 12345}) {
      for (const std::string& name : {std::string("VRKNODE1.IMG"), longName}) {
        const StoreBoxes boxes = StoreOutcomeBoxes(outcome, error, name);
        SCOPED_TRACE(boxes.why);
        EXPECT_LE(boxes.why.size(), BoxLine);
        EXPECT_LE(boxes.whatToDo.size(), BoxLine);
        if (outcome != ImageStore::Stored && outcome != ImageStore::Replaced) {
          EXPECT_NE(boxes.why.find(ErrorReason(error)), std::string::npos);
        }
        if (name == longName && !boxes.why.empty()) {
          EXPECT_NE(boxes.why.find("..."), std::string::npos);
          EXPECT_EQ(boxes.why.find(std::string(60, 'd')), std::string::npos);
          EXPECT_TRUE(boxes.why.find("G non ") != std::string::npos || boxes.why.find("G cambiato ") != std::string::npos ||
                      boxes.why.find("G a met") != std::string::npos);
        }
      }
    }
  }
}

// Leaving after a failed store where no file can be made, neither beside the image
// (its directory gone) nor at home: the values typed are the lines after the end.
TEST(LeaveWithoutStore, NowhereToKeepThemTheValuesStandOnTheScreen) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("node");
  const std::string make = std::string("'") + KOBRAX_BIN_DIR + "/kobrax-mkimage' node/VRKNODE1.IMG >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ImageFile image;
  ASSERT_EQ(OpenImage(image, "node/VRKNODE1.IMG"), ImageOpen::Opened);
  ASSERT_TRUE(LoadConfig(image));
  EditTexts.CallSign = "IW9ZZZ";
  std::filesystem::remove_all("node");
  const char* home = std::getenv("HOME");
  const std::string saved = home != nullptr ? home : "";
  ::setenv("HOME", (scratch.Path() / "nowhere").c_str(), 1);
  EditorImage editor{image, "node/VRKNODE1.IMG", "node/VRKNODE1.IMG"};
  editor.failed = true;
  const std::vector<ConsoleLine> said = LeaveWithoutStore(editor);
  if (home != nullptr) ::setenv("HOME", saved.c_str(), 1);
  else ::unsetenv("HOME");
  EXPECT_EQ(editor.status, 74);
  ASSERT_GT(said.size(), 2u);
  EXPECT_EQ(said[0].Bytes(), ConsoleLine()
                                 .Text("CONFNODO: node/VRKNODE1.IMG non aggiornato; file dei valori scritti non creato: "
                                       "file o directory inesistente; eccoli, per confnodo --apply:")
                                 .Bytes());
  std::string values;
  for (std::size_t i = 1; i < said.size(); ++i) values += said[i].Bytes() + "\n";
  EXPECT_NE(values.find("\ncall = IW9ZZZ\n"), std::string::npos) << values;
  CloseImage(image);
}

}  // namespace
