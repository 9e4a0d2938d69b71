#pragma once
// The profile of one process id: its functions, their call graph and the
// call stack while the log is read, and its two reports.
#include <stddef.h>

#include <unordered_map>

#include "core/containers/list.h"
#include "core/containers/rb_tree.h"
#include "core/containers/splay_tree.h"
#include "core/strings/string.h"
#include "reports/logreader/log_file_entry.h"
#include "reports/profile/profile_function.h"
#include "reports/profile/profile_stack_entry.h"

class ProfileApplication;

class ProcessProfile {
 public:
  ProcessProfile(ProfileApplication* application, double id, String const& id_text);
  ProcessProfile(ProcessProfile const&) = delete;
  ProcessProfile& operator=(ProcessProfile const&) = delete;
  virtual ~ProcessProfile();

  // Accounts one call or return entry; 1 to go on, 0 after a reported
  // stack error.
  virtual int ProcessEntry(LogFileEntry* entry);
  // Frees the open calls.
  virtual void DestroyStack();
  // Warns when calls are still open at the end of the log.
  virtual void Finalize();
  // Writes the flat profile / the call graph through the application.
  virtual void OutputFlat();
  virtual void OutputGraph();
  // Fills list with the functions / edges in report order.
  virtual void SortFunctions(RBTree<ProfileFunction, ProfileFunctionKey const*>& table, List<ProfileFunction>& list);
  virtual void SortFunctionGraph(RBTree<ProfileFunctionGraph, ProfileFunction const*>& edges,
                                 List<ProfileFunctionGraph>& list);

  double id() const { return id_; }
  String const& idtext() const { return id_text_; }
  RBTree<ProfileFunction, ProfileFunctionKey const*>& functions() { return functions_; }
  ProfileStackEntry* top() const { return top_; }

 private:
  ProfileApplication* application_;
  double id_;
  String id_text_;
  RBTree<ProfileFunction, ProfileFunctionKey const*> functions_;
  // The same functions by key, hashed without regard to case, so that an
  // entry finds its function without comparing texts down a tree path. Each
  // key keeps its hash, so that keys of other functions are told apart
  // without comparing their texts.
  struct HashedKey {
    HashedKey(ProfileFunctionKey const* key);
    ProfileFunctionKey const* key;
    size_t hash;
  };
  struct KeyHash {
    size_t operator()(HashedKey const& key) const { return key.hash; }
  };
  struct KeyEqual {
    bool operator()(HashedKey const& a, HashedKey const& b) const;
  };
  std::unordered_map<HashedKey, ProfileFunction*, KeyHash, KeyEqual> index_;
  ProfileStackEntry* top_ = nullptr;
};

// Processes by id. Ids that are not numbers order above every number and
// equal one another, so that every id finds one place.
template <>
double SplayTree<ProcessProfile, double>::Key(ProcessProfile* element);
template <>
int SplayTree<ProcessProfile, double>::Compare(double key, ProcessProfile* element);
