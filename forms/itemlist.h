#pragma once
// The one container of the form engine and the screen services: a doubly linked
// list of owned items with a single built-in cursor.
//
// The list owns what it holds: whatever leaves it through Remove, TruncateFrom,
// Clear or Done is destroyed through its virtual destructor.

// The base of every object a list holds. Its virtual destructor is its only
// virtual operation.
struct ListItem {
  virtual ~ListItem() = default;
};

// One link; created and released only by the list.
struct ListNode {
  ListNode* next = nullptr;
  ListNode* prev = nullptr;
  ListItem* item = nullptr;
};

class ItemList {
 public:
  constexpr ItemList() noexcept = default;  // Init
  ~ItemList() { Done(); }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;

  void Init();                 // head, tail and cursor become none; releases nothing
  void Done();                 // Clear
  bool IsEmpty() const { return head_ == nullptr; }
  void Append(ListItem* item); // takes ownership; the cursor moves to the new node
  void First() { cursor_ = head_; }
  void Last() { cursor_ = tail_; }
  void Next() { cursor_ = cursor_ != nullptr ? cursor_->next : head_; }  // from the end: to the head
  void Prev() { cursor_ = cursor_ != nullptr ? cursor_->prev : tail_; }  // from the end: to the tail
  bool AtEnd() const { return cursor_ == nullptr; }
  ListItem* Current() const { return cursor_ != nullptr ? cursor_->item : nullptr; }  // none at the end
  void Remove(ListItem* item);
  void TruncateFrom(ListNode* node);
  void Clear();
  void SetCursor(ListNode* node);

  ListNode* Head() const { return head_; }
  ListNode* Tail() const { return tail_; }
  ListNode* Cursor() const { return cursor_; }

 private:
  void DestroyNode(ListNode* node);
  ListNode* head_ = nullptr;
  ListNode* tail_ = nullptr;
  ListNode* cursor_ = nullptr;
};
