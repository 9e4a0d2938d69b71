#include "reports/profile/profile_stack_entry.h"

#include "reports/profile/profile_function.h"

ProfileStackEntry::ProfileStackEntry(ProfileStackEntry* parent, ProfileFunction* function, timeval const& start)
    : parent_(parent), function_(function), start_(start), outer_same_(function->open) {
  if (parent_) parent_->child_ = this;
  // The function's innermost open call is its nearest ancestor on the stack:
  // found at once, however deep the stack.
  if (ProfileStackEntry* ancestor = outer_same_) {
    ProfileStackEntry* above = ancestor == parent_ ? this : ancestor->child_;
    above->recursion_++;
    recursive_ = true;
  }
  function->open = this;
}

ProfileStackEntry::~ProfileStackEntry() {
  if (function_->open == this) function_->open = outer_same_;
  if (parent_ && parent_->child_ == this) parent_->child_ = nullptr;
}

void ProfileStackEntry::RecordChildCall(ProfileFunction* callee, uint64_t elapsed, uint64_t child, int recursion) {
  function_->RecordChildCall(callee, elapsed, child, recursion);
}

ProfileStackEntry* ProfileStackEntry::Return(timeval const& end, Clock* clock) {
  // The difference itself tells whether the clock went back: a fraction
  // finer than microseconds, or any other odd stamp, must not wrap it.
  __int128 difference = (static_cast<__int128>(end.tv_sec) - start_.tv_sec) * 1000000 +
                        (static_cast<__int128>(end.tv_usec) - start_.tv_usec);
  uint64_t elapsed = difference < 0 ? 0 : difference > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(difference);
  if (clock) *clock = difference < 0 ? kBeforeCall : elapsed < child_time_ ? kCalleesLonger : kInOrder;
  ProfileFunction* caller = nullptr;
  if (parent_) {
    parent_->child_time_ += elapsed;
    parent_->RecordChildCall(function_, elapsed, child_time_, recursion_);
    caller = parent_->function_;
  }
  function_->RecordCall(caller, elapsed, child_time_, recursive_);
  ProfileStackEntry* parent = parent_;
  delete this;
  return parent;
}
