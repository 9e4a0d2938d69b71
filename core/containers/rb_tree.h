#ifndef OXEL_CORE_CONTAINERS_RB_TREE_H_
#define OXEL_CORE_CONTAINERS_RB_TREE_H_

#include "core/containers/list.h"

enum RBTreeNodeColor : int {
  RBTREE_RED = 0,
  RBTREE_BLACK = 1,
};

// For a rotation, the direction of the turn (RBTREE_LEFT lifts the right
// child); for rebalancing, the side that has just lost a black node.
enum RBTreeDirection : int {
  RBTREE_RIGHT = 0,
  RBTREE_LEFT = 1,
};

template <class T>
struct RBTreeNode {
  RBTreeNode<T>* left;
  RBTreeNode<T>* right;
  RBTreeNodeColor color;
  T* element;
};

// Red-black tree of element pointers with unique keys of type K. Lookups
// never change the tree. Recursion follows the height, which stays
// logarithmic.
//
// Each instantiation supplies the hooks Key and Compare as explicit
// specializations, declared next to the element type, for example
//   template <> char const* RBTree<Symbol, char const*>::Key(Symbol* e);
//   template <> int RBTree<Symbol, char const*>::Compare(char const* key, Symbol* e);
template <class T, class K>
class RBTree {
 public:
  explicit RBTree(int own) : own_(own), count_(0), root_(nullptr) {}
  RBTree(RBTree<T, K> const&) = delete;
  RBTree<T, K>& operator=(RBTree<T, K> const&) = delete;

  virtual ~RBTree() {
    if (root_) Dump();
  }

  // Number of elements.
  virtual int Entries() { return count_; }
  // Stores element unless its key is stored already; an element not stored
  // stays the caller's.
  virtual void Insert(T* element);
  // Takes out the element with this key and returns it, or null.
  virtual T* Remove(K key);
  // The element with this key, or null.
  virtual T* Find(K key);
  // Empties the tree, deleting the elements when the tree owns them.
  virtual void Dump();
  // The element's key (instantiation hook).
  virtual K Key(T* element);
  // Negative, 0 or positive as key orders before, with or after the element
  // (instantiation hook).
  virtual int Compare(K key, T* element);

  // Appends every element, ascending, at the back of list.
  void AppendToList(List<T>& list) {
    if (root_) AppendRecursive(root_, list);
  }

 protected:
  static bool IsRed(RBTreeNode<T>* node) { return node && node->color == RBTREE_RED; }
  static void Rotate(RBTreeNode<T>** link, RBTreeDirection direction);
  bool InsertRecursive(RBTreeNode<T>** link, RBTreeNode<T>* node, K key, bool* stored);
  T* RemoveRecursive(RBTreeNode<T>** link, K key, bool* deficit);
  void Rebalance(RBTreeNode<T>** link, RBTreeDirection side, bool* deficit);
  void AppendRecursive(RBTreeNode<T>* node, List<T>& list);
  void DumpRecursive(RBTreeNode<T>* node);

  int own_;
  int count_;
  RBTreeNode<T>* root_;
};

template <class T, class K>
void RBTree<T, K>::Rotate(RBTreeNode<T>** link, RBTreeDirection direction) {
  RBTreeNode<T>* node = *link;
  RBTreeNode<T>* child;
  if (direction == RBTREE_LEFT) {
    child = node->right;
    node->right = child->left;
    child->left = node;
  } else {
    child = node->left;
    node->left = child->right;
    child->right = node;
  }
  *link = child;
}

template <class T, class K>
void RBTree<T, K>::Insert(T* element) {
  RBTreeNode<T>* node = new RBTreeNode<T>{nullptr, nullptr, RBTREE_RED, element};
  if (!root_) {
    node->color = RBTREE_BLACK;
    root_ = node;
    count_++;
    return;
  }
  bool stored = false;
  InsertRecursive(&root_, node, Key(element), &stored);
  if (!stored) delete node;
  root_->color = RBTREE_BLACK;
}

// Returns true when the node now at *link is red and so is its child on the
// side descended into: a violation for the level above to mend.
template <class T, class K>
bool RBTree<T, K>::InsertRecursive(RBTreeNode<T>** link, RBTreeNode<T>* node, K key, bool* stored) {
  RBTreeNode<T>* d = *link;
  if (!d) {
    *link = node;
    count_++;
    *stored = true;
    return false;
  }
  int c = Compare(key, d->element);
  if (c == 0) return false;
  bool right = c > 0;
  RBTreeNode<T>** child_link = right ? &d->right : &d->left;
  if (InsertRecursive(child_link, node, key, stored)) {
    RBTreeNode<T>* child = *child_link;
    RBTreeNode<T>* uncle = right ? d->left : d->right;
    if (IsRed(uncle)) {
      d->color = RBTREE_RED;
      d->left->color = RBTREE_BLACK;
      d->right->color = RBTREE_BLACK;
    } else {
      // The inner grandchild first rises to the outside.
      if (right && IsRed(child->left))
        Rotate(child_link, RBTREE_RIGHT);
      else if (!right && IsRed(child->right))
        Rotate(child_link, RBTREE_LEFT);
      Rotate(link, right ? RBTREE_LEFT : RBTREE_RIGHT);
      RBTreeNode<T>* top = *link;
      top->color = RBTREE_BLACK;
      top->left->color = RBTREE_RED;
      top->right->color = RBTREE_RED;
    }
  }
  RBTreeNode<T>* now = *link;
  return now->color == RBTREE_RED && IsRed(right ? now->right : now->left);
}

