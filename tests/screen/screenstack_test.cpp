// Saving and restoring the screen, closing the forms opened in between, and the
// fatal stop on an empty stack.
#include <cstdio>
#include <string>
#include <vector>

#include "forms/field.h"
#include "forms/screentest.h"
#include "platform/pc/bios.h"
#include "platform/console/exitsteps.h"

namespace {

// Records which fields were destroyed, in order.
std::vector<int> DestroyedFields;

// Logs its id on destruction, which makes visible both which fields a closed form deletes and in
// which order.
struct CountedField : Field {
  explicit CountedField(int i) : id(i) {}
  ~CountedField() override { DestroyedFields.push_back(id); }
  int id;
};

void AddCounted(Form& form, std::initializer_list<int> ids) {
  // The form's list takes ownership; closing the form deletes the fields, so the tests never do.
  for (int id : ids) form.fields.Append(new CountedField(id));
}

// Moves the list's own current position, so it must not be called inside another walk over
// OpenForms. Current() yields the entry itself, whereas Tail() yields the node, whose item is the
// entry.
std::vector<Form*> OpenFormList() {
  std::vector<Form*> forms;
  for (OpenForms.First(); !OpenForms.AtEnd(); OpenForms.Next())
    forms.push_back(static_cast<OpenFormEntry*>(OpenForms.Current())->form);
  return forms;
}

int FieldCount(Form& form) {
  int n = 0;
  for (form.fields.First(); !form.fields.AtEnd(); form.fields.Next()) ++n;
  return n;
}

class ScreenStackTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    DestroyedFields.clear();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    // Cleared after the base tear-down, so that fields destroyed during it are not counted in the
    // next test.
    DestroyedFields.clear();
  }
};

// A screen worth restoring: a title, some text in a small window, the cursor inside it.
void DrawSomething(const char* text, int left, int top, int column, int row) {
  ShowTitle(text, text);
  SetTextWindow(left, top, left + 30, top + 5);
  SetForeground(12);
  WriteText(text);
  MoveCursor(column, row);
}

TEST_F(ScreenStackTest, PopRestoresCellsWindowAndCursor) {
  // Both ways through the pop are covered: with no form open at the push it closes all forms and
  // resets the screen, and the saved state must still win.
  for (bool formOpenAtPush : {true, false}) {
    SCOPED_TRACE(formOpenAtPush ? "a form open at the push" : "no form open at the push");
    ResetAll();
    if (formOpenAtPush) OpenForm(KeyBarForm);
    DrawSomething("prima", 5, 5, 3, 2);
    SetInsertCursor();
    std::vector<std::uint8_t> before = CellSnapshot();

    PushScreen();
    DrawFrame(HelpForm, true);
    WriteText("sopra");
    SetTextWindow(1, 1, 80, 25);
    MoveCursor(10, 10);
    PopScreen();

    EXPECT_EQ(CellSnapshot(), before);
    ExpectWindow(5, 5, 35, 10);
    ExpectCursor(3, 2);
    // Only the cursor's position comes back, not its shape: the insert cursor set before the push
    // ends up hidden.
    EXPECT_FALSE(BiosCursorVisible());
    EXPECT_TRUE(ScreenStack.IsEmpty());
  }
}

TEST_F(ScreenStackTest, SavedScreenHoldsTheState) {
  OpenForm(TitleForm);
  SetTextWindow(5, 5, 40, 10);
  MoveCursor(3, 2);
  PushScreen();
  ASSERT_FALSE(ScreenStack.IsEmpty());
  const auto& saved = *static_cast<SavedScreen*>(ScreenStack.Tail()->item);
  EXPECT_EQ(saved.cursorColumn, 3);
  EXPECT_EQ(saved.cursorRow, 2);
  // The row is in the high byte and the column in the low one, each less 1: row 10, column 40
  // gives 0x09 and 0x27, so 0x0927.
  EXPECT_EQ(saved.windowTopLeft, 0x0404);      // column 5, row 5, 0-based
  EXPECT_EQ(saved.windowBottomRight, 0x0927);  // column 40, row 10
  EXPECT_EQ(saved.textMode, CurrentTextMode());
  // This node is the mark for the pop: whatever follows it in OpenForms was opened later and gets
  // closed.
  EXPECT_EQ(saved.lastOpenForm, OpenForms.Tail());
  EXPECT_EQ(std::vector<std::uint8_t>(saved.cells, saved.cells + CellMemorySize), CellSnapshot());
  PopScreen();
}

