// The element operations of Variable: structures of named members and arrays
// of numbered elements held in an AggregateElementTree.
#include <limits.h>

#include <vector>

#include "program/aggregate_element_tree.h"
#include "program/variable.h"

namespace {

// The highest index a source range [first, end) holds, or first - 1 when it holds none.
long long LastInRange(AggregateElementTree* tree, int first, long long end) {
  // end is exclusive, so the nearest index below it is the candidate; an end past INT_MAX fits no
  // AggregateIndex, and the last element of the tree then lies below it. With elements 1, 3 and 7,
  // first 2 and end 5 give 3; with just 1 and 7 they give 1, which is first - 1.
  AggregateElement* e = end > INT_MAX ? tree->Last() : tree->Previous(AggregateIndex(static_cast<int>(end)));
  return e && e->index().index() >= first ? e->index().index() : first - 1LL;
}

}  // namespace

// Renumbering and appending never carry an index past INT_MAX: an operation
// that would is refused and leaves the variable as it was.

Variable* Variable::Element(AggregateIndex const& key, int create) {
  int kind = key.is_array() ? AGGREGATE_ARRAY : AGGREGATE_STRUCTURE;
  if (aggregate_ == kind && elements_) {
    if (AggregateElement* e = elements_->Find(key)) return e->var();
    if (!create) return nullptr;
  } else {
    // A plain lookup in a value of another kind ends here, ahead of the conversion that would drop
    // its contents.
    if (!create) return nullptr;
    Convert_Aggregate(static_cast<AggregateType>(kind));
  }
  AggregateElement* e = new AggregateElement(key);
  elements_->Insert(e);
  return e->var();
}

void Variable::SetElement(AggregateIndex const& key, Variable* variable) {
  int kind = key.is_array() ? AGGREGATE_ARRAY : AGGREGATE_STRUCTURE;
  if (aggregate_ == kind && elements_) {
    if (AggregateElement* e = elements_->Find(key)) {
      // The element keeps its key and its place in the tree; just its variable changes.
      e->SetVariable(variable);
      return;
    }
  } else {
    Convert_Aggregate(static_cast<AggregateType>(kind));
  }
  elements_->Insert(new AggregateElement(key, variable));
}

void Variable::InsertElement(int n, Variable* variable) {
  if (aggregate_ == AGGREGATE_ARRAY && elements_) {
    int max = Max();
    if (n < 1) {
      if (max == INT_MAX) return;
      n = max + 1;
    } else {
      if (max == INT_MAX && n <= max) return;
      // Opens a gap at n before the insert: with elements at 1, 2, 3 and n = 2, those at 2 and 3
      // move to 3 and 4. An n above the highest index moves nothing and leaves a hole below the
      // new element.
      elements_->Displace(n, 1);
    }
  } else {
    Convert_Aggregate(AGGREGATE_ARRAY);
    if (n < 1) n = 1;
  }
  elements_->Insert(new AggregateElement(AggregateIndex(n), variable));
}

void Variable::DeleteElement(AggregateIndex const& key, bool renumber) {
  int kind = key.is_array() ? AGGREGATE_ARRAY : AGGREGATE_STRUCTURE;
  if (aggregate_ != kind || !elements_) return;
  AggregateElement* e = elements_->Remove(key);
  if (!e) return;
  // Read while the element still exists, because the shift after the delete needs it.
  int index = e->index().index();
  delete e;
  if (kind == AGGREGATE_ARRAY && renumber && index < INT_MAX) elements_->Displace(index + 1, -1);
}

