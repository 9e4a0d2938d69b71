#ifndef OXEL_CORE_CONTAINERS_SPLAY_TREE_H_
#define OXEL_CORE_CONTAINERS_SPLAY_TREE_H_

#include <vector>

#include "core/containers/list.h"
#include "core/containers/stack.h"

template <class T>
struct SplayTreeNode {
  SplayTreeNode<T>* left;
  SplayTreeNode<T>* right;
  T* element;
};

// Self-adjusting search tree of element pointers ordered by a key of type K;
// equal keys are allowed. Lookups splay the key's position to the root.
//
// Each instantiation supplies the hooks Key and Compare as explicit
// specializations, declared next to the element type, for example
//   template <> int SplayTree<Line, int>::Key(Line* e);
//   template <> int SplayTree<Line, int>::Compare(int key, Line* e);
template <class T, class K>
class SplayTree {
 public:
  explicit SplayTree(int own) : own_(own), count_(0), root_(nullptr) {}
  // A tree holding other's elements; copies of them when other owns its
  // elements, the same pointers otherwise.
  SplayTree(SplayTree<T, K> const& other);
  SplayTree<T, K>& operator=(SplayTree<T, K> const&) = delete;

  // A subclass that overrides Purge calls Dump in its own destructor.
  virtual ~SplayTree() {
    if (root_) Dump();
  }

  // Adds element as the new root; an equal key goes after the splayed one.
  virtual void Insert(T* element);
  // Takes out one element with this key and returns it, or null.
  virtual T* Remove(K key);
  // The element with this key, or null.
  virtual T* Find(K key);
  // The next element after key's position, or null.
  virtual T* Next(K key);
  // The element before key's position, or null.
  virtual T* Previous(K key);
  // The smallest element, without splaying.
  virtual T* First();
  // The largest element, without splaying.
  virtual T* Last();
  // Empties the tree, deleting the elements when the tree owns them.
  virtual void Dump();
  // Deletes one element (nothing for null).
  virtual void Purge(T* element) { delete element; }
  // The element's key (instantiation hook).
  virtual K Key(T* element);
  // Negative, 0 or positive as key orders before, with or after the element
  // (instantiation hook).
  virtual int Compare(K key, T* element);

  // Number of elements.
  int Entries() const { return count_; }
  // Appends every element, ascending, at the back of list.
  void AppendToList(List<T>& list);
  // Calls visit(element) for every element, ascending, without allocating
  // per element; visit must not change this tree.
  template <class Visit>
  void WalkInOrder(Visit visit);

 protected:
  // Whole-tree walks recurse below this many entries and use an explicit
  // stack from it on, since sorted insertions leave the tree a long chain.
  static constexpr int kRecursionLimit = 100;

  void Splay(K key);
  void DumpRecursive(SplayTreeNode<T>* node);
  void CopyRecursive(SplayTreeNode<T>* node, bool copy);

  int own_;
  int count_;
  SplayTreeNode<T>* root_;
};

template <class T, class K>
SplayTree<T, K>::SplayTree(SplayTree<T, K> const& other) : own_(other.own_), count_(0), root_(nullptr) {
  if (!other.root_) return;
  bool copy = other.own_ != 0;
  if (other.count_ < kRecursionLimit) {
    CopyRecursive(other.root_, copy);
    return;
  }
  Stack<SplayTreeNode<T>> work(0);
  work.Push(other.root_);
  while (SplayTreeNode<T>* node = work.Pop()) {
    if (node->left) work.Push(node->left);
    if (node->right) work.Push(node->right);
    Insert(copy && node->element ? new T(*node->element) : node->element);
  }
}

template <class T, class K>
void SplayTree<T, K>::CopyRecursive(SplayTreeNode<T>* node, bool copy) {
  if (node->left) CopyRecursive(node->left, copy);
  Insert(copy && node->element ? new T(*node->element) : node->element);
  if (node->right) CopyRecursive(node->right, copy);
}

// Top-down splay: the nodes passed on the way down collect in a left tree
// (less than key) and a right tree (greater), reassembled around the node
// where the search stops.
template <class T, class K>
void SplayTree<T, K>::Splay(K key) {
  SplayTreeNode<T> header{nullptr, nullptr, nullptr};
  SplayTreeNode<T>* l = &header;  // rightmost node of the left tree
  SplayTreeNode<T>* r = &header;  // leftmost node of the right tree
  SplayTreeNode<T>* t = root_;
  for (;;) {
    int c = Compare(key, t->element);
    if (c < 0) {
      if (!t->left) break;
      if (Compare(key, t->left->element) < 0) {
        SplayTreeNode<T>* y = t->left;
        t->left = y->right;
        y->right = t;
        t = y;
        if (!t->left) break;
      }
      r->left = t;
      r = t;
      t = t->left;
    } else if (c > 0) {
      if (!t->right) break;
      if (Compare(key, t->right->element) > 0) {
        SplayTreeNode<T>* y = t->right;
        t->right = y->left;
        y->left = t;
        t = y;
        if (!t->right) break;
      }
      l->right = t;
      l = t;
      t = t->right;
    } else {
      break;
    }
  }
  l->right = t->left;
  r->left = t->right;
  t->left = header.right;
  t->right = header.left;
  root_ = t;
}

