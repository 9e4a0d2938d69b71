#ifndef OXEL_CORE_CONTAINERS_LIST_H_
#define OXEL_CORE_CONTAINERS_LIST_H_

// Where List inserts and removes: the front, the cursor or the back.
enum ListPosition : int {
  LIST_FIRST = 0,
  LIST_CURRENT = 1,
  LIST_LAST = 2,
};

template <class T>
struct ListNode {
  ListNode<T>* previous;
  ListNode<T>* next;
  T* element;
};

// Doubly linked list of element pointers walked through one internal cursor.
// An owning list deletes its elements when it is emptied or destroyed, never
// when it hands one back through Remove.
template <class T>
class List {
 public:
  explicit List(int own) : own_(own), count_(0), first_(nullptr), cursor_(nullptr), last_(nullptr) {}
  List(List<T> const&) = delete;
  List<T>& operator=(List<T> const&) = delete;

  // A subclass that overrides Purge calls Dump in its own destructor: here
  // the override is no longer reachable.
  virtual ~List() {
    if (first_) Dump();
  }

  // Adds element at where; the new node becomes the cursor.
  virtual void Insert(T* element, ListPosition where);
  // Unlinks one node and returns its element without deleting it.
  virtual T* Remove(ListPosition where);
  // Number of elements.
  virtual int Entries() { return count_; }
  // Moves the cursor to the first node holding exactly this pointer.
  virtual T* Seek(T* element);
  // Cursor to the front node; its element.
  virtual T* First() {
    cursor_ = first_;
    return cursor_ ? cursor_->element : nullptr;
  }
  // Cursor to the back node; its element.
  virtual T* Last() {
    cursor_ = last_;
    return cursor_ ? cursor_->element : nullptr;
  }
  // The cursor's element.
  virtual T* Current() { return cursor_ ? cursor_->element : nullptr; }
  // Cursor one node on; null (and a null cursor) past the back.
  virtual T* Next() {
    if (!cursor_) return nullptr;
    cursor_ = cursor_->next;
    return cursor_ ? cursor_->element : nullptr;
  }
  // Cursor one node back; null (and a null cursor) before the front.
  virtual T* Previous() {
    if (!cursor_) return nullptr;
    cursor_ = cursor_->previous;
    return cursor_ ? cursor_->element : nullptr;
  }
  // Empties the list, deleting the elements when the list owns them.
  virtual void Dump() { Clear(own_ != 0); }
  // Deletes one element (nothing for null).
  virtual void Purge(T* element) { delete element; }
  // Empties the list and leaves every element alive.
  virtual void RemoveAll() { Clear(false); }

 protected:
  void Clear(bool purge);

  int own_;
  int count_;
  ListNode<T>* first_;
  ListNode<T>* cursor_;
  ListNode<T>* last_;
};

template <class T>
void List<T>::Insert(T* element, ListPosition where) {
  ListNode<T>* node = new ListNode<T>{nullptr, nullptr, element};
  if (!first_) {
    first_ = last_ = node;
  } else if (where == LIST_FIRST) {
    node->next = first_;
    first_->previous = node;
    first_ = node;
  } else if (where == LIST_CURRENT && cursor_) {
    node->previous = cursor_->previous;
    node->next = cursor_;
    if (cursor_->previous)
      cursor_->previous->next = node;
    else
      first_ = node;
    cursor_->previous = node;
  } else {
    // A cursor that has run off the back stands after the last node.
    node->previous = last_;
    last_->next = node;
    last_ = node;
  }
  cursor_ = node;
  count_++;
}

template <class T>
T* List<T>::Remove(ListPosition where) {
  if (!first_) return nullptr;
  ListNode<T>* node;
  if (where == LIST_FIRST) {
    node = first_;
    if (node->next) {
      first_ = node->next;
      first_->previous = nullptr;
      if (cursor_ == node) cursor_ = first_;
    } else {
      first_ = cursor_ = last_ = nullptr;
    }
  } else if (where == LIST_LAST) {
    node = last_;
    if (node->previous) {
      last_ = node->previous;
      last_->next = nullptr;
      if (cursor_ == node) cursor_ = last_;
    } else {
      first_ = cursor_ = last_ = nullptr;
    }
  } else {
    node = cursor_;
    if (!node) return nullptr;
    if (node->previous)
      node->previous->next = node->next;
    else
      first_ = node->next;
    if (node->next)
      node->next->previous = node->previous;
    else
      last_ = node->previous;
    cursor_ = node->next;
  }
  count_--;
  T* element = node->element;
  delete node;
  return element;
}

template <class T>
T* List<T>::Seek(T* element) {
  for (cursor_ = first_; cursor_; cursor_ = cursor_->next)
    if (cursor_->element == element) return element;
  return nullptr;
}

template <class T>
void List<T>::Clear(bool purge) {
  ListNode<T>* node = first_;
  first_ = cursor_ = last_ = nullptr;
  count_ = 0;
  while (node) {
    ListNode<T>* next = node->next;
    if (purge) Purge(node->element);
    delete node;
    node = next;
  }
}

#endif  // OXEL_CORE_CONTAINERS_LIST_H_
