/*
 * Keeps the figures of functions and of the call edges between them, and defines how the trees
 * order both. A finished call reaches the called function through RecordCall, which also updates
 * the edge to its caller, and reaches the caller through RecordChildCall. Edges are kept both in a
 * tree, for order, and in a hash index by function address, for quick lookup on repeated calls.
 * The specialisations at the end give the trees their keys and comparisons.
 */
#include "reports/profile/profile_function.h"

#include <ctype.h>
#include <string.h>

#include <algorithm>

#include "core/app/oxel_application.h"

namespace {

// The first call sets both bounds.
void Bounds(int calls, uint64_t self, uint64_t* fastest, uint64_t* slowest) {
  // Expects calls to include the current one already. Without this case the lowest time could
  // never rise above its starting value.
  if (calls == 1) {
    *fastest = *slowest = self;
    return;
  }
  if (self < *fastest) *fastest = self;
  if (self > *slowest) *slowest = self;
}

// The columns of an entry that make its function's key; empty ones for an
// entry that names no function.
void KeyOf(LogFileEntry* entry, LogColumn* compiled_file, LogColumn* name) {
  // Built-ins get an empty file, so calls to one built-in from several files meet in a single
  // function.
  unsigned int type = entry->type();
  bool script = type == LOG_FUNCTION_CALL || type == LOG_FUNCTION_RETURN;
  bool builtin = type == LOG_EXTERNAL_FUNCTION_CALL || type == LOG_EXTERNAL_FUNCTION_RETURN;
  *compiled_file = script ? entry->compiledfile() : LogColumn();
  *name = script || builtin ? entry->detail() : LogColumn();
}

}  // namespace

// The time a call spent in itself; none when its callees took longer (the
// clock was set back inside it).
static uint64_t SelfTime(uint64_t elapsed, uint64_t child) { return elapsed > child ? elapsed - child : 0; }

void ProfileFunctionGraph::RecordCall(uint64_t elapsed, uint64_t child, int recursion) {
  calls_++;
  uint64_t self = SelfTime(elapsed, child);
  Bounds(calls_, self, &fastest_, &slowest_);
  recursion_ += recursion;
  self_ += self;
  // Unlike a function's total, an edge's total takes recursive calls too; they are told apart only
  // by the recursion count.
  total_ += elapsed;
}

String const& ProfileFunctionGraph::sort_compiledfile() const { return other_->compiledfile(); }
String const& ProfileFunctionGraph::sort_functionname() const { return other_->functionname(); }

ProfileFunction::ProfileFunction(LogFileEntry* entry) : callers_(1), callees_(1) {
  LogColumn compiled_file, name;
  KeyOf(entry, &compiled_file, &name);
  compiled_file_.assign(compiled_file.text, compiled_file.length);
  name_.assign(name.text, name.length);
  // Up to the NUL, as the keys compare.
  for (char const* text : {key_compiledfile(), key_functionname()}) {
    // tolower is defined only for unsigned char values and EOF, so a plain char above 127,
    // negative where char is signed, must be converted first.
    for (char const* p = text; *p; p++) folded_key_ += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    // The NUL sorts below every other byte, so a file that is a prefix of another comes first
    // whatever the function names are.
    folded_key_ += '\0';
  }
}

int ProfileFunction::CompareKey(ProfileFunction const* other) const {
  if (other == this) return 0;
  // Comparing the shorter length is enough. Each key holds exactly two NULs, the second at its
  // end, so none is a proper prefix of another: "a\0f\0" and "a\0fa\0" already differ at the
  // fourth byte.
  return memcmp(folded_key_.data(), other->folded_key_.data(), std::min(folded_key_.size(), other->folded_key_.size()));
}

ProfileFunction::~ProfileFunction() {}

ProfileFunctionGraph* ProfileFunction::Edge(RBTree<ProfileFunctionGraph, ProfileFunction const*>& edges,
                                            EdgeIndex& index, ProfileFunction* other) {
  // Matches by address, which works as long as each key has a single ProfileFunction. A new edge
  // must go into both the tree and the index.
  ProfileFunctionGraph* edge = index.Find(other);
  if (!edge) {
    edge = new ProfileFunctionGraph(other);
    edges.Insert(edge);
    index.Add(edge);
  }
  return edge;
}

size_t EdgeIndex::Slot(ProfileFunction const* other) const {
  // Aligned addresses end in zero bits, and so do their products, so the slot is taken from the
  // upper half. The mask needs a table size that is a power of two, which starting at 4 and
  // doubling ensures, and a table that is not empty.
  uint64_t h = reinterpret_cast<uintptr_t>(other) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
}

