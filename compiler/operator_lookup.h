#pragma once

// One row of the expression operator table.
struct _OperatorLookup {
  int id;
  int kind;        // 3 for every operator
  int precedence;  // 0 (lowest) to 8
  int operands;    // 0, 1 or 2
  int type;        // 0 none, 1 numeric, 2 string, 3 logical
  int length;
  char const* name;
};

// The expression operators, looked up without regard to case.
class OperatorLookup {
 public:
  static constexpr int kLongest = 6;
  static constexpr int kRows = 38;
  // The rows in operator id order, then a zero row.
  static const _OperatorLookup operators[kRows + 1];

  // The row of `name` (length -1: up to the NUL), or null.
  _OperatorLookup const* Lookup(char const* name, int length) const;
};