void Variable::DeleteElements(int first, int count, bool renumber) {
  if (first < 1) return;
  Convert_Aggregate(AGGREGATE_ARRAY);
  if (count == -1) {
    // Works from the top down and asks for the last element afresh each time, since the previous
    // one is deleted. Nothing is left above the range, so renumber makes no difference here.
    for (AggregateElement* e = elements_->Last(); e && e->index().index() >= first;
         e = elements_->Last()) {
      delete elements_->Remove(e->index());
    }
    return;
  }
  if (count <= 0) return;
  long end = static_cast<long>(first) + count;
  for (AggregateElement* e = elements_->Next(AggregateIndex(first - 1));
       e && e->index().index() < end; e = elements_->Next(AggregateIndex(first - 1))) {
    delete elements_->Remove(e->index());
  }
  // The shift is by count, not by the number of elements removed, so holes in the range close too.
  // For 1 to 5 with first 2 and count 2, end is 4, and 4 and 5 become 2 and 3.
  if (renumber && end <= 0x7FFFFFFF) elements_->Displace(static_cast<int>(end), -count);
}

void Variable::MergeElements(Variable* source, int first, int count, int at, bool copy) {
  Convert_Aggregate(AGGREGATE_ARRAY);
  Variable* src = source->RealIdentity();
  // A first below 1 means the source's lowest index, but no lower than 1, so an element at index 0
  // stays out of the range.
  if (first < 1) {
    first = src->Min();
    if (first < 1) first = 1;
  }
  if (count < 0) {
    int m = src->Max();
    count = m > 0 ? m - first + 1 : m;
    if (count < 0) count = 0;
  }
  long long max = Max();
  if (at < 1) {
    if (max == INT_MAX) return;
    at = static_cast<int>(max + 1);
  }
  bool array = src->aggregate_ == AGGREGATE_ARRAY && src->elements_;
  long long end = static_cast<long long>(first) + count;
  // Elements at or above at move up by count, so the highest would land on max + count. When max
  // is below at nothing moves, and even a huge count passes this test.
  if (max >= at && max + count > INT_MAX) return;
  // Tests where the last existing source element would land, not the end of the range: elements 1
  // and 2 with count INT_MAX, merged at 2, reach just 2 - 1 + 2 = 3.
  if (array && LastInRange(src->elements_, first, end) - first + at > INT_MAX) return;
  // The source range as it stands before the gap opens: merging an array
  // into itself then inserts the original range intact wherever it lies.
  std::vector<std::pair<int, Variable*>> range;
  if (array) {
    for (AggregateElement* e = src->elements_->Next(AggregateIndex(first - 1));
         e && e->index().index() < end; e = src->elements_->Next(AggregateIndex(e->index().index()))) {
      // Holds the variable until it has been placed; the matching DecRefCount ends the loop below.
      e->var()->IncRefCount();
      range.emplace_back(e->index().index(), e->var());
    }
  }
  elements_->Displace(at, count);
  for (auto& [index, variable] : range) {
    Variable* v = copy ? new Variable(*variable) : variable;
    // Keeps the distances within the source range, so its holes reappear in the gap.
    SetElement(AggregateIndex(index - first + at), v);
    // The element took its own count, so the one the copy was created with is given up.
    if (copy) v->DecRefCount();
    variable->DecRefCount();
  }
}

