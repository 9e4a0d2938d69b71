#pragma once
// One open call on a process's call stack.
#include <stdint.h>
#include <sys/time.h>

class ProfileFunction;

class ProfileStackEntry {
 public:
  // Pushes a call of function above parent. When the function is already
  // open further down, this call is recursive, and the entry directly above
  // that open call counts one more recursion.
  ProfileStackEntry(ProfileStackEntry* parent, ProfileFunction* function, timeval const& start);
  ProfileStackEntry(ProfileStackEntry const&) = delete;
  ProfileStackEntry& operator=(ProfileStackEntry const&) = delete;
  ~ProfileStackEntry();

  // Adds a finished call made from this one to its function's callee edge.
  void RecordChildCall(ProfileFunction* callee, uint64_t elapsed, uint64_t child, int recursion);
  // How a call's figures stand when the clock was set back during it.
  enum Clock {
    kInOrder,
    kBeforeCall,     // the return is stamped before the call: no time at all
    kCalleesLonger,  // its callees took longer than the call: no time of its own
  };
  // Ends the call at end: records it with the caller and the function,
  // frees this entry and returns the parent; *clock tells how its time stood.
  ProfileStackEntry* Return(timeval const& end, Clock* clock = nullptr);

  ProfileStackEntry* parent() const { return parent_; }
  ProfileFunction* function() const { return function_; }
  uint64_t childtime() const { return child_time_; }
  bool recursive() const { return recursive_; }
  int recursion() const { return recursion_; }

 private:
  ProfileStackEntry* parent_;
  ProfileFunction* function_;
  timeval start_;
  uint64_t child_time_ = 0;
  bool recursive_ = false;
  int recursion_ = 0;
  // The call made from this one that is still open, so that the entry above
  // an open call is found without walking the stack.
  ProfileStackEntry* child_ = nullptr;
  // The function's next open call further down, null when none.
  ProfileStackEntry* outer_same_;
};
