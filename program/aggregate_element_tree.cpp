/*
 * Orders the elements of an aggregate and shifts ranges of array indexes without rebuilding the
 * tree. The two SplayTree specializations obtain an element's key and compare it, so
 * AggregateIndex::Compare alone decides the order. Member names sort before array indexes, which
 * lets a shift work on one side of the tree. Elements share their variables by reference count,
 * and copying an element copies its variable.
 */
#include "program/aggregate_element_tree.h"

#include <stdio.h>

#include "core/containers/stack.h"
#include "core/strings/hashing.h"
#include "program/variable.h"

AggregateIndex::AggregateIndex() : index_(-1) {}

AggregateIndex::AggregateIndex(AggregateIndex const& other)
    : name_(), index_(other.index_) {
  name_ = other.name_;
}

AggregateIndex::AggregateIndex(String& name) : name_(name), index_(-1) {}

AggregateIndex::AggregateIndex(const char* name, int length) : name_(name, length), index_(-1) {}

// A negative index would read as a member, since -1 is the mark for one.
AggregateIndex::AggregateIndex(int index) : index_(index < 0 ? 0 : index) {}

int AggregateIndex::Compare(AggregateIndex const& other) const {
  // A member's -1 takes part in the numeric comparison, so members sort before index 0. Names are
  // compared only when both keys are members.
  if (index_ >= 0 || other.index_ >= 0) {
    if (other.index_ == index_) return 0;
    return other.index_ > index_ ? 1 : -1;
  }
  int shorter = name_.length < other.name_.length ? name_.length : other.name_.length;
  if (shorter > 0) {
    int c = memcmpi(other.name_.buffer, name_.buffer, static_cast<size_t>(shorter));
    if (c) return c;
  }
  // With an equal common part the longer name sorts later: "ab" compared with "ABC" gives 1.
  if (other.name_.length == name_.length) return 0;
  return other.name_.length > name_.length ? 1 : -1;
}

AggregateIndex::operator String&() {
  // Filling in the name does not disturb the order, because a key with an index is compared by
  // number.
  if (index_ >= 0 && name_.length == 0) name_ = String(index_);
  return name_;
}

String const& AggregateIndex::serialized() {
  // An empty text means not built yet; a built one has at least the ":" or the brackets.
  if (serialized_.length == 0) {
    if (index_ >= 0) {
      char text[24];
      int n = snprintf(text, sizeof text, "[%d]", index_);
      serialized_.assign(text, n);
    } else {
      serialized_.assign(":", 1);
      serialized_ += name_;
    }
  }
  return serialized_;
}

void AggregateIndex::Renumber(int index) {
  // The argument is the new index itself, not a distance. Both cached texts spell the old number
  // and must go with it.
  index_ = index;
  name_.destroy();
  serialized_.destroy();
}

AggregateElement::AggregateElement(AggregateIndex const& key)
    : key_(key), variable_(new Variable()) {}

AggregateElement::AggregateElement(AggregateIndex const& key, Variable* variable)
    : key_(key), variable_(variable) {
  if (variable_) variable_->IncRefCount();
}

AggregateElement::AggregateElement(AggregateElement const& other)
    : key_(other.key_), variable_(other.variable_ ? new Variable(*other.variable_) : nullptr) {}

AggregateElement::~AggregateElement() {
  if (variable_) variable_->DecRefCount();
}

AggregateIndex& AggregateElement::index() { return key_; }

Variable* AggregateElement::var() { return variable_; }

void AggregateElement::SetVariable(Variable* variable) {
  // Counting first matters when the same variable is set again: releasing its only count first
  // would destroy it.
  if (variable) variable->IncRefCount();
  if (variable_) variable_->DecRefCount();
  variable_ = variable;
}

template <>
AggregateIndex const& SplayTree<AggregateElement, AggregateIndex const&>::Key(
    AggregateElement* element) {
  return element->index();
}

template <>
int SplayTree<AggregateElement, AggregateIndex const&>::Compare(AggregateIndex const& key,
                                                                AggregateElement* element) {
  // Positive when the key sorts after the element: key 7 against element 5 gives 1.
  return element->index().Compare(key);
}

AggregateElementTree::AggregateElementTree(int own)
    : SplayTree<AggregateElement, AggregateIndex const&>(own) {}

AggregateElementTree::AggregateElementTree(AggregateElementTree const& other)
    : SplayTree<AggregateElement, AggregateIndex const&>(other) {}

AggregateElementTree::~AggregateElementTree() {}

void AggregateElementTree::Displace(int from, int delta) {
  if (delta == 0 || !root_) return;
  // The splay brings from, or a neighbour of it, to the root. Everything in the right subtree then
  // lies above from and is an array index.
  Splay(AggregateIndex(from));
  AggregateIndex& key = root_->element->index();
  // The root may be the neighbour below from, which must stay. With keys 1, 2, 5, from 3 and delta
  // 2, only 5 changes, to 7.
  if (key.index() >= from) key.Renumber(key.index() + delta);
  if (!root_->right) return;
  // A splay tree can be as deep as its element count, so large trees use an explicit stack instead
  // of recursion.
  if (count_ >= kRecursionLimit)
    DisplaceStack(delta, root_->right);
  else
    DisplaceRecurse(delta, root_->right);
}

void AggregateElementTree::DisplaceRecurse(int delta, SplayTreeNode<AggregateElement>* node) {
  if (node->left) DisplaceRecurse(delta, node->left);
  AggregateIndex& key = node->element->index();
  key.Renumber(key.index() + delta);
  if (node->right) DisplaceRecurse(delta, node->right);
}

void AggregateElementTree::DisplaceStack(int delta, SplayTreeNode<AggregateElement>* node) {
  Stack<SplayTreeNode<AggregateElement>> pending(0);
  while (node || pending.Entries()) {
    // Descends the left side, then renumbers a node before turning to its right. Keys change while
    // the links stay, so the walk is not disturbed.
    while (node) {
      pending.Push(node);
      node = node->left;
    }
    node = pending.Pop();
    AggregateIndex& key = node->element->index();
    key.Renumber(key.index() + delta);
    node = node->right;
  }
}
