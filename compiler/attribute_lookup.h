#pragma once

#include "compiler/tag_lookup.h"

// The attribute names of the language tags, looked up without regard to case.
class AttributeLookup {
 public:
  static constexpr int kLongest = 19;
  static constexpr int kRows = 71;
  // The rows in attribute type order (synonyms share a type), then a zero row.
  static const _TagLookup attributes[kRows + 1];

  // The row of `name` (length -1: up to the NUL), or null.
  _TagLookup const* Lookup(char const* name, int length) const;
};