template <class T, class K>
T* RBTree<T, K>::Remove(K key) {
  if (!root_) return nullptr;
  bool deficit = false;
  T* element = RemoveRecursive(&root_, key, &deficit);
  if (element) count_--;
  return element;
}

template <class T, class K>
T* RBTree<T, K>::RemoveRecursive(RBTreeNode<T>** link, K key, bool* deficit) {
  RBTreeNode<T>* b = *link;
  if (!b) {
    *deficit = false;
    return nullptr;
  }
  int c = Compare(key, b->element);
  if (c != 0) {
    RBTreeDirection side = c > 0 ? RBTREE_RIGHT : RBTREE_LEFT;
    T* element = RemoveRecursive(c > 0 ? &b->right : &b->left, key, deficit);
    if (*deficit && (b->left || b->right)) Rebalance(link, side, deficit);
    return element;
  }
  T* element = b->element;
  if (b->left && b->right) {
    // The in-order successor's element moves here and its node goes instead.
    RBTreeNode<T>* successor = b->right;
    while (successor->left) successor = successor->left;
    b->element = successor->element;
    RemoveRecursive(&b->right, Key(successor->element), deficit);
    if (*deficit && (b->left || b->right)) Rebalance(link, RBTREE_RIGHT, deficit);
    return element;
  }
  RBTreeNode<T>* child = b->left ? b->left : b->right;
  *link = child;
  if (child) {
    child->color = RBTREE_BLACK;
    *deficit = false;
  } else {
    *deficit = b->color == RBTREE_BLACK;
  }
  delete b;
  return element;
}

// The node at *link is one black node short on its side subtree.
template <class T, class K>
void RBTree<T, K>::Rebalance(RBTreeNode<T>** link, RBTreeDirection side, bool* deficit) {
  RBTreeNode<T>* p = *link;
  bool left_short = side == RBTREE_LEFT;
  RBTreeNode<T>* s = left_short ? p->right : p->left;
  if (!s) return;
  RBTreeNode<T>* near = left_short ? s->left : s->right;
  RBTreeNode<T>* far = left_short ? s->right : s->left;
  if (s->color == RBTREE_RED) {
    s->color = p->color;
    p->color = RBTREE_RED;
    Rotate(link, side);
    Rebalance(left_short ? &s->left : &s->right, side, deficit);
    *deficit = false;
  } else if (!IsRed(near) && !IsRed(far)) {
    *deficit = p->color == RBTREE_BLACK;
    p->color = RBTREE_BLACK;
    s->color = RBTREE_RED;
  } else if (IsRed(far)) {
    s->color = p->color;
    Rotate(link, side);
    s->left->color = RBTREE_BLACK;
    s->right->color = RBTREE_BLACK;
    *deficit = false;
  } else {
    near->color = p->color;
    p->color = RBTREE_BLACK;
    Rotate(left_short ? &p->right : &p->left, left_short ? RBTREE_RIGHT : RBTREE_LEFT);
    Rotate(link, side);
    *deficit = false;
  }
}

template <class T, class K>
T* RBTree<T, K>::Find(K key) {
  RBTreeNode<T>* node = root_;
  while (node) {
    int c = Compare(key, node->element);
    if (c == 0) return node->element;
    node = c > 0 ? node->right : node->left;
  }
  return nullptr;
}

template <class T, class K>
void RBTree<T, K>::Dump() {
  if (root_) DumpRecursive(root_);
  root_ = nullptr;
  count_ = 0;
}

template <class T, class K>
void RBTree<T, K>::DumpRecursive(RBTreeNode<T>* node) {
  if (node->left) DumpRecursive(node->left);
  if (node->right) DumpRecursive(node->right);
  if (own_ && node->element) delete node->element;
  delete node;
}

template <class T, class K>
void RBTree<T, K>::AppendRecursive(RBTreeNode<T>* node, List<T>& list) {
  if (node->left) AppendRecursive(node->left, list);
  list.Insert(node->element, LIST_LAST);
  if (node->right) AppendRecursive(node->right, list);
}

// Integers ordered ascending by their value.
template <>
int RBTree<int, int>::Key(int* element);
template <>
int RBTree<int, int>::Compare(int key, int* element);

#endif  // OXEL_CORE_CONTAINERS_RB_TREE_H_
