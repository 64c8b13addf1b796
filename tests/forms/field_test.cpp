// Creating fields and reading their values back.
#include <algorithm>
#include <string>
#include <vector>

#include "forms/field.h"
#include "forms/screentest.h"

namespace {

using Fields = ScreenTest;

// One AddField call and the value the new field must hold. text is what the caller passes, and
// value is what is stored after any filling or cutting.
struct DefaultCase {
  FieldKind kind;
  int width;
  std::string text;
  std::string value;
};

// Empty text is filled out to the width only for Digits (zeros) and UpperText (blanks), and only
// for widths 1 to 80: at 81, as at 0, the value stays empty. Text that is given is kept even when
// shorter or longer than the width, so "7" in five digits stays "7". Its own limit is 255
// characters, which cuts the 300 q's.
TEST_F(Fields, InitialValueByKind) {
  const DefaultCase cases[] = {
      {FieldKind::Digits, 5, "", "00000"},
      {FieldKind::Digits, 5, "7", "7"},
      {FieldKind::Digits, 80, "", std::string(80, '0')},
      {FieldKind::Digits, 81, "", ""},
      {FieldKind::Digits, 0, "", ""},
      {FieldKind::UpperText, 2, "", "  "},
      {FieldKind::UpperText, 2, "si", "si"},  // upper case only while typing
      {FieldKind::UpperText, 80, "", std::string(80, ' ')},
      {FieldKind::UpperText, 81, "", ""},
      {FieldKind::UpperText, 0, "", ""},
      {FieldKind::Numeric, 5, "", ""},
      {FieldKind::Text, 5, "", ""},
      {FieldKind::Grouped, 5, "", ""},
      {FieldKind::Date, 8, "", ""},
      {FieldKind::Caption, 0, "", ""},
      {FieldKind::Numeric, 3, "123456", "123456"},  // not cut to the width
      {FieldKind::Text, 3, "  a", "  a"},
      {FieldKind::Text, 10, std::string(300, 'q'), std::string(255, 'q')},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(int(c.kind)) + " width " + std::to_string(c.width) + " text '" + c.text + "'");
    ItemList fields;
    AddField(1, 1, 0, 1, static_cast<std::uint8_t>(c.width), c.kind, false, c.text, "", fields);
    // Stops the test here if nothing was added, since the next line reads through the head node.
    ASSERT_FALSE(fields.IsEmpty());
    EXPECT_EQ(static_cast<Field*>(fields.Head()->item)->value.Str(), c.value);
  }
}

// The five numbers all differ, so two swapped arguments could not pass unnoticed.
TEST_F(Fields, MembersInArgumentOrder) {
  ItemList fields;
  AddField(3, 2, 4, 5, 6, FieldKind::Caption, true, "Porta 1", "PORTE.HLP", fields);
  const Field& f = *static_cast<Field*>(fields.Current());  // the cursor stands on the new field
  EXPECT_EQ(f.column, 3);
  EXPECT_EQ(f.row, 2);
  EXPECT_EQ(f.offset, 4);
  EXPECT_EQ(f.subRow, 5);
  EXPECT_EQ(f.width, 6);
  EXPECT_EQ(f.kind, FieldKind::Caption);
  EXPECT_TRUE(f.heading);
  EXPECT_EQ(f.value, "Porta 1");
  EXPECT_EQ(f.helpTopic, "PORTE.HLP");
}

// Fourteen letters go in and the first twelve are kept; M and N are dropped without an error.
TEST_F(Fields, HelpTopicKeepsTwelveCharacters) {
  ItemList fields;
  AddField(1, 1, 0, 1, 5, FieldKind::Text, false, "", "ABCDEFGHIJKLMN", fields);
  EXPECT_EQ(static_cast<Field*>(fields.Current())->helpTopic, "ABCDEFGHIJKL");
}

TEST_F(Fields, AppendedInOrderAndCursorOnTheNewest) {
  ItemList fields;
  AddField(1, 1, 0, 1, 5, FieldKind::Text, false, "a", "", fields);
  AddField(1, 1, 0, 2, 5, FieldKind::Text, false, "b", "", fields);
  // Moves the cursor back to "a", so the next AddField shows that a new field goes to the end of
  // the list and not after the cursor.
  fields.First();
  AddField(1, 1, 0, 3, 5, FieldKind::Text, false, "c", "", fields);
  EXPECT_EQ(static_cast<Field*>(fields.Current())->value, "c");
  std::string order;
  // This walk moves the cursor, so the check on the newest field has to come before it.
  for (fields.First(); !fields.AtEnd(); fields.Next()) order += static_cast<Field*>(fields.Current())->value.Str();
  EXPECT_EQ(order, "abc");
}

struct ValueCase {
  int n;
  std::string value;
  int standsOn;  // field the cursor is left on, from 1; 0 for the end
};