TEST_F(ScreenStackTest, PopClosesOnlyTheFormsOpenedSinceThePush) {
  OpenForm(TitleForm);
  AddCounted(TitleForm, {1, 2});
  OpenForm(IdentityForm);
  AddCounted(IdentityForm, {3, 4});
  PushScreen();
  OpenForm(PortGridForm);
  AddCounted(PortGridForm, {5, 6, 7});
  OpenForm(TransparentCallsForm);
  AddCounted(TransparentCallsForm, {8, 9, 10});

  PopScreen();

  // The newer forms are closed oldest first, and each deletes its fields in the order they were
  // added.
  EXPECT_EQ(DestroyedFields, (std::vector<int>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(OpenFormList(), (std::vector<Form*>{&TitleForm, &IdentityForm}));
  EXPECT_EQ(static_cast<OpenFormEntry*>(OpenForms.Tail()->item)->form, &IdentityForm);
  EXPECT_EQ(FieldCount(TitleForm), 2);
  EXPECT_EQ(FieldCount(IdentityForm), 2);
  EXPECT_TRUE(PortGridForm.fields.IsEmpty());
  EXPECT_TRUE(TransparentCallsForm.fields.IsEmpty());
}

// No form was open, so there is no node to stop at and the whole list goes.
TEST_F(ScreenStackTest, PopWithNoFormOpenAtThePushClosesAll) {
  WriteText("sotto");
  std::vector<std::uint8_t> before = CellSnapshot();
  PushScreen();
  OpenForm(IdentityForm);
  AddCounted(IdentityForm, {1, 2});
  OpenForm(PortGridForm);
  AddCounted(PortGridForm, {3});
  SetBackground(2);
  SetForeground(14);

  PopScreen();

  EXPECT_EQ(DestroyedFields, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(OpenForms.IsEmpty());
  // The reset blanks the screen, so the saved cells have to be copied back after it.
  EXPECT_EQ(CellSnapshot(), before);
  // The colours set above would give 0x2E (background 2, foreground 14).
  EXPECT_EQ(CurrentAttribute(), 0x07);  // the reset's colours
  EXPECT_FALSE(BiosCursorVisible());
}

TEST_F(ScreenStackTest, PopWithoutNewFormsKeepsFormsAndColours) {
  OpenForm(TitleForm);
  AddCounted(TitleForm, {1});
  OpenForm(KeyBarForm);
  PushScreen();
  SetForeground(3);
  SetBackground(5);
  PopScreen();
  EXPECT_TRUE(DestroyedFields.empty());
  EXPECT_EQ(OpenFormList(), (std::vector<Form*>{&TitleForm, &KeyBarForm}));
  // Background 5 and foreground 3 make 0x53. No reset runs here, because a form was open at the
  // push.
  EXPECT_EQ(CurrentAttribute(), 0x53);  // colours are not part of the saved screen
}

// Pops undo pushes last in, first out. The log is not cleared between them, so it reads {3} and
// then {3, 2}; field 1 belongs to the form below both pushes and survives.
TEST_F(ScreenStackTest, NestedPairs) {
  OpenForm(TitleForm);
  AddCounted(TitleForm, {1});
  DrawSomething("uno", 2, 3, 4, 1);
  std::vector<std::uint8_t> first = CellSnapshot();
  PushScreen();

  OpenForm(IdentityForm);
  AddCounted(IdentityForm, {2});
  DrawSomething("due", 10, 12, 2, 5);
  std::vector<std::uint8_t> second = CellSnapshot();
  PushScreen();

  OpenForm(MessageBoxForm);
  AddCounted(MessageBoxForm, {3});
  DrawSomething("tre", 40, 15, 1, 1);

  PopScreen();
  EXPECT_EQ(CellSnapshot(), second);
  ExpectWindow(10, 12, 40, 17);
  ExpectCursor(2, 5);
  EXPECT_EQ(DestroyedFields, (std::vector<int>{3}));
  EXPECT_EQ(OpenFormList(), (std::vector<Form*>{&TitleForm, &IdentityForm}));

  PopScreen();
  EXPECT_EQ(CellSnapshot(), first);
  ExpectWindow(2, 3, 32, 8);
  ExpectCursor(4, 1);
  EXPECT_EQ(DestroyedFields, (std::vector<int>{3, 2}));
  EXPECT_EQ(OpenFormList(), (std::vector<Form*>{&TitleForm}));
  EXPECT_TRUE(ScreenStack.IsEmpty());
}

// The forms are shared objects, so each pop must leave MessageBoxForm empty and ready to be opened
// again.
TEST_F(ScreenStackTest, ReopenedAfterThePop) {
  OpenForm(TitleForm);
  for (int round = 0; round < 3; ++round) {
    PushScreen();
    OpenForm(MessageBoxForm);
    AddCounted(MessageBoxForm, {round});
    PopScreen();
  }
  EXPECT_EQ(DestroyedFields, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(OpenFormList(), (std::vector<Form*>{&TitleForm}));
}

TEST_F(ScreenStackTest, PopEmptiesTheHelpTopic) {
  OpenForm(TitleForm);
  PushScreen();
  HelpTopic = "PORTE";
  PopScreen();
  EXPECT_TRUE(HelpTopic.IsEmpty());
}

TEST_F(ScreenStackTest, PopSetsTheSavedTextModeAgain) {
  OpenForm(TitleForm);
  int mode = CurrentTextMode();
  std::vector<std::uint8_t> before = CellSnapshot();
  PushScreen();
  // Picks whichever of modes 3 and 7 is not current, so the mode really changes.
  SwitchTextMode(mode == 7 ? 3 : 7);
  WriteText("altro modo");
  PopScreen();
  EXPECT_EQ(CurrentTextMode(), mode);
  EXPECT_EQ(CellSnapshot(), before);
}

// Unlike a pop, this leaves the cursor visible, even though it was hidden just before.
TEST_F(ScreenStackTest, CloseAllFormsResetsTheScreen) {
  OpenForm(TitleForm);
  AddCounted(TitleForm, {1, 2});
  OpenForm(HelpForm);
  AddCounted(HelpForm, {3});
  SetTextWindow(10, 10, 20, 20);
  SetForeground(14);
  HideCursor();

  CloseAllForms();

  EXPECT_EQ(DestroyedFields, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(OpenForms.IsEmpty());
  for (int r = 1; r <= ScreenRows; ++r) {
    EXPECT_EQ(headless::RowUtf8(r), BlankRow) << "row " << r;
    EXPECT_EQ(headless::RowAttributes(r), AttrRuns({{80, 0x07}})) << "row " << r;
  }
  ExpectWindow(1, 1, 80, 25);
  ExpectCursor(1, 1);
  EXPECT_TRUE(BiosCursorVisible());
  EXPECT_EQ(CurrentAttribute(), 0x07);

  OpenForm(KeyBarForm);  // the list is usable again
  EXPECT_EQ(OpenFormList(), (std::vector<Form*>{&KeyBarForm}));
}

// Runs as the last exit step in the dying process: shows the parent what the screen held.
std::string TrimmedRow(int r) {
  std::string row = headless::Row(r);
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased and prints as [].
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}
// EXPECT_EXIT runs its statement in another process, whose screen the test cannot read; the rows
// travel through stderr, which the pattern is matched against.
void ReportScreen() {
  for (int r = 1; r <= 3; ++r) std::fprintf(stderr, "row %d: [%s]\n", r, TrimmedRow(r).c_str());
}

using FatalStop = ScreenStackTest;

// The message starts on a new line, so "abc" stays in row 1. The exit status is 0 even for this
// stop, so only the text tells it from a normal end.
TEST_F(FatalStop, PopOfAnEmptyStackEndsWithStatusZero) {
  EXPECT_EXIT(
      {
        AddExitStep(ReportScreen);
        WriteText("abc");
        PopScreen();
      },
      ::testing::ExitedWithCode(0),
      "row 1: \\[abc\\]\nrow 2: \\[Errore database bloccante n\\.102\\]\nrow 3: \\[\\]");
}

TEST_F(FatalStop, NumberInPlainDecimal) {
  // The closing bracket in each pattern rules out anything after the last digit, and 65535 shows
  // that the number is printed as unsigned.
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0, "n\\.0\\]"}, {7, "n\\.7\\]"}, {102, "n\\.102\\]"}, {65535, "n\\.65535\\]"}};
  for (auto [number, pattern] : cases) {
    EXPECT_EXIT(
        {
          AddExitStep(ReportScreen);
          FatalError(number);
        },
        ::testing::ExitedWithCode(0), std::string("row 2: \\[Errore database bloccante ") + pattern);
  }
}

}  // namespace
