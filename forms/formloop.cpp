#include "forms/formloop.h"

#include "forms/commands.h"
#include "forms/editor.h"
#include "forms/field.h"
#include "forms/fielddisplay.h"
#include "forms/form.h"
#include "platform/pc/screenbuffer.h"
#include "screen/messagebox.h"

namespace {

bool OnCaption(const ItemList& fields) {
  return !fields.AtEnd() && static_cast<const Field*>(fields.Current())->kind == FieldKind::Caption;
}

void SkipCaptionsForward(ItemList& fields) {
  while (OnCaption(fields)) fields.Next();
}

void SkipCaptionsBackward(ItemList& fields) {
  while (OnCaption(fields)) fields.Prev();
}

// To the next editable field, or round to the first one.
void Forward(ItemList& fields) {
  fields.Next();
  if (fields.AtEnd()) fields.First();
  SkipCaptionsForward(fields);
  if (fields.AtEnd()) {
    fields.First();
    SkipCaptionsForward(fields);
  }
}

// To the previous editable field, or round to the last one.
void Backward(ItemList& fields) {
  fields.Prev();
  if (fields.AtEnd()) fields.Last();
  SkipCaptionsBackward(fields);
  if (fields.AtEnd()) {
    fields.Last();
    SkipCaptionsBackward(fields);
  }
}

// Edits the field at the cursor until it holds what it may be left with.
void EditAt(Form& form, Field& field) {
  GotoCell(field.column, field.row, field.subRow, form);
  if (field.offset > 1) MoveCursor(CursorColumn() + field.offset - 1, CursorRow());
  const int x = CursorColumn();
  for (;;) {
    FieldColour(form.foreground, field);
    EditField(field);
    if (field.kind != FieldKind::Date || DateValid(field.value)) return;
    MessageBox("Immessa data non corretta: riproporla correttamente", true);
    MoveCursor(x, CursorRow());
  }
}

}  // namespace

void RunForm(std::uint16_t start, Form& form) {
  DrawFields(form);
  ItemList& fields = form.fields;
  fields.First();
  SkipCaptionsForward(fields);
  for (unsigned i = 1; i < start; ++i) {
    fields.Next();
    SkipCaptionsForward(fields);
  }
  if (fields.AtEnd()) return;  // nothing to edit

  for (;;) {
    EditAt(form, *static_cast<Field*>(fields.Current()));
    switch (LastCommand) {
      case CmdTab:
      case CmdEnter:
        Forward(fields);
        break;
      case CmdBackTab:
        Backward(fields);
        break;
      case CmdNone:
        break;  // refused: the same field again
      default:
        return;
    }
  }
}
