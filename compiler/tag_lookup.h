#pragma once

// One row of the tag or attribute vocabulary.
struct _TagLookup {
  int id;
  int kind;      // 2: takes attributes; 0: takes none
  int required;  // attribute counts the collector reserves; -1 for kind 0
  int optional;
  int length;
  char const* name;  // lower case; `length` gives its extent
};

// The language's tag names, looked up without regard to case.
class TagLookup {
 public:
  // Longest tag name; longer names are rejected before hashing.
  static constexpr int kLongest = 18;
  // Number of names (rows before the terminating zero row).
  static constexpr int kRows = 78;
  // The rows in tag id order, then a zero row.
  static const _TagLookup tags[kRows + 1];

  // The row of `name` (length -1: up to the NUL), or null.
  _TagLookup const* Lookup(char const* name, int length) const;
};