template <class T, class K>
void SplayTree<T, K>::Insert(T* element) {
  SplayTreeNode<T>* node = new SplayTreeNode<T>{nullptr, nullptr, element};
  count_++;
  if (!root_) {
    root_ = node;
    return;
  }
  K key = Key(element);
  Splay(key);
  if (Compare(key, root_->element) < 0) {
    node->left = root_->left;
    node->right = root_;
    root_->left = nullptr;
  } else {
    node->right = root_->right;
    node->left = root_;
    root_->right = nullptr;
  }
  root_ = node;
}

template <class T, class K>
T* SplayTree<T, K>::Remove(K key) {
  if (!root_) return nullptr;
  Splay(key);
  if (Compare(key, root_->element) != 0) return nullptr;
  SplayTreeNode<T>* node = root_;
  T* element = node->element;
  count_--;
  if (!node->left) {
    root_ = node->right;
  } else if (!node->right) {
    root_ = node->left;
  } else if (!node->right->left) {
    root_ = node->right;
    root_->left = node->left;
  } else {
    SplayTreeNode<T>* parent = node->right;
    SplayTreeNode<T>* successor = parent->left;
    while (successor->left) {
      parent = successor;
      successor = successor->left;
    }
    parent->left = successor->right;
    successor->left = node->left;
    successor->right = node->right;
    root_ = successor;
  }
  delete node;
  return element;
}

template <class T, class K>
T* SplayTree<T, K>::Find(K key) {
  if (!root_) return nullptr;
  Splay(key);
  return Compare(key, root_->element) == 0 ? root_->element : nullptr;
}

template <class T, class K>
T* SplayTree<T, K>::Next(K key) {
  if (!root_) return nullptr;
  Splay(key);
  if (Compare(key, root_->element) < 0) return root_->element;
  SplayTreeNode<T>* node = root_->right;
  if (!node) return nullptr;
  while (node->left) node = node->left;
  return node->element;
}

template <class T, class K>
T* SplayTree<T, K>::Previous(K key) {
  if (!root_) return nullptr;
  Splay(key);
  if (Compare(key, root_->element) > 0) return root_->element;
  SplayTreeNode<T>* node = root_->left;
  if (!node) return nullptr;
  while (node->right) node = node->right;
  return node->element;
}

template <class T, class K>
T* SplayTree<T, K>::First() {
  SplayTreeNode<T>* node = root_;
  if (!node) return nullptr;
  while (node->left) node = node->left;
  return node->element;
}

template <class T, class K>
T* SplayTree<T, K>::Last() {
  SplayTreeNode<T>* node = root_;
  if (!node) return nullptr;
  while (node->right) node = node->right;
  return node->element;
}

template <class T, class K>
void SplayTree<T, K>::Dump() {
  if (root_) {
    if (count_ < kRecursionLimit) {
      DumpRecursive(root_);
    } else {
      // Post-order, cutting each link as the walk descends through it.
      Stack<SplayTreeNode<T>> work(0);
      work.Push(root_);
      while (SplayTreeNode<T>* node = work.Top()) {
        if (SplayTreeNode<T>* left = node->left) {
          node->left = nullptr;
          work.Push(left);
        } else if (SplayTreeNode<T>* right = node->right) {
          node->right = nullptr;
          work.Push(right);
        } else {
          work.Pop();
          if (own_) Purge(node->element);
          delete node;
        }
      }
    }
  }
  root_ = nullptr;
  count_ = 0;
}

template <class T, class K>
void SplayTree<T, K>::DumpRecursive(SplayTreeNode<T>* node) {
  if (node->left) DumpRecursive(node->left);
  if (own_) Purge(node->element);
  if (node->right) DumpRecursive(node->right);
  delete node;
}

template <class T, class K>
void SplayTree<T, K>::AppendToList(List<T>& list) {
  WalkInOrder([&list](T* element) { list.Insert(element, LIST_LAST); });
}

template <class T, class K>
template <class Visit>
void SplayTree<T, K>::WalkInOrder(Visit visit) {
  // The nodes whose left side is being walked, kept as what the walk still
  // needs of them so that no node is read twice; a degenerate tree is a long
  // chain, so no recursion.
  struct Pending {
    T* element;
    SplayTreeNode<T>* right;
  };
  std::vector<Pending> spine;
  spine.reserve(count_ < kRecursionLimit ? count_ : kRecursionLimit);
  SplayTreeNode<T>* node = root_;
  while (node || !spine.empty()) {
    for (; node; node = node->left) spine.push_back(Pending{node->element, node->right});
    Pending next = spine.back();
    spine.pop_back();
    visit(next.element);
    node = next.right;
  }
}

// Integers ordered ascending by their value.
template <>
int SplayTree<int, int>::Key(int* element);
template <>
int SplayTree<int, int>::Compare(int key, int* element);

#endif  // OXEL_CORE_CONTAINERS_SPLAY_TREE_H_
