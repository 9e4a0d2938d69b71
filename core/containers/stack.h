#ifndef OXEL_CORE_CONTAINERS_STACK_H_
#define OXEL_CORE_CONTAINERS_STACK_H_

template <class T>
struct StackNode {
  StackNode<T>* below;
  T* element;
};

// Singly linked stack of element pointers with one read cursor that walks
// from the top downward. An owning stack deletes its elements when it is
// emptied or destroyed and the ones Pop discards above the cursor, never the
// element Pop hands back.
template <class T>
class Stack {
 public:
  explicit Stack(int own) : own_(own), count_(0), top_(nullptr), cursor_(nullptr) {}
  Stack(Stack<T> const&) = delete;
  Stack<T>& operator=(Stack<T> const&) = delete;

  virtual ~Stack() {
    if (top_) Dump();
    while (spare_) {
      StackNode<T>* below = spare_->below;
      delete spare_;
      spare_ = below;
    }
  }

  // Number of elements.
  virtual int Entries() { return count_; }
  // Puts element on top; the cursor moves to it.
  virtual void Push(T* element) {
    StackNode<T>* node = spare_;
    if (node) {
      spare_ = node->below;
      *node = StackNode<T>{top_, element};
    } else {
      node = new StackNode<T>{top_, element};
    }
    top_ = node;
    cursor_ = top_;
    count_++;
  }
  // Discards the nodes above the cursor, then removes and returns the
  // cursor's element (the bottom one when the cursor has run off).
  virtual T* Pop();
  // Cursor to the top; its element.
  virtual T* Top() {
    cursor_ = top_;
    return top_ ? top_->element : nullptr;
  }
  // Cursor one node down; its element, or null past the bottom.
  virtual T* Peek() {
    if (!cursor_) return nullptr;
    cursor_ = cursor_->below;
    return cursor_ ? cursor_->element : nullptr;
  }
  // Empties the stack, deleting the elements when the stack owns them.
  virtual void Dump();

 protected:
  int own_;
  int count_;
  StackNode<T>* top_;
  StackNode<T>* cursor_;

 private:
  // Keeps a node for the next Push: stacks that go up and down all the time
  // allocate only to a new depth.
  void Spare(StackNode<T>* node) {
    node->below = spare_;
    node->element = nullptr;
    spare_ = node;
  }

  StackNode<T>* spare_ = nullptr;
};

template <class T>
T* Stack<T>::Pop() {
  if (!top_) return nullptr;
  while (top_ != cursor_ && top_->below) {
    StackNode<T>* node = top_;
    top_ = node->below;
    count_--;
    if (own_ && node->element) delete node->element;
    Spare(node);
  }
  StackNode<T>* node = top_;
  top_ = node->below;
  count_--;
  cursor_ = top_;
  T* element = node->element;
  Spare(node);
  return element;
}

template <class T>
void Stack<T>::Dump() {
  StackNode<T>* node = top_;
  top_ = cursor_ = nullptr;
  count_ = 0;
  while (node) {
    StackNode<T>* below = node->below;
    if (own_ && node->element) delete node->element;
    Spare(node);
    node = below;
  }
}

#endif  // OXEL_CORE_CONTAINERS_STACK_H_