ProfileFunctionGraph* EdgeIndex::Find(ProfileFunction const* other) const {
  if (slots_.empty()) return nullptr;
  // Steps on from the home slot and wraps at the end. A free slot means the edge is absent, and
  // null is returned.
  for (size_t i = Slot(other);; i = (i + 1) & (slots_.size() - 1)) {
    ProfileFunctionGraph* edge = slots_[i];
    if (!edge || edge->other() == other) return edge;
  }
}

void EdgeIndex::Add(ProfileFunctionGraph* edge) {
  // At most half full, so that every probe ends soon at a free slot.
  if ((used_ + 1) * 2 > slots_.size()) {
    // Slots depend on the table size, so every edge is placed anew. Four slots take two edges; the
    // third finds 3 * 2 > 4 and grows the table to 8. The nested Add calls cannot grow it again,
    // and they rebuild used_ from 0.
    std::vector<ProfileFunctionGraph*> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 4 : old.size() * 2, nullptr);
    used_ = 0;
    for (ProfileFunctionGraph* e : old) {
      if (e) Add(e);
    }
  }
  // Does not look for an existing edge to the same function; Edge calls Find first.
  size_t i = Slot(edge->other());
  while (slots_[i]) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = edge;
  used_++;
}

void ProfileFunction::RecordCall(ProfileFunction* caller, uint64_t elapsed, uint64_t child, bool recursive) {
  uint64_t self = SelfTime(elapsed, child);
  calls_++;
  Bounds(calls_, self, &fastest_, &slowest_);
  self_ += self;
  // The outer call's time already contains the recursive one: with 1000000 outside and 200000
  // inside, adding both would give 1200000.
  if (!recursive) total_ += elapsed;
  if (caller) Edge(callers_, caller_index_, caller)->RecordCall(elapsed, child, recursive ? 1 : 0);
}

void ProfileFunction::RecordChildCall(ProfileFunction* callee, uint64_t elapsed, uint64_t child, int recursion) {
  Edge(callees_, callee_index_, callee)->RecordCall(elapsed, child, recursion);
}

ProfileFunctionLookup::ProfileFunctionLookup(LogFileEntry* entry) {
  LogColumn compiled_file, name;
  KeyOf(entry, &compiled_file, &name);
  // Only the start of each text is passed on, without its length, so the key ends at the NUL.
  compiled_file_ = compiled_file.text;
  name_ = name.text;
}

template <>
ProfileFunctionKey const* RBTree<ProfileFunction, ProfileFunctionKey const*>::Key(ProfileFunction* element) {
  return element;
}
template <>
int RBTree<ProfileFunction, ProfileFunctionKey const*>::Compare(ProfileFunctionKey const* key,
                                                                 ProfileFunction* element) {
  // The key does the comparing, so anything derived from ProfileFunctionKey can search the tree,
  // not only a ProfileFunction.
  return key->Key_Compare(element);
}
template <>
ProfileFunctionSort const* RBTree<ProfileFunction, ProfileFunctionSort const*>::Key(ProfileFunction* element) {
  return element;
}
template <>
int RBTree<ProfileFunction, ProfileFunctionSort const*>::Compare(ProfileFunctionSort const* key,
                                                                  ProfileFunction* element) {
  return key->Sort_Compare(element);
}
template <>
ProfileFunction const* RBTree<ProfileFunctionGraph, ProfileFunction const*>::Key(ProfileFunctionGraph* element) {
  return element->other();
}
template <>
int RBTree<ProfileFunctionGraph, ProfileFunction const*>::Compare(ProfileFunction const* key,
                                                                   ProfileFunctionGraph* element) {
  // Uses the folded keys prepared in the constructor, so no letter is folded during a search. The
  // order must stay the same as Key_Compare's.
  return key->CompareKey(element->other());
}
template <>
ProfileFunctionSort const* RBTree<ProfileFunctionGraph, ProfileFunctionSort const*>::Key(
    ProfileFunctionGraph* element) {
  return element;
}
template <>
int RBTree<ProfileFunctionGraph, ProfileFunctionSort const*>::Compare(ProfileFunctionSort const* key,
                                                                       ProfileFunctionGraph* element) {
  // An edge takes its sort names from the function at its other end, so edges are ordered by that
  // function's file and name.
  return key->Sort_Compare(element);
}
