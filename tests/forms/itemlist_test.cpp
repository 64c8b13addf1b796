/*
 * Checks a doubly linked list that owns its items and has a cursor, by appending numbered items,
 * then walking, removing or truncating them. Items write their id to a log as they are destroyed,
 * so a test sees from the log both the order of destruction and whether an item was destroyed
 * twice. The fixture holds the list and that log; its helpers add items, read the id under the
 * cursor and collect the ids by following the links. Where the cursor ends up after each operation
 * is part of what is checked.
 */
#include "forms/itemlist.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "paramname.h"

namespace {

// Records the order in which items were destroyed; each id must show up once.
struct Counted : ListItem {
  // The log is borrowed and must outlive the item, whose destructor writes to it.
  Counted(int i, std::vector<int>* l) : id(i), log(l) {}
  ~Counted() override { log->push_back(id); }
  int id;
  std::vector<int>* log;
};

class ItemListTest : public ::testing::Test {
 protected:
  // The list takes ownership of the item. The returned pointer serves to name it in a later Remove
  // and dangles once the item is destroyed.
  Counted* Add(int id) {
    auto* item = new Counted(id, &destroyed);
    list.Append(item);
    return item;
  }
  // Gives -1 when the cursor is past the end, so the ids used in the tests are all positive.
  int CurrentId() const {
    auto* item = static_cast<Counted*>(list.Current());
    return item != nullptr ? item->id : -1;
  }
  // The ids from head to tail, checking the back links on the way.
  std::vector<int> Ids() const {
    std::vector<int> ids;
    ListNode* prev = nullptr;
    // Follows the nodes' own links instead of First and Next, so the list's cursor stays where the
    // test left it.
    for (ListNode* n = list.Head(); n != nullptr; n = n->next) {
      EXPECT_EQ(n->prev, prev);
      ids.push_back(static_cast<Counted*>(n->item)->id);
      prev = n;
    }
    // For an empty list prev is still null here, so the check also demands a null tail.
    EXPECT_EQ(list.Tail(), prev);
    return ids;
  }

  std::vector<int> destroyed;  // declared before the list: the list dies first
  ItemList list;
};

TEST_F(ItemListTest, EmptyListWalksStayAtTheEnd) {
  EXPECT_TRUE(list.IsEmpty());
  list.Next();
  EXPECT_TRUE(list.AtEnd());
  list.Prev();
  EXPECT_TRUE(list.AtEnd());
  EXPECT_EQ(list.Current(), nullptr);
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(list.AtEnd());
  EXPECT_EQ(list.Tail(), nullptr);
}

TEST_F(ItemListTest, AppendLinksAtTheTailAndMovesTheCursor) {
  Add(1);
  Add(2);
  list.First();
  EXPECT_EQ(CurrentId(), 1);
  Add(3);  // the cursor was on the head
  EXPECT_EQ(CurrentId(), 3);
  EXPECT_EQ(list.Cursor(), list.Tail());
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(list.IsEmpty());
}

TEST_F(ItemListTest, ForwardWalkPassesTheEndAndWrapsToTheHead) {
  Add(1);
  Add(2);
  Add(3);
  list.First();
  std::vector<int> seen;
  while (!list.AtEnd()) {
    seen.push_back(CurrentId());
    list.Next();
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.Current(), nullptr);
  // The end is a position of its own between tail and head: one step leaves 3 for the end, the
  // next lands on 1.
  list.Next();
  EXPECT_EQ(CurrentId(), 1);
}

TEST_F(ItemListTest, BackwardWalkPassesTheEndAndWrapsToTheTail) {
  Add(1);
  Add(2);
  Add(3);
  list.Last();
  std::vector<int> seen;
  while (!list.AtEnd()) {
    seen.push_back(CurrentId());
    list.Prev();
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
  list.Prev();
  EXPECT_EQ(CurrentId(), 3);
}

TEST_F(ItemListTest, RemoveOfNoneChangesNothingNotEvenTheCursor) {
  Add(1);
  Add(2);
  list.First();
  list.Remove(nullptr);
  EXPECT_EQ(CurrentId(), 1);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(destroyed.empty());
}

TEST_F(ItemListTest, RemoveOfAStrangerDestroysNothingAndLeavesTheCursorAtTheEnd) {
  Add(1);
  Add(2);
  list.First();
  std::vector<int> otherLog;
  // Lives on the stack, so the list must not delete it. Its separate log is read before it goes
  // out of scope and logs 9 itself.
  Counted stranger(9, &otherLog);
  list.Remove(&stranger);
  // Unlike a null argument, an unknown item still costs the cursor its place on the head.
  EXPECT_TRUE(list.AtEnd());
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(destroyed.empty());
  EXPECT_TRUE(otherLog.empty());
}

// The id to remove from the list 1, 2, 3 and the ids expected to remain, in order.
struct RemoveCase {
  int removed;
  std::vector<int> left;
};

// Cases print by their numbers (the default would print the struct's raw bytes, padding too).
void PrintTo(const RemoveCase& c, std::ostream* os) {
  *os << "remove " << c.removed << ", left";
  for (int id : c.left) *os << ' ' << id;
}

class ItemListRemoveTest : public ItemListTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(ItemListRemoveTest, UnlinksTheNodeAndDestroysItsItemOnce) {
  Counted* items[3] = {Add(1), Add(2), Add(3)};
  // Ids start at 1 and the array at 0, so removing id 2 takes items[1].
  list.Remove(items[GetParam().removed - 1]);
  EXPECT_EQ(destroyed, (std::vector<int>{GetParam().removed}));
  EXPECT_EQ(Ids(), GetParam().left);
  EXPECT_TRUE(list.AtEnd());  // never on the released node
}

// Head, middle and tail each need different links mended: the head's removal moves Head, the
// tail's moves Tail, the middle's joins 1 and 3.
INSTANTIATE_TEST_SUITE_P(Positions, ItemListRemoveTest,
                         ::testing::Values(RemoveCase{1, {2, 3}}, RemoveCase{2, {1, 3}},
                                           RemoveCase{3, {1, 2}}),
                         testnames::PrintedName());

TEST_F(ItemListTest, RemoveOfTheOnlyItemEmptiesTheList) {
  Counted* only = Add(1);
  list.Remove(only);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.Head(), nullptr);
  EXPECT_EQ(list.Tail(), nullptr);
  EXPECT_EQ(destroyed, (std::vector<int>{1}));
  Add(2);  // usable again
  EXPECT_EQ(Ids(), (std::vector<int>{2}));
}

TEST_F(ItemListTest, AppendAfterRemovingTheMiddleLinksBehindTheTail) {
  Add(1);
  Counted* item = Add(2);
  Add(3);
  list.Remove(item);
  list.Append(new Counted(4, &destroyed));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4}));
}

