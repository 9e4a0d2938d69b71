#pragma once
// One edge of the call graph, seen from one of its ends: the calls between
// that function and the function at the other end.
#include <stdint.h>

#include "reports/profile/profile_function_key.h"

class ProfileFunction;

class ProfileFunctionGraph : public ProfileFunctionSort {
 public:
  explicit ProfileFunctionGraph(ProfileFunction* other) : other_(other) {}

  // Counts one call of elapsed microseconds of which child went to callees,
  // adding recursion to the recursion count.
  void RecordCall(uint64_t elapsed, uint64_t child, int recursion);

  // Ordered by total time, calls, and the other end's file and name.
  uint64_t sort_time() const override { return total_; }
  int sort_calls() const override { return calls_; }
  String const& sort_compiledfile() const override;
  String const& sort_functionname() const override;

  ProfileFunction* other() const { return other_; }
  int calls() const { return calls_; }
  int recursion() const { return recursion_; }
  uint64_t selftime() const { return self_; }
  uint64_t fastest() const { return fastest_; }
  uint64_t slowest() const { return slowest_; }
  uint64_t totaltime() const { return total_; }

 private:
  ProfileFunction* other_;  // not owned
  int calls_ = 0;
  int recursion_ = 0;
  uint64_t self_ = 0;
  uint64_t fastest_ = 0;
  uint64_t slowest_ = 0;
  uint64_t total_ = 0;  // recursive calls included
};
