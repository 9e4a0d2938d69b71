#pragma once
// The identity of a profiled function and the order of the reports.
#include <stdint.h>

#include "core/strings/string.h"

// A function's identity: its compiled file and its name, both compared
// without regard to case. A built-in has no compiled file.
class ProfileFunctionKey {
 public:
  virtual ~ProfileFunctionKey() = default;
  // The texts, NUL-terminated; "" when absent.
  virtual char const* key_compiledfile() const = 0;
  virtual char const* key_functionname() const = 0;
  // Negative, 0 or positive as this key orders before, with or after other.
  virtual int Key_Compare(ProfileFunctionKey const* other) const;
};

// What the reports order by: the larger time first, then the more calls,
// then compiled file and name ascending without regard to case.
class ProfileFunctionSort {
 public:
  virtual ~ProfileFunctionSort() = default;
  virtual uint64_t sort_time() const = 0;
  virtual int sort_calls() const = 0;
  virtual String const& sort_compiledfile() const = 0;
  virtual String const& sort_functionname() const = 0;
  // Negative when this one is reported before other.
  virtual int Sort_Compare(ProfileFunctionSort const* other) const;
};