TEST_F(ItemListTest, TruncateFromTheSecondOfThreeDestroysInOrderAndLeavesTheCursorOnTheHead) {
  Add(1);
  Add(2);
  Add(3);
  ListNode* second = list.Head()->next;
  list.TruncateFrom(second);
  EXPECT_EQ(destroyed, (std::vector<int>{2, 3}));
  EXPECT_EQ(list.Head(), list.Tail());
  EXPECT_EQ(list.Head()->next, nullptr);
  EXPECT_EQ(CurrentId(), 1);
  EXPECT_EQ(Ids(), (std::vector<int>{1}));
}

TEST_F(ItemListTest, TruncateFromTheTailKeepsTheRest) {
  Add(1);
  Add(2);
  Add(3);
  list.TruncateFrom(list.Tail());
  EXPECT_EQ(destroyed, (std::vector<int>{3}));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
  // The cursor stood on 3, the last one appended. It goes to the head, not to the neighbour 2.
  EXPECT_EQ(CurrentId(), 1);
}

TEST_F(ItemListTest, TruncateFromNoneOrAStrangerDestroysNothing) {
  Add(1);
  Add(2);
  list.First();
  list.TruncateFrom(nullptr);
  EXPECT_EQ(CurrentId(), 1);  // nothing at all changes for none

  // Shares the fixture's log, so a wrongly destroyed 7 would show there; the list itself dies only
  // after the checks.
  ItemList other;
  other.Append(new Counted(7, &destroyed));
  list.TruncateFrom(other.Head());
  EXPECT_TRUE(list.AtEnd());
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(destroyed.empty());
}

TEST_F(ItemListTest, TruncateFromTheFirstNodeEmptiesTheListLikeClear) {
  Add(1);
  Add(2);
  list.TruncateFrom(list.Head());
  EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.Tail(), nullptr);
  EXPECT_TRUE(list.AtEnd());
}

TEST_F(ItemListTest, ClearDestroysFromFirstToLastAndTheListIsUsableAgain) {
  Add(1);
  Add(2);
  Add(3);
  list.First();
  list.Clear();
  EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.Tail(), nullptr);
  EXPECT_TRUE(list.AtEnd());
  Add(4);
  EXPECT_EQ(Ids(), (std::vector<int>{4}));
}

TEST_F(ItemListTest, DoneThenInitGivesAnEmptyListAndDestroysEachItemOnce) {
  Add(1);
  Add(2);
  list.Done();
  list.Init();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
}

TEST_F(ItemListTest, TheDestructorOfTheListDestroysWhatItStillHolds) {
  // Outlives the inner block, so it can be read after the list is gone.
  std::vector<int> log;
  {
    ItemList local;
    local.Append(new Counted(1, &log));
    local.Append(new Counted(2, &log));
  }
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(ItemListTest, SetCursorPutsTheCursorOnAGivenNodeOrAtTheEnd) {
  Add(1);
  Add(2);
  Add(3);
  list.SetCursor(list.Head()->next);
  EXPECT_EQ(CurrentId(), 2);
  list.Next();
  EXPECT_EQ(CurrentId(), 3);
  list.SetCursor(nullptr);
  EXPECT_TRUE(list.AtEnd());
}

TEST_F(ItemListTest, WalksAfterARemoveStartFromTheRepositionedCursor) {
  Counted* items[4] = {Add(1), Add(2), Add(3), Add(4)};
  list.Remove(items[1]);
  list.Remove(items[3]);
  std::vector<int> seen;
  // First is needed because Remove left the cursor at the end.
  for (list.First(); !list.AtEnd(); list.Next()) seen.push_back(CurrentId());
  EXPECT_EQ(seen, (std::vector<int>{1, 3}));
  list.Last();
  EXPECT_EQ(CurrentId(), 3);
  EXPECT_EQ(destroyed, (std::vector<int>{2, 4}));
}

}  // namespace
