#pragma once
// One function of one process with its call figures and its call-graph
// edges, and the key that finds it from a log entry.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "core/containers/rb_tree.h"
#include "core/strings/string.h"
#include "reports/logreader/log_file_entry.h"
#include "reports/profile/profile_function_graph.h"
#include "reports/profile/profile_function_key.h"

class ProfileStackEntry;

// The edges of one end of the call graph by the function at the other end.
// A process holds one function object per key, so the object's address
// finds its edge at once; the slots are hashed by address, without a node
// per edge.
class EdgeIndex {
 public:
  // The edge whose other end is other, or null.
  ProfileFunctionGraph* Find(ProfileFunction const* other) const;
  // Adds an edge whose other end has none yet.
  void Add(ProfileFunctionGraph* edge);

 private:
  size_t Slot(ProfileFunction const* other) const;

  std::vector<ProfileFunctionGraph*> slots_;  // a power of two of them, null when free
  size_t used_ = 0;
};

class ProfileFunction : public ProfileFunctionKey, public ProfileFunctionSort {
 public:
  // The function an entry names (see ProfileFunctionLookup).
  explicit ProfileFunction(LogFileEntry* entry);
  ProfileFunction(ProfileFunction const&) = delete;
  ProfileFunction& operator=(ProfileFunction const&) = delete;
  ~ProfileFunction() override;

  // Counts one finished call from caller (null: none).
  void RecordCall(ProfileFunction* caller, uint64_t elapsed, uint64_t child, bool recursive);
  // Counts one finished call made from this function to callee.
  void RecordChildCall(ProfileFunction* callee, uint64_t elapsed, uint64_t child, int recursion);

  char const* key_compiledfile() const override { return compiled_file_.buffer ? compiled_file_.buffer : ""; }
  char const* key_functionname() const override { return name_.buffer ? name_.buffer : ""; }
  uint64_t sort_time() const override { return self_; }
  int sort_calls() const override { return calls_; }
  String const& sort_compiledfile() const override { return compiled_file_; }
  String const& sort_functionname() const override { return name_; }

  // 1 for a script function (it has a compiled file), 0 for a built-in.
  int type() const { return compiled_file_.length > 0 ? 1 : 0; }
  String const& compiledfile() const { return compiled_file_; }
  String const& functionname() const { return name_; }
  int calls() const { return calls_; }
  uint64_t selftime() const { return self_; }
  uint64_t fastest() const { return fastest_; }
  uint64_t slowest() const { return slowest_; }
  uint64_t totaltime() const { return total_; }
  RBTree<ProfileFunctionGraph, ProfileFunction const*>& callers() { return callers_; }
  RBTree<ProfileFunctionGraph, ProfileFunction const*>& callees() { return callees_; }

  // Key_Compare with another function, told from the folded keys.
  int CompareKey(ProfileFunction const* other) const;

  // The innermost open call of this function, kept by the call stack.
  ProfileStackEntry* open = nullptr;

 private:
  static ProfileFunctionGraph* Edge(RBTree<ProfileFunctionGraph, ProfileFunction const*>& edges, EdgeIndex& index,
                                    ProfileFunction* other);

  String compiled_file_;
  String name_;
  // The file and the name in lower case, each ended by a NUL: compared as
  // bytes they order as Key_Compare orders, without folding on every
  // comparison down an edge tree.
  std::string folded_key_;
  int calls_ = 0;
  uint64_t self_ = 0;
  uint64_t fastest_ = 0;
  uint64_t slowest_ = 0;
  uint64_t total_ = 0;  // calls that were not recursive
  RBTree<ProfileFunctionGraph, ProfileFunction const*> callers_;
  RBTree<ProfileFunctionGraph, ProfileFunction const*> callees_;
  EdgeIndex caller_index_;
  EdgeIndex callee_index_;
};

// The key of the function a log entry names: the compiled file for script
// function calls and returns, the name for those and for built-in calls and
// returns; empty otherwise.
class ProfileFunctionLookup : public ProfileFunctionKey {
 public:
  explicit ProfileFunctionLookup(LogFileEntry* entry);
  char const* key_compiledfile() const override { return compiled_file_; }
  char const* key_functionname() const override { return name_; }

 private:
  char const* compiled_file_ = "";
  char const* name_ = "";
};

template <>
ProfileFunctionKey const* RBTree<ProfileFunction, ProfileFunctionKey const*>::Key(ProfileFunction* element);
template <>
int RBTree<ProfileFunction, ProfileFunctionKey const*>::Compare(ProfileFunctionKey const* key,
                                                                 ProfileFunction* element);
template <>
ProfileFunctionSort const* RBTree<ProfileFunction, ProfileFunctionSort const*>::Key(ProfileFunction* element);
template <>
int RBTree<ProfileFunction, ProfileFunctionSort const*>::Compare(ProfileFunctionSort const* key,
                                                                  ProfileFunction* element);
template <>
ProfileFunction const* RBTree<ProfileFunctionGraph, ProfileFunction const*>::Key(ProfileFunctionGraph* element);
template <>
int RBTree<ProfileFunctionGraph, ProfileFunction const*>::Compare(ProfileFunction const* key,
                                                                   ProfileFunctionGraph* element);
template <>
ProfileFunctionSort const* RBTree<ProfileFunctionGraph, ProfileFunctionSort const*>::Key(
    ProfileFunctionGraph* element);
template <>
int RBTree<ProfileFunctionGraph, ProfileFunctionSort const*>::Compare(ProfileFunctionSort const* key,
                                                                       ProfileFunctionGraph* element);