// FieldValue counts from 1, captions included, and moves the form's own list cursor to the field
// it reads. Number 0 reads the first field; a number past the last gives an empty text and leaves
// the cursor at the end.
TEST_F(Fields, FieldValueByNumber) {
  OpenForm(IdentityForm);
  AddField(1, 1, 0, 1, 0, FieldKind::Caption, false, "Call", "", IdentityForm.fields);
  AddField(2, 1, 0, 1, 6, FieldKind::UpperText, false, "IK1ABC", "", IdentityForm.fields);
  AddField(3, 1, 0, 1, 3, FieldKind::Numeric, false, "042", "", IdentityForm.fields);
  // Pointers to the fields in list order, so that the cursor can be checked by identity and not by
  // an equal value.
  std::vector<Field*> all;
  for (IdentityForm.fields.First(); !IdentityForm.fields.AtEnd(); IdentityForm.fields.Next())
    all.push_back(static_cast<Field*>(IdentityForm.fields.Current()));
  // The table below indexes this vector with standsOn - 1, so a shorter one must stop the test.
  ASSERT_EQ(all.size(), 3u);

  const ValueCase cases[] = {
      {1, "Call", 1}, {2, "IK1ABC", 2}, {3, "042", 3}, {0, "Call", 1}, {4, "", 0}, {65535, "", 0},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n));
    // Each case starts from the last field: a search that went on from the cursor instead of the
    // head would miss fields 1 and 2.
    IdentityForm.fields.Last();
    EXPECT_EQ(FieldValue(static_cast<std::uint16_t>(c.n), IdentityForm).Str(), c.value);
    if (c.standsOn == 0)
      EXPECT_TRUE(IdentityForm.fields.AtEnd());
    else
      EXPECT_EQ(IdentityForm.fields.Current(), all[c.standsOn - 1]);
  }
}

// A run of fields read in one walk: what FieldValue gives for each number, empty past
// the last, the cursor left where FieldValue of the last number leaves it.
TEST_F(Fields, RunOfFieldValues) {
  OpenForm(IdentityForm);
  AddField(1, 1, 0, 1, 0, FieldKind::Caption, false, "Call", "", IdentityForm.fields);
  AddField(2, 1, 0, 1, 6, FieldKind::UpperText, false, "IK1ABC", "", IdentityForm.fields);
  AddField(3, 1, 0, 1, 3, FieldKind::Numeric, false, "042", "", IdentityForm.fields);
  struct RunCase {
    int n, count;
    std::vector<std::string> values;
  };
  // Numbers past the last field still produce a call with an empty text: 2 with count 3 covers
  // fields 2, 3 and 4, and gives "IK1ABC", "042" and "". A start of 0 is read as 1.
  const RunCase cases[] = {
      {1, 3, {"Call", "IK1ABC", "042"}}, {2, 3, {"IK1ABC", "042", ""}}, {0, 2, {"Call", "IK1ABC"}},
      {4, 2, {"", ""}},                  {3, 1, {"042"}},               {2, 0, {}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " count " + std::to_string(c.count));
    std::vector<std::string> values;
    ForFieldValues(static_cast<std::uint16_t>(c.n), static_cast<std::size_t>(c.count), IdentityForm.fields,
                   [&](std::size_t i, const Text& value) {
                     // The index passed is the place within the run, from 0, and not the field
                     // number.
                     EXPECT_EQ(i, values.size());
                     values.push_back(value.Str());
                   });
    EXPECT_EQ(values, c.values);
    // An empty run has no last number to compare the cursor with.
    if (c.count == 0) continue;
    // Taken before the FieldValue call below, which moves the same cursor.
    ListNode* after = IdentityForm.fields.Cursor();
    // Number of the last field in the run. For n 0 and count 2 it is 1 + 2 - 1 = 2; for n 4 and
    // count 2 it is 5, past the end, where both cursors must agree as well.
    FieldValue(static_cast<std::uint16_t>(std::max(c.n, 1) + c.count - 1), IdentityForm);  // 0 is the first
    EXPECT_EQ(after, IdentityForm.fields.Cursor());
  }
}

// With an empty list even number 0, which otherwise reads the first field, gives an empty text.
TEST_F(Fields, FieldValueOfAFormWithoutFields) {
  OpenForm(IdentityForm);
  EXPECT_EQ(FieldValue(1, IdentityForm), "");
  EXPECT_EQ(FieldValue(0, IdentityForm), "");
}

// Date counts as numeric along with the three number kinds; UpperText, Text and Caption do not.
TEST(FieldKinds, NumericKinds) {
  const std::pair<FieldKind, bool> cases[] = {
      {FieldKind::Numeric, true},  {FieldKind::Text, false},      {FieldKind::Digits, true}, {FieldKind::Grouped, true},
      {FieldKind::UpperText, false}, {FieldKind::Date, true},    {FieldKind::Caption, false},
  };
  for (auto [kind, numeric] : cases) EXPECT_EQ(IsNumericKind(kind), numeric) << "kind " << int(kind);
}

}  // namespace
