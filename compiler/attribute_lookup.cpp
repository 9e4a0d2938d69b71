/*
 * Finds the table row of a tag attribute by its name. The table is the single source: on the first
 * lookup its names and lengths are copied into two plain arrays, and a perfect hash is built over
 * them. The hash answers with a row number, which indexes the table directly, so the arrays and
 * the table must keep the same order.
 */
#include "compiler/attribute_lookup.h"

#include "compiler/perfect_hash.h"

// The first number of a row is the attribute type and the fifth is the length of the name, which
// has to match the text because the hash is built from it. Types have gaps (29 is followed by 31,
// 57 by 68), so a type is not a row number. A new row also needs kRows raised.
const _TagLookup AttributeLookup::attributes[kRows + 1] = {
    {0, 0, -1, -1, 10, "expression"},
    {0, 0, -1, -1, 4, "expr"},
    {1, 0, -1, -1, 4, "name"},
    {2, 0, -1, -1, 5, "value"},
    {3, 0, -1, -1, 10, "parameters"},
    {4, 0, -1, -1, 4, "file"},
    {5, 0, -1, -1, 9, "delimiter"},
    {6, 0, -1, -1, 6, "fields"},
    {7, 0, -1, -1, 6, "action"},
    {8, 0, -1, -1, 2, "cc"},
    {9, 0, -1, -1, 9, "directory"},
    {10, 0, -1, -1, 5, "files"},
    {11, 0, -1, -1, 6, "filter"},
    {12, 0, -1, -1, 4, "from"},
    {13, 0, -1, -1, 2, "id"},
    {14, 0, -1, -1, 8, "language"},
    {15, 0, -1, -1, 5, "login"},
    {16, 0, -1, -1, 8, "mailhost"},
    {17, 0, -1, -1, 10, "metamethod"},
    {17, 0, -1, -1, 6, "method"},
    {18, 0, -1, -1, 5, "order"},
    {19, 0, -1, -1, 8, "password"},
    {20, 0, -1, -1, 7, "subject"},
    {21, 0, -1, -1, 6, "member"},
    {21, 0, -1, -1, 2, "to"},
    {22, 0, -1, -1, 5, "index"},
    {22, 0, -1, -1, 4, "user"},
    {22, 0, -1, -1, 8, "username"},
    {23, 0, -1, -1, 8, "database"},
    {24, 0, -1, -1, 4, "type"},
    {25, 0, -1, -1, 4, "view"},
    {26, 0, -1, -1, 4, "rows"},
    {27, 0, -1, -1, 3, "row"},
    {28, 0, -1, -1, 19, "standardoutputlevel"},
    {29, 0, -1, -1, 16, "erroroutputlevel"},
    {31, 0, -1, -1, 19, "errormessage_prefix"},
    {31, 0, -1, -1, 12, "errormessage"},
    {32, 0, -1, -1, 19, "errormessage_suffix"},
    {33, 0, -1, -1, 7, "indexes"},
    {34, 0, -1, -1, 9, "interpret"},
    {35, 0, -1, -1, 8, "variable"},
    {36, 0, -1, -1, 5, "exact"},
    {37, 0, -1, -1, 9, "indexfile"},
    {38, 0, -1, -1, 5, "flags"},
    {39, 0, -1, -1, 5, "query"},
    {40, 0, -1, -1, 11, "filter_type"},
    {41, 0, -1, -1, 15, "expression_type"},
    {41, 0, -1, -1, 9, "expr_type"},
    {42, 0, -1, -1, 12, "content-type"},
    {43, 0, -1, -1, 8, "certfile"},
    {44, 0, -1, -1, 8, "certtype"},
    {45, 0, -1, -1, 7, "headers"},
    {46, 0, -1, -1, 4, "copy"},
    {47, 0, -1, -1, 7, "command"},
    {48, 0, -1, -1, 9, "parameter"},
    {49, 0, -1, -1, 7, "timeout"},
    {50, 0, -1, -1, 5, "ident"},
    {51, 0, -1, -1, 8, "iterator"},
    {52, 0, -1, -1, 5, "array"},
    {53, 0, -1, -1, 5, "first"},
    {54, 0, -1, -1, 4, "next"},
    {55, 0, -1, -1, 4, "last"},
    {56, 0, -1, -1, 5, "count"},
    {57, 0, -1, -1, 8, "certpass"},
    {68, 0, -1, -1, 15, "disable-logging"},
    {69, 0, -1, -1, 4, "port"},
    {70, 0, -1, -1, 9, "certvalue"},
    {71, 0, -1, -1, 13, "pin-algorithm"},
    {72, 0, -1, -1, 10, "pin-digest"},
    {73, 0, -1, -1, 6, "access"},
    {74, 0, -1, -1, 9, "isolation"},
    {0, 0, 0, 0, 0, nullptr},
};

namespace {

// Index i of both arrays is row i of the table, which is what lets a hash result be used as a
// table index.
struct AttributeNames {
  char const* names[AttributeLookup::kRows];
  int lengths[AttributeLookup::kRows];
  AttributeNames() {
    for (int i = 0; i < AttributeLookup::kRows; i++) {
      names[i] = AttributeLookup::attributes[i].name;
      lengths[i] = AttributeLookup::attributes[i].length;
    }
  }
};

PerfectHash const& Attribute_Hash() {
  // Both statics are built once, on the first call, and in this order, since the table is
  // constructed from the arrays.
  static AttributeNames const names;
  static PerfectHash const table(names.names, names.lengths, AttributeLookup::kRows, 7, 6);
  return table;
}

}  // namespace

_TagLookup const* AttributeLookup::Lookup(char const* name, int length) const {
  // kLongest is the length of "standardoutputlevel"; a longer attribute name needs it raised.
  // "expr" finds row 1, whose type 0 is also that of "expression".
  int row = Attribute_Hash().Find(name, length, kLongest);
  return row < 0 ? nullptr : &attributes[row];
}
