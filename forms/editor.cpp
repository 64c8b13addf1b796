#include "forms/editor.h"

#include <string>
#include <string_view>

#include "forms/commands.h"
#include "forms/field.h"
#include "forms/fielddisplay.h"
#include "forms/fieldrules.h"
#include "platform/pc/screenbuffer.h"
#include "screen/display.h"
#include "screen/hotkeys.h"
#include "screen/keys.h"

namespace {

// The second code of the last extended key: an extended key without a command is
// typed as the character of that code.
std::uint8_t LastExtendedCode = 0;

std::uint8_t ReadExtendedCode() {
  LastExtendedCode = GetKey();
  return LastExtendedCode;
}

bool IsEditingCommand(CommandCode command) {
  return command == CmdNone || command == CmdInsert || command == CmdDelete || command == CmdRight ||
         command == CmdLeft || command == CmdBackspace;
}

std::string WithoutLeadingZeros(std::string_view s) {
  std::size_t first = s.find_first_not_of('0');
  return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

// Blanks on the left up to n characters; a longer text is left as it is.
std::string RightAligned(std::string s, std::size_t n) {
  if (s.size() < n) s.insert(0, n - s.size(), ' ');
  return s;
}

// The one working state of an edit: the text, where it stands on the screen and
// where the cursor is in it.
class FieldEdit {
 public:
  FieldEdit(Text& value, std::uint8_t width, FieldKind kind) : value_(value), width_(width), kind_(kind) {}

  void TakeAsItStands() {
    value_ = IsNumericKind(kind_) ? LeftNumber(text_.View(), width_) : LeftText(kind_, text_.View(), width_);
    if (kind_ == FieldKind::Date) value_ = DateToStored(value_);
  }

  void Run() {
    FlushKeys();  // keys typed before the field was entered do not count
    x0_ = CursorColumn();
    y0_ = CursorRow();
    text_ = kind_ == FieldKind::Date ? Text(DateToEntry(value_)) : value_;
    ShowAtStart();
    p_ = 1;
    PlaceCursor();
    do {
      if (insert_)
        SetInsertCursor();
      else
        SetOverwriteCursor();
      std::uint8_t k = GetKey();
      HideCursor();
      LastCommand = CommandForKey(k, ReadExtendedCode);
      std::uint8_t c = k == 0 ? LastExtendedCode : k;
      Handle(LastCommand, c);
    } while (IsEditingCommand(LastCommand));
    Leave();
  }

 private:
  std::size_t Length() const { return text_.Length(); }

  void PlaceCursor() const { MoveCursor(x0_ + static_cast<int>(p_), y0_); }

  void ShowAtStart() {
    MoveCursor(x0_, y0_);
    WriteChar(' ');
    if (kind_ == FieldKind::Grouped || kind_ == FieldKind::Date) {
      // The zeros stay in the text; the screen only hides them.
      WriteText(RightAligned(WithoutLeadingZeros(text_), width_));
    } else {
      WriteText(text_);
      for (std::size_t p = Length() + 1; p <= width_; ++p) WriteChar(FillChar);
    }
    // The room of the points of the drawn field.
    if (kind_ == FieldKind::Grouped)
      for (int i = 0; i < (width_ - 1) / 3; ++i) WriteChar(' ');
    if (kind_ == FieldKind::Date) WriteText("  ");
  }

  // Rewrites the text from the first position, followed by one fill character for
  // the position a deletion freed.
  void RewriteAfterDeletion() {
    MoveCursor(x0_ + 1, y0_);
    WriteText(text_);
    WriteChar(FillChar);
    PlaceCursor();
  }

  void Type(char c) {
    c = TypedChar(kind_, c);
    if (!AcceptsChar(kind_, c)) return;
    if (insert_ || p_ > Length()) {
      if (Length() >= width_) return;  // full: the character is ignored
      text_.Insert(p_ - 1, c);
      MoveCursor(x0_ + 1, y0_);
      WriteText(text_);
    } else {
      text_[p_ - 1] = c;
      PlaceCursor();
      WriteChar(static_cast<std::uint8_t>(c));
    }
    ++p_;
    PlaceCursor();
  }

  void Handle(CommandCode command, std::uint8_t c) {
    switch (command) {
      case CmdNone:
        // A control code is never typed, whatever key gave it (Ctrl+A, the Alt keys
        // of the top row); nor is a hot key's code after its 0 (Alt+5, Alt+W).
        if (TypesCharacter(c)) Type(static_cast<char>(c));
        break;
      case CmdRight:
        if (p_ <= Length()) ++p_;
        PlaceCursor();
        break;
      case CmdLeft:
        if (p_ > 1) --p_;
        PlaceCursor();
        break;
      case CmdInsert:
        insert_ = !insert_;
        break;
      case CmdBackspace:
        if (p_ > 1) {
          --p_;
          text_.Erase(p_ - 1);
          RewriteAfterDeletion();
        }
        break;
      case CmdDelete:
        if (p_ <= Length()) {
          text_.Erase(p_ - 1);
          RewriteAfterDeletion();
        }
        break;
      default:
        break;
    }
  }

  void Leave() {
    value_ = text_;
    if (IsNumericKind(kind_))
      LeaveNumeric();
    else
      LeaveText();
    if (kind_ == FieldKind::Date) value_ = DateToStored(value_);
  }

  void LeaveNumeric() {
    const bool enter = LastCommand == CmdEnter;
    std::string s(text_.View());
    if (enter) s.resize(p_ - 1);  // the text ends at the cursor
    // A numeric field is left only from its first position, from just after its
    // last one, or by Enter: elsewhere the sysop is still in the middle of a number.
    if (!(p_ == 1 || p_ == static_cast<std::size_t>(width_) + 1 || enter)) {
      LastCommand = CmdNone;
      return;
    }
    value_ = LeftNumber(s, width_);

    MoveCursor(x0_ + 1, y0_);
    if (kind_ == FieldKind::Numeric || kind_ == FieldKind::Digits) {
      WriteText(value_);
      return;
    }
    std::string shown = RightAligned(WithoutLeadingZeros(value_), width_);
    if (kind_ == FieldKind::Grouped) {
      int columns = width_ + (width_ - 1) / 3;
      WriteText(GroupDigits(shown, static_cast<std::uint8_t>(columns > 255 ? 255 : columns)));
    } else {
      WriteText(RightAligned(std::string(DateToDisplay(shown).View()), static_cast<std::size_t>(width_) + 2));
    }
  }

  void LeaveText() {
    if (LastCommand == CmdEnter) {
      text_.Truncate(p_ - 1);
      PlaceCursor();
      for (std::size_t p = p_; p <= width_; ++p) WriteChar(FillChar);
    }
    value_ = LeftText(kind_, text_, width_);
  }

  Text& value_;
  const std::uint8_t width_;
  const FieldKind kind_;
  Text text_;
  int x0_ = 1;
  int y0_ = 1;
  std::size_t p_ = 1;
  bool insert_ = false;
};

FieldEdit* editing = nullptr;  // the edit under way, for TakeEditAsItStands

}  // namespace

void EditField(Field& field) {
  BoundedText<12> savedTopic = HelpTopic;
  HelpTopic = field.helpTopic;
  int x = CursorColumn();
  int y = CursorRow();
  WriteChar(' ');
  WriteText(field.value);
  MoveCursor(x, y);
  EditText(field.value, field.width, field.kind);
  HelpTopic = savedTopic;
}

void EditText(Text& value, std::uint8_t width, FieldKind kind) {
  FieldEdit edit(value, width, kind);
  FieldEdit* outer = editing;
  editing = &edit;
  edit.Run();
  editing = outer;
}

void TakeEditAsItStands() {
  if (editing != nullptr) editing->TakeAsItStands();
}
