/*
 * Stores the tag vocabulary and finds a tag's row from its spelling. TagLookup::Lookup asks a hash
 * table, built on the first call from the names and lengths in the rows, for a row number and uses
 * that number as an index into tags. The hash and the array must therefore agree on row order,
 * which holds because TagNames copies the rows in sequence.
 */
#include "compiler/tag_lookup.h"

#include "compiler/perfect_hash.h"

// A row's index is not its id. The synonym ztfunctionreturn takes an extra row, so from there on
// the index is one ahead: ztelseif has id 18 but index 19. Each length must equal the number of
// characters in the name, and a new name also has to fit kRows and kLongest.
const _TagLookup TagLookup::tags[kRows + 1] = {
    {0, 2, 1, 0, 4, "ztif"},
    {1, 2, 0, 0, 6, "ztelse"},
    {2, 2, 3, 2, 8, "ztimport"},
    {3, 0, -1, -1, 12, "ztimportstop"},
    {4, 2, 3, 0, 8, "ztexport"},
    {5, 2, 2, 2, 8, "ztassign"},
    {6, 2, 1, 0, 6, "zteval"},
    {7, 2, 1, 0, 6, "zthide"},
    {8, 2, 4, 0, 5, "ztpop"},
    {9, 0, -1, -1, 9, "ztpopstop"},
    {10, 0, -1, -1, 11, "ztpopdelete"},
    {11, 2, 3, 6, 6, "ztsmtp"},
    {12, 2, 1, 0, 7, "ztwhile"},
    {13, 0, -1, -1, 11, "ztwhilestop"},
    {14, 2, 2, 18, 6, "ztcall"},
    {15, 0, -1, -1, 10, "ztcallstop"},
    {16, 2, 1, 4, 10, "ztfunction"},
    {17, 2, 0, 1, 12, "ztfuncreturn"},
    {17, 2, 0, 1, 16, "ztfunctionreturn"},
    {18, 2, 1, 0, 8, "ztelseif"},
    {19, 2, 1, 2, 10, "ztcommerce"},
    {20, 0, -1, -1, 14, "ztcommercestop"},
    {21, 0, -1, -1, 9, "ztcomment"},
    {22, 2, 1, 2, 4, "ztdo"},
    {23, 2, 1, 0, 10, "ztlockfile"},
    {24, 2, 0, 7, 11, "ztlocalized"},
    {25, 2, 2, 0, 17, "ztlocalized-token"},
    {26, 0, -1, -1, 16, "ztlocalized-text"},
    {27, 0, -1, -1, 6, "ztexit"},
    {28, 2, 2, 5, 6, "ztopen"},
    {29, 2, 0, 1, 7, "ztclose"},
    {30, 2, 0, 3, 6, "ztskip"},
    {31, 2, 0, 3, 4, "ztgo"},
    {32, 2, 0, 3, 9, "ztprimary"},
    {33, 2, 0, 4, 6, "ztfind"},
    {34, 2, 0, 3, 10, "ztsetindex"},
    {35, 2, 0, 2, 8, "ztupdate"},
    {36, 2, 0, 2, 8, "ztdelete"},
    {37, 2, 0, 2, 10, "ztundelete"},
    {38, 2, 0, 2, 5, "ztadd"},
    {39, 2, 0, 5, 11, "ztmakeindex"},
    {40, 2, 0, 1, 6, "ztpack"},
    {41, 2, 0, 1, 9, "ztreindex"},
    {42, 2, 3, 1, 8, "ztcreate"},
    {43, 2, 0, 4, 17, "ztrevealstructure"},
    {44, 2, 0, 4, 10, "ztopenview"},
    {45, 2, 0, 2, 11, "ztcloseview"},
    {46, 2, 0, 3, 7, "ztquery"},
    {47, 2, 0, 4, 8, "ztfilter"},
    {48, 2, 0, 6, 4, "oxel"},
    {49, 2, 2, 2, 13, "ztassignarray"},
    {50, 0, -1, -1, 11, "ztdimension"},
    {51, 0, -1, -1, 8, "ztmember"},
    {52, 2, 0, 1, 8, "ztcommit"},
    {53, 2, 0, 1, 10, "ztrollback"},
    {54, 2, 1, 0, 9, "ztinclude"},
    {55, 2, 0, 1, 10, "zttransact"},
    {56, 2, 2, 3, 11, "ztreference"},
    {57, 2, 2, 3, 16, "ztreferencearray"},
    {58, 2, 2, 1, 11, "ztdbcommand"},
    {59, 2, 1, 1, 9, "ztcapture"},
    {60, 2, 1, 0, 7, "ztifdef"},
    {61, 2, 1, 0, 8, "ztifndef"},
    {62, 0, -1, -1, 10, "expression"},
    {63, 0, -1, -1, 16, "ztimportcontinue"},
    {64, 0, -1, -1, 13, "ztpopcontinue"},
    {65, 0, -1, -1, 15, "ztwhilecontinue"},
    {66, 0, -1, -1, 14, "ztcallcontinue"},
    {67, 0, -1, -1, 18, "ztcommercecontinue"},
    {68, 2, 2, 5, 9, "ztforeach"},
    {69, 0, -1, -1, 13, "ztforeachstop"},
    {70, 0, -1, -1, 17, "ztforeachcontinue"},
    {71, 2, 3, 3, 5, "ztfor"},
    {72, 0, -1, -1, 9, "ztforstop"},
    {73, 0, -1, -1, 13, "ztforcontinue"},
    {74, 0, -1, -1, 10, "ztassembly"},
    {75, 2, 0, 1, 14, "ztasynchronous"},
    {75, 2, 0, 1, 7, "ztasync"},
    {0, 0, 0, 0, 0, nullptr},
};

namespace {

// Splits the rows into the two parallel arrays that PerfectHash takes. The terminating zero row
// stays out because its name is null.
struct TagNames {
  char const* names[TagLookup::kRows];
  int lengths[TagLookup::kRows];
  TagNames() {
    for (int i = 0; i < TagLookup::kRows; i++) {
      names[i] = TagLookup::tags[i].name;
      lengths[i] = TagLookup::tags[i].length;
    }
  }
};

// Both objects are built once, on the first call. The order matters: names must be filled before
// table receives its arrays, and being static it also outlives table.
PerfectHash const& Tag_Hash() {
  static TagNames const names;
  static PerfectHash const table(names.names, names.lengths, TagLookup::kRows, 7, 6);
  return table;
}

}  // namespace

// A negative row number means no match. The result points into the static table, so callers
// neither free it nor need to worry about its lifetime.
_TagLookup const* TagLookup::Lookup(char const* name, int length) const {
  int row = Tag_Hash().Find(name, length, kLongest);
  return row < 0 ? nullptr : &tags[row];
}