void Variable::CopyElements(Variable* source, int first, int count, int at, bool copy) {
  Convert_Aggregate(AGGREGATE_ARRAY);
  Variable* src = source->RealIdentity();
  if (src->aggregate_ != AGGREGATE_ARRAY || !src->elements_) return;
  if (first < 1) {
    first = src->Min();
    if (first < 1) return;
  }
  if (count < 0) {
    int m = src->Max();
    if (m < 1) return;
    count = m - first + 1;
  }
  if (at < 1) {
    int max = Max();
    if (max == INT_MAX) return;
    at = max + 1;
  }
  // Sharing a range onto its own place changes nothing. With copy set the work is still done,
  // because the elements then get fresh variables.
  if (src == this && at == first && !copy) return;
  long long end = static_cast<long long>(first) + count;
  if (LastInRange(src->elements_, first, end) - first + at > INT_MAX) return;
  // Runs for existing source elements only, so where the source has a hole the destination keeps
  // what it had.
  auto put = [&](int index, Variable* variable) {
    Variable* v = copy ? new Variable(*variable) : variable;
    SetElement(AggregateIndex(static_cast<int>(static_cast<long long>(index) - first + at)), v);
    if (copy) v->DecRefCount();
  };
  // Within one array, walk away from the destination so that no element is
  // read after it has been overwritten.
  if (at < first) {
    for (AggregateElement* e = src->elements_->Next(AggregateIndex(first - 1));
         e && e->index().index() < end;) {
      // The walk goes on by number. Going up, writes land below index, and going down at or above
      // it, so the next lookup does not meet an element just written.
      int index = e->index().index();
      put(index, e->var());
      e = src->elements_->Next(AggregateIndex(index));
    }
  } else {
    AggregateElement* e = end > INT_MAX ? src->elements_->Last()
                                        : src->elements_->Previous(AggregateIndex(static_cast<int>(end)));
    while (e && e->index().index() >= first) {
      int index = e->index().index();
      put(index, e->var());
      e = index > 0 ? src->elements_->Previous(AggregateIndex(index)) : nullptr;
    }
  }
}

int Variable::CollapseElements() {
  if (aggregate_ != AGGREGATE_ARRAY || !elements_) return 0;
  // Numbers ascend with the key order, so renumbering keeps the tree sorted.
  int n = 0;
  elements_->WalkInOrder([&n](AggregateElement* e) { e->index().Renumber(++n); });
  return n;
}

// 0 is also the answer for an array whose single element sits at index 0; ElementsUsed tells that
// from an empty one.
int Variable::Max() {
  if (aggregate_ != AGGREGATE_ARRAY || !elements_) return 0;
  AggregateElement* e = elements_->Last();
  return e ? e->index().index() : 0;
}

int Variable::Min() {
  if (aggregate_ != AGGREGATE_ARRAY || !elements_) return 0;
  AggregateElement* e = elements_->First();
  return e ? e->index().index() : 0;
}

int Variable::Next(int n) {
  if (!elements_) return 0;
  // -1 marks a structure, whose members have no numbers, apart from the 0 that means no further
  // element.
  if (aggregate_ != AGGREGATE_ARRAY) return -1;
  AggregateElement* e = elements_->Next(AggregateIndex(n));
  return e ? e->index().index() : 0;
}

int Variable::Previous(int n) {
  if (!elements_) return 0;
  if (aggregate_ != AGGREGATE_ARRAY) return -1;
  AggregateElement* e = elements_->Previous(AggregateIndex(n));
  return e ? e->index().index() : 0;
}

int Variable::ElementsUsed() { return elements_ ? elements_->Entries() : 0; }

void Variable::Convert_Aggregate(AggregateType type) {
  // Asking for the kind the value already has keeps its contents, which lets the array operations
  // call this unconditionally.
  if (aggregate_ == type && (elements_ || type == AGGREGATE_SCALAR)) return;
  DeleteElementTree();
  if (type != AGGREGATE_SCALAR) elements_ = new AggregateElementTree(1);
  aggregate_ = type;
  // The cached scalar forms belong to the dropped value and must not be served for the new one.
  flags_ &= ~VARIABLE_VALID_MASK;
  primary_ = VARIABLE_PRIMARY_NONE;
}

void Variable::Serialize(String& out) {
  if (elements_) {
    // Nested aggregates recurse into the same out, so their leaves join one flat list.
    elements_->WalkInOrder([&out](AggregateElement* e) {
      if (e->var()) e->var()->Serialize(out);
    });
    return;
  }
  // The elements' texts join piece by piece: the buffer grows geometrically.
  if (out.length > 0) {
    string_grow(out, 2);
    out.cat(',');
  }
  String const& text = value();
  if (text.buffer) {
    string_grow(out, text.length);
    out.cat(text.buffer, text.length);
  }
}
