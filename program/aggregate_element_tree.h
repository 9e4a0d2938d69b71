#pragma once
// The elements of an aggregate value: keys (a member name or an array
// index), elements holding a counted variable, and the splay tree that keeps
// them in key order and renumbers array ranges in place.
#include "core/containers/splay_tree.h"
#include "core/strings/string.h"

class Variable;

class AggregateIndex {
 public:
  // An empty member name.
  AggregateIndex();
  // Name and index; the serialized cache starts empty.
  AggregateIndex(AggregateIndex const& other);
  AggregateIndex& operator=(AggregateIndex const&) = delete;
  // A member.
  explicit AggregateIndex(String& name);
  AggregateIndex(const char* name, int length);
  // An array index; a negative one becomes 0.
  explicit AggregateIndex(int index);

  // The sign of other minus this: indexes numerically; member names ignoring
  // case over the shorter length, then the shorter first.
  int Compare(AggregateIndex const& other) const;
  // The name; for an array index its "%d" text, made on first use.
  operator String&();
  // ":name" for a member, "[n]" for an array index; cached.
  String const& serialized();

  // -1 for a member.
  int index() const { return index_; }
  bool is_array() const { return index_ >= 0; }
  String const& name() const { return name_; }
  // Moves an array index by delta, dropping both cached texts.
  void Renumber(int index);

 private:
  String name_;
  int index_;
  String serialized_;
};

class AggregateElement {
 public:
  // With a new empty variable.
  explicit AggregateElement(AggregateIndex const& key);
  // Takes a count on variable.
  AggregateElement(AggregateIndex const& key, Variable* variable);
  // A copy of the key and a new variable copied from the element's.
  AggregateElement(AggregateElement const& other);
  AggregateElement& operator=(AggregateElement const&) = delete;
  // Releases the variable.
  virtual ~AggregateElement();
  virtual AggregateIndex& index();
  virtual Variable* var();
  // Takes a count on the new variable, then releases the old one.
  virtual void SetVariable(Variable* variable);

 private:
  AggregateIndex key_;
  Variable* variable_;
};

template <>
AggregateIndex const& SplayTree<AggregateElement, AggregateIndex const&>::Key(
    AggregateElement* element);
template <>
int SplayTree<AggregateElement, AggregateIndex const&>::Compare(AggregateIndex const& key,
                                                                AggregateElement* element);

class AggregateElementTree : public SplayTree<AggregateElement, AggregateIndex const&> {
 public:
  explicit AggregateElementTree(int own);
  // Deep when the source owns its elements.
  AggregateElementTree(AggregateElementTree const& other);
  ~AggregateElementTree() override;

  // Moves every array index from `from` on by delta; key order is kept since
  // callers take the keys in the way out first when delta is negative.
  virtual void Displace(int from, int delta);
  virtual void DisplaceRecurse(int delta, SplayTreeNode<AggregateElement>* node);
  virtual void DisplaceStack(int delta, SplayTreeNode<AggregateElement>* node);
};
