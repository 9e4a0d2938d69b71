/*
 * Finds the table row of an expression operator from its name by way of a perfect hash. The hash
 * is built from the table's own names and lengths at the first lookup and then kept. What it finds
 * is a row index, which is also the operator's id.
 */
#include "compiler/operator_lookup.h"

#include "compiler/perfect_hash.h"

// The length column goes into the hash and must match the name, as 5 does for "bitsr". Ids must
// stay equal to the row index, and the zero row stays last.
const _OperatorLookup OperatorLookup::operators[kRows + 1] = {
    {0, 3, 6, 2, 1, 3, "mod"},
    {1, 3, 4, 2, 1, 5, "bitsr"},
    {2, 3, 6, 2, 2, 3, "fmt"},
    {3, 3, 2, 1, 0, 1, "]"},
    {4, 3, 3, 2, 3, 2, "eq"},
    {5, 3, 4, 2, 1, 1, "+"},
    {6, 3, 4, 2, 1, 1, "-"},
    {7, 3, 5, 2, 1, 1, "/"},
    {8, 3, 3, 2, 3, 2, "ne"},
    {9, 3, 1, 0, 0, 1, ","},
    {10, 3, 8, 1, 1, 2, "--"},
    {11, 3, 3, 2, 3, 2, "ge"},
    {12, 3, 3, 2, 3, 2, "lt"},
    {13, 3, 3, 2, 3, 2, "gt"},
    {14, 3, 4, 2, 2, 1, "$"},
    {15, 3, 6, 2, 1, 3, "pow"},
    {16, 3, 4, 2, 1, 6, "bitxor"},
    {17, 3, 2, 2, 3, 2, "or"},
    {18, 3, 5, 2, 1, 1, "*"},
    {19, 3, 2, 2, 3, 3, "and"},
    {20, 3, 4, 1, 1, 5, "bitoc"},
    {21, 3, 3, 2, 2, 2, "in"},
    {22, 3, 8, 1, 0, 1, "["},
    {23, 3, 6, 2, 2, 6, "substr"},
    {24, 3, 6, 2, 2, 5, "crypt"},
    {25, 3, 3, 2, 2, 4, "ecin"},
    {26, 3, 4, 2, 1, 5, "bitsl"},
    {27, 3, 3, 2, 3, 2, "le"},
    {28, 3, 6, 2, 1, 5, "round"},
    {29, 3, 8, 1, 1, 2, "++"},
    {30, 3, 7, 1, 3, 3, "not"},
    {31, 3, 7, 1, 3, 6, "isnull"},
    {32, 3, 3, 2, 2, 3, "cin"},
    {33, 3, 4, 2, 1, 6, "bitand"},
    {34, 3, 3, 2, 2, 3, "ein"},
    {35, 3, 0, 0, 0, 4, "call"},
    {36, 3, 4, 2, 1, 5, "bitor"},
    {37, 3, 8, 1, 0, 1, ":"},
    {0, 0, 0, 0, 0, 0, nullptr},
};

namespace {

struct OperatorNames {
  char const* names[OperatorLookup::kRows];
  int lengths[OperatorLookup::kRows];
  OperatorNames() {
    for (int i = 0; i < OperatorLookup::kRows; i++) {
      names[i] = OperatorLookup::operators[i].name;
      lengths[i] = OperatorLookup::operators[i].length;
    }
  }
};

PerfectHash const& Operator_Hash() {
  // names comes first because table is built from it; both are built once, on the first call.
  static OperatorNames const names;
  static PerfectHash const table(names.names, names.lengths, OperatorLookup::kRows, 6, 5);
  return table;
}

}  // namespace

_OperatorLookup const* OperatorLookup::Lookup(char const* name, int length) const {
  // A negative row means that no operator has this name.
  int row = Operator_Hash().Find(name, length, kLongest);
  return row < 0 ? nullptr : &operators[row];
}
