/*
 * Both orders ignore case and compare in stages, a later stage counting only when the earlier ones
 * tie.
 */
#include "reports/profile/profile_function_key.h"

#include <strings.h>

namespace {

// strcasecmp must not be given null, so a String without a buffer compares as empty text.
char const* Text(String const& s) { return s.buffer ? s.buffer : ""; }

}  // namespace

int ProfileFunctionKey::Key_Compare(ProfileFunctionKey const* other) const {
  int c = strcasecmp(key_compiledfile(), other->key_compiledfile());
  if (c != 0) return c;
  return strcasecmp(key_functionname(), other->key_functionname());
}

int ProfileFunctionSort::Sort_Compare(ProfileFunctionSort const* other) const {
  uint64_t a = sort_time(), b = other->sort_time();
  // The times are compared, not subtracted, as a 64-bit difference may not fit an int.
  if (a != b) return a > b ? -1 : 1;
  int x = sort_calls(), y = other->sort_calls();
  if (x != y) return x > y ? -1 : 1;
  int c = strcasecmp(Text(sort_compiledfile()), Text(other->sort_compiledfile()));
  if (c != 0) return c;
  return strcasecmp(Text(sort_functionname()), Text(other->sort_functionname()));
}
