// The configuration dialogs: identity, port grid with its checks, transparent calls
// and the final question, all over one saved screen.
#include "confnodo/dialogs.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "confnodo/configfields.h"
#include "confnodo/gridchecks.h"
#include "confnodo/nodeconfig.h"
#include "forms/commands.h"
#include "forms/editor.h"
#include "forms/field.h"
#include "forms/form.h"
#include "screen/display.h"
#include "screen/messagebox.h"
#include "screen/screenstack.h"
#include "version.h"

namespace {

constexpr std::string_view TitleLine = "Programma di configurazione nodo KOBRAX";
constexpr std::string_view ReleaseLine = "Versione " KOBRAX_VERSION " - " KOBRAX_RELEASE_YEAR;

// Captions of the configuration forms: green under white on the identity and
// transparent-calls forms, yellow on blue over the port grid.
constexpr int CaptionGreen = 2;
constexpr int CaptionWhite = 15;
constexpr int CaptionBlue = 1;
constexpr int CaptionYellow = 14;

void Field1(std::uint8_t column, std::uint8_t offset, std::uint8_t subRow, std::uint8_t width, FieldKind kind,
            std::string_view text, Form& form) {
  AddField(column, 1, offset, subRow, width, kind, false, text, "", form.fields);
}

void Field1(std::uint8_t column, std::uint8_t offset, std::uint8_t subRow, ConfigField field, std::string_view text,
            Form& form) {
  Field1(column, offset, subRow, field.width, field.kind, text, form);
}

// The value goes back into its text only when it is no longer what the field began
// with (`start`): the blanks an upper-case field shows for an empty text are no edit,
// so an empty text nobody typed into stays empty, byte for byte.
template <std::size_t N>
void CopyBackEdited(BoundedText<N>& text, std::uint16_t n, Form& form, const Text& start) {
  Text value = FieldValue(n, form);
  if (!(value == start)) text = value;
}

void RunUntilF7(Form& form) {
  do {
    RunForm(1, form);
  } while (LastCommand != CmdF7);
}

void Complain(std::string_view message) {
  MessageBox(message, false);
  LastCommand = CmdNone;  // a failed check keeps the sysop in the form
}

// The form on the screen, for TakeTypedValues, and what its texts began with.
enum class Step { None, Identity, Ports, TransparentCalls, Done };
Step OnScreen = Step::None;
Text AliasStart;
Text CallStarts[4];

void TakeIdentity() {
  EditTexts.CallSign = CallSignFromField(FieldValue(1, IdentityForm).View());
  CopyBackEdited(EditTexts.Alias, 2, IdentityForm, AliasStart);
  for (int i = 0; i < 5; ++i) EditTexts.KeyTexts[i] = FieldValue(static_cast<std::uint16_t>(i + 4), IdentityForm);
  EditTexts.SpeedText = FieldValue(9, IdentityForm);
}

void EditIdentity() {
  OpenForm(IdentityForm);
  Field1(1, 1, 1, CallSignField, EditTexts.CallSign, IdentityForm);
  PutCaption(1, 1, CaptionGreen, CaptionWhite, "Call", IdentityForm);
  Field1(2, 1, 1, AliasField, EditTexts.Alias, IdentityForm);
  PutCaption(2, 1, CaptionGreen, CaptionWhite, "Alias", IdentityForm);
  Field1(3, 1, 1, 0, FieldKind::Caption, "Pwd:", IdentityForm);
  for (int i = 0; i < 5; ++i)
    Field1(static_cast<std::uint8_t>(4 + i), 1, 1, KeyDigitField, EditTexts.KeyTexts[i], IdentityForm);
  Field1(9, 1, 1, SpeedField, EditTexts.SpeedText, IdentityForm);
  PutCaption(9, 1, CaptionGreen, CaptionWhite, "CPU Speed", IdentityForm);
  ShowKeyBar("F7=Prosegue");
  AliasStart = FieldValue(2, IdentityForm);
  OnScreen = Step::Identity;

  // This form cannot be abandoned: only F7 leads on, and only with a CPU speed
  // whose steps the image holds.
  for (;;) {
    RunUntilF7(IdentityForm);
    if (AreaHolds(SpeedField, FieldValue(9, IdentityForm).View())) break;
    Complain("La CPU Speed " + HeldValuesText(SpeedField));
  }
  TakeIdentity();
}

// One label per port parameter, in the order of the port texts.
constexpr std::string_view PortLabels[PortTextCount] = {
    "Clock: 0=Int 1=Ext",
    "Baud",
    "TxDelay  (s/100)",
    "TxDecay (s/100)",
    "TxInfraDelay (s/100)",
    "TxRandomMin (s/100)",
    "TxRandomMax (s/100)",
    "Ignora DCD",
    "KissMode",
    "Tempo di ripet.(Frack) (s/100)",
    "WatchDog (s/100)",
    "MaxFrame",
};

constexpr std::uint16_t PortFieldNumber(int port, int text) {  // port and text from 1
  return static_cast<std::uint16_t>(PortTextCount * port + text);
}

void BuildPortGrid() {
  OpenForm(PortGridForm);
  PutCaption(1, 1, CaptionBlue, CaptionYellow, "Parametri", PortGridForm);
  constexpr std::string_view PortCaptions[PortCount] = {"Porta 1", "Porta 2", "Porta 3", "Porta 4"};
  for (int p = 1; p <= PortCount; ++p)
    PutCaption(static_cast<std::uint8_t>(p + 1), 1, CaptionBlue, CaptionYellow, PortCaptions[p - 1], PortGridForm);
  for (int n = 1; n <= PortTextCount; ++n)
    Field1(1, 1, static_cast<std::uint8_t>(n), 0, FieldKind::Caption, PortLabels[n - 1], PortGridForm);
  for (int p = 1; p <= PortCount; ++p) {
    for (int n = 1; n <= PortTextCount; ++n) {
      const PortFieldLayout& f = PortFields[n - 1];
      Field1(static_cast<std::uint8_t>(p + 1), f.offset, static_cast<std::uint8_t>(n), f.field,
             EditTexts.PortTexts[p - 1][n - 1], PortGridForm);
    }
  }
  ShowKeyBar("F7=Prosegue|F1=Rinuncia");
}

void TakePorts() {
  // The port fields follow one another in the grid, port by port, text by text.
  static_assert(PortFieldNumber(2, 1) == PortFieldNumber(1, PortTextCount) + 1);
  ForFieldValues(PortFieldNumber(1, 1), PortCount * PortTextCount, PortGridForm.fields,
                 [](std::size_t i, const Text& value) {
                   constexpr std::size_t perPort = PortTextCount;
                   EditTexts.PortTexts[i / perPort][i % perPort] = value;
                 });
}

// Copies every port back, checks the grid and returns how many ports are in KISS.
int CopyBackAndCheckPorts() {
  TakePorts();
  GridCheck check = CheckPortGrid(EditTexts.PortTexts);
  for (const GridFinding& finding : check.findings) Complain(finding.message);
  return check.kissPorts;
}

// False when the sysop abandons with F1; otherwise the KISS count of the last pass.
bool EditPorts(int& kissPorts) {
  BuildPortGrid();
  OnScreen = Step::Ports;
  for (;;) {
    RunForm(1, PortGridForm);
    if (LastCommand == CmdF1) return false;
    kissPorts = CopyBackAndCheckPorts();
    if (LastCommand == CmdF7) return true;
  }
}

void TakeTransparentCalls() {
  for (int i = 1; i <= 4; ++i)
    CopyBackEdited(EditTexts.TransparentCalls[i - 1], static_cast<std::uint16_t>(i + 1), TransparentCallsForm,
                   CallStarts[i - 1]);
}

void EditTransparentCalls() {
  ShowKeyBar("F7=Prosegue");
  OpenForm(TransparentCallsForm);
  Field1(1, 1, 1, 0, FieldKind::Caption, "Calls trasparenti per KISS", TransparentCallsForm);
  constexpr std::string_view Numbers[4] = {"1", "2", "3", "4"};
  for (int i = 1; i <= 4; ++i) {
    auto column = static_cast<std::uint8_t>(i + 1);
    Field1(column, 1, 1, TransparentCallField, EditTexts.TransparentCalls[i - 1], TransparentCallsForm);
    PutCaption(column, 1, CaptionGreen, CaptionWhite, Numbers[i - 1], TransparentCallsForm);
  }
  for (int i = 1; i <= 4; ++i) CallStarts[i - 1] = FieldValue(static_cast<std::uint16_t>(i + 1), TransparentCallsForm);
  OnScreen = Step::TransparentCalls;
  RunUntilF7(TransparentCallsForm);
  TakeTransparentCalls();
}

// The final question, asked again after each F2 whose store failed.
bool AskUpdate(const std::function<bool()>& store) {
  ShowKeyBar("F2=Aggiorna|F8=Non aggiorna");
  for (;;) {
    CommandCode answer = ReadCommand();
    if (answer == CmdF8) return false;
    if (answer == CmdF2 && store()) return true;
  }
}

}  // namespace

bool EditConfig(const std::function<bool()>& store) {
  ResetScreen();
  PushScreen();  // the closing pop brings back the cleared screen and closes every form
  ShowTitle(TitleLine, ReleaseLine);
  EditIdentity();
  int kissPorts = 0;
  if (!EditPorts(kissPorts)) {
    OnScreen = Step::Done;
    PopScreen();
    return false;
  }
  if (AsksTransparentCalls(kissPorts)) EditTransparentCalls();
  OnScreen = Step::Done;
  bool update = AskUpdate(store);
  PopScreen();
  return update;
}

void TakeTypedValues() {
  TakeEditAsItStands();
  switch (OnScreen) {
    case Step::Identity:
      TakeIdentity();
      break;
    case Step::Ports:
      TakePorts();
      break;
    case Step::TransparentCalls:
      TakeTransparentCalls();
      break;
    case Step::None:
    case Step::Done:
      break;  // every form left has given its values already
  }
}

bool EditConfig() {
  return EditConfig([] { return true; });
}
