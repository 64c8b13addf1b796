// What the editor's boxes say after a store: the reason in the system's words, what
// to do at the final question, and every text on the one line a box has.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "confnodo/editorimage.h"
#include "screen/errorreason.h"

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
                    "Nuovo file accanto a VRKNODE1.IMG non creato: permesso negato; immutato", TryAgain},
        OutcomeCase{"NotOnDisk", ImageStore::NotOnDisk, EIO,
                    "Scrittura di VRKNODE1.IMG non confermata dal disco: errore di input/output",
                    "Forse aggiornato: F2 riprova; F8 esce e salva i valori scritti in un file"},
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
                             ImageStore::Replaced}) {
    for (int error : {0, EIO, ENOSPC, EDQUOT, EROFS, ENOTDIR, ENAMETOOLONG, 12345}) {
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
          EXPECT_TRUE(boxes.why.find("G non ") != std::string::npos || boxes.why.find("G cambiato ") != std::string::npos);
        }
      }
    }
  }
}

}  // namespace
