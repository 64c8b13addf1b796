/*
 * Links, searches and frees the nodes of a list that owns its items. Remove and TruncateFrom
 * search with the list's one cursor, so a caller in the middle of a walk loses its place.
 */
#include "forms/itemlist.h"

void ItemList::Init() {
  head_ = nullptr;
  tail_ = nullptr;
  cursor_ = nullptr;
}

void ItemList::Done() { Clear(); }

void ItemList::Append(ListItem* item) {
  auto* node = new ListNode;
  if (head_ == nullptr) {
    head_ = node;
    node->prev = nullptr;
  } else {
    tail_->next = node;
    node->prev = tail_;
  }
  tail_ = node;
  node->next = nullptr;
  node->item = item;
  cursor_ = node;
}

void ItemList::Remove(ListItem* item) {
  if (item == nullptr) return;
  First();
  while (!AtEnd() && Current() != item) Next();
  if (AtEnd()) return;
  ListNode* node = cursor_;
  if (node->prev != nullptr)
    node->prev->next = node->next;
  else
    head_ = node->next;
  if (node->next != nullptr)
    node->next->prev = node->prev;
  else
    tail_ = node->prev;
  DestroyNode(node);
  // A following Next therefore starts again at the head, not after the removed item.
  cursor_ = nullptr;  // never left on the released node
}

void ItemList::TruncateFrom(ListNode* node) {
  if (node == nullptr) return;
  // The search proves that the node belongs to this list; a foreign one releases nothing.
  First();
  while (!AtEnd() && cursor_ != node) Next();
  if (AtEnd()) return;
  ListNode* newTail = node->prev;
  if (newTail == nullptr) {  // from the first node on: everything goes
    Clear();
    return;
  }
  while (cursor_ != nullptr) {
    ListNode* taken = cursor_;
    // The link has to be read before DestroyNode frees the node that holds it.
    cursor_ = taken->next;
    DestroyNode(taken);
  }
  tail_ = newTail;
  tail_->next = nullptr;
  First();
}

void ItemList::Clear() {
  while (head_ != nullptr) {
    ListNode* taken = head_;
    head_ = taken->next;
    DestroyNode(taken);
  }
  tail_ = nullptr;
  cursor_ = nullptr;
}

// The node is not checked, so it must be from this list; null means the end.
void ItemList::SetCursor(ListNode* node) { cursor_ = node; }

void ItemList::DestroyNode(ListNode* node) {
  delete node->item;
  delete node;
}
