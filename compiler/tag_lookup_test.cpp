/*
 * Checks the tag, attribute and operator vocabularies against copies kept here as one string per
 * name. The first three tests scan each string, look the name up in altered case and compare the
 * row's fields; counting the strings and comparing with kRows reveals a name added to only one
 * side. The remaining tests cover spellings that must not be found, the limits on length, and
 * synonyms.
 */
#include "compiler/tag_lookup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/attribute_lookup.h"
#include "compiler/operator_lookup.h"

namespace {

// "id kind required optional name" ('-' for no count), as the language defines them.
char const* const kTags[] = {
    "0 2 1 0 ztif", "1 2 0 0 ztelse", "2 2 3 2 ztimport",
    "3 0 - - ztimportstop", "4 2 3 0 ztexport", "5 2 2 2 ztassign",
    "6 2 1 0 zteval", "7 2 1 0 zthide", "8 2 4 0 ztpop",
    "9 0 - - ztpopstop", "10 0 - - ztpopdelete", "11 2 3 6 ztsmtp",
    "12 2 1 0 ztwhile", "13 0 - - ztwhilestop", "14 2 2 18 ztcall",
    "15 0 - - ztcallstop", "16 2 1 4 ztfunction", "17 2 0 1 ztfuncreturn",
    "17 2 0 1 ztfunctionreturn", "18 2 1 0 ztelseif", "19 2 1 2 ztcommerce",
    "20 0 - - ztcommercestop", "21 0 - - ztcomment", "22 2 1 2 ztdo",
    "23 2 1 0 ztlockfile", "24 2 0 7 ztlocalized", "25 2 2 0 ztlocalized-token",
    "26 0 - - ztlocalized-text", "27 0 - - ztexit", "28 2 2 5 ztopen",
    "29 2 0 1 ztclose", "30 2 0 3 ztskip", "31 2 0 3 ztgo",
    "32 2 0 3 ztprimary", "33 2 0 4 ztfind", "34 2 0 3 ztsetindex",
    "35 2 0 2 ztupdate", "36 2 0 2 ztdelete", "37 2 0 2 ztundelete",
    "38 2 0 2 ztadd", "39 2 0 5 ztmakeindex", "40 2 0 1 ztpack",
    "41 2 0 1 ztreindex", "42 2 3 1 ztcreate", "43 2 0 4 ztrevealstructure",
    "44 2 0 4 ztopenview", "45 2 0 2 ztcloseview", "46 2 0 3 ztquery",
    "47 2 0 4 ztfilter", "48 2 0 6 oxel", "49 2 2 2 ztassignarray",
    "50 0 - - ztdimension", "51 0 - - ztmember", "52 2 0 1 ztcommit",
    "53 2 0 1 ztrollback", "54 2 1 0 ztinclude", "55 2 0 1 zttransact",
    "56 2 2 3 ztreference", "57 2 2 3 ztreferencearray", "58 2 2 1 ztdbcommand",
    "59 2 1 1 ztcapture", "60 2 1 0 ztifdef", "61 2 1 0 ztifndef",
    "62 0 - - expression", "63 0 - - ztimportcontinue", "64 0 - - ztpopcontinue",
    "65 0 - - ztwhilecontinue", "66 0 - - ztcallcontinue", "67 0 - - ztcommercecontinue",
    "68 2 2 5 ztforeach", "69 0 - - ztforeachstop", "70 0 - - ztforeachcontinue",
    "71 2 3 3 ztfor", "72 0 - - ztforstop", "73 0 - - ztforcontinue",
    "74 0 - - ztassembly", "75 2 0 1 ztasynchronous", "75 2 0 1 ztasync",
};

// "type name".
char const* const kAttributes[] = {
    "0 expression", "0 expr", "1 name", "2 value", "3 parameters",
    "4 file", "5 delimiter", "6 fields", "7 action", "8 cc",
    "9 directory", "10 files", "11 filter", "12 from", "13 id",
    "14 language", "15 login", "16 mailhost", "17 metamethod", "17 method",
    "18 order", "19 password", "20 subject", "21 member", "21 to",
    "22 index", "22 user", "22 username", "23 database", "24 type",
    "25 view", "26 rows", "27 row", "28 standardoutputlevel", "29 erroroutputlevel",
    "31 errormessage_prefix", "31 errormessage", "32 errormessage_suffix", "33 indexes", "34 interpret",
    "35 variable", "36 exact", "37 indexfile", "38 flags", "39 query",
    "40 filter_type", "41 expression_type", "41 expr_type", "42 content-type", "43 certfile",
    "44 certtype", "45 headers", "46 copy", "47 command", "48 parameter",
    "49 timeout", "50 ident", "51 iterator", "52 array", "53 first",
    "54 next", "55 last", "56 count", "57 certpass", "68 disable-logging",
    "69 port", "70 certvalue", "71 pin-algorithm", "72 pin-digest", "73 access",
    "74 isolation",
};

// "id precedence operands type name".
char const* const kOperators[] = {
    "0 6 2 1 mod", "1 4 2 1 bitsr", "2 6 2 2 fmt", "3 2 1 0 ]",
    "4 3 2 3 eq", "5 4 2 1 +", "6 4 2 1 -", "7 5 2 1 /",
    "8 3 2 3 ne", "9 1 0 0 ,", "10 8 1 1 --", "11 3 2 3 ge",
    "12 3 2 3 lt", "13 3 2 3 gt", "14 4 2 2 $", "15 6 2 1 pow",
    "16 4 2 1 bitxor", "17 2 2 3 or", "18 5 2 1 *", "19 2 2 3 and",
    "20 4 1 1 bitoc", "21 3 2 2 in", "22 8 1 0 [", "23 6 2 2 substr",
    "24 6 2 2 crypt", "25 3 2 2 ecin", "26 4 2 1 bitsl", "27 3 2 3 le",
    "28 6 2 1 round", "29 8 1 1 ++", "30 7 1 3 not", "31 7 1 3 isnull",
    "32 3 2 2 cin", "33 4 2 1 bitand", "34 3 2 2 ein", "35 0 0 0 call",
    "36 4 2 1 bitor", "37 8 1 0 :",
};

// Maps the "-" of a count column to the -1 that rows without attributes carry.
int Count(char const* s) { return strcmp(s, "-") == 0 ? -1 : atoi(s); }

// Alternates the case of the letters, starting with upper case.
std::string Mixed(std::string s, bool upper_first) {
  bool up = upper_first;
  for (char& c : s) {
    // Characters that are not letters pass through without using up a turn: content-type becomes
    // CoNtEnT-tYpE.
    if (isalpha(static_cast<unsigned char>(c))) {
      // Letters whose turn is lower case are left as they are, so the result alternates only for
      // input in lower case, which the names above are.
      c = up ? static_cast<char>(toupper(c)) : c;
      up = !up;
    }
  }
  return s;
}

// The two mixed spellings are opposites, ZtIf and zTiF, so between them each letter is tried in
// both cases.
TEST(Vocabulary, EveryTagNameFindsItsRowInAnyCase) {
  TagLookup lookup;
  int n = 0;
  for (char const* line : kTags) {
    int id;
    char kind[8], req[8], opt[8], name[64];
    // The field widths leave one byte for the terminator in each buffer, and the result 5 proves
    // that the string had all its columns.
    ASSERT_EQ(5, sscanf(line, "%d %7s %7s %7s %63s", &id, kind, req, opt, name));
    for (std::string spelled : {std::string(name), Mixed(name, true), Mixed(name, false)}) {
      _TagLookup const* row = lookup.Lookup(spelled.c_str(), static_cast<int>(spelled.size()));
      ASSERT_NE(nullptr, row) << spelled;
      EXPECT_EQ(id, row->id) << spelled;
      EXPECT_EQ(atoi(kind), row->kind) << spelled;
      EXPECT_EQ(Count(req), row->required) << spelled;
      EXPECT_EQ(Count(opt), row->optional) << spelled;
      // Compares the name cut to the stored length, which checks both. It also tells synonyms
      // apart: ztfuncreturn and ztfunctionreturn share id 17 but must each find their own row.
      EXPECT_EQ(std::string(name), std::string(row->name, row->length));
    }
    // Covers the other way to call Lookup, where -1 lets the terminator decide the length.
    EXPECT_NE(nullptr, lookup.Lookup(name, -1));
    n++;
  }
  // Each string found its own row above, so an equal count means the table holds no name that is
  // missing here.
  EXPECT_EQ(TagLookup::kRows, n);
  EXPECT_EQ(nullptr, TagLookup::tags[TagLookup::kRows].name);
}

// Attribute names use the same row type as tags, but kind and counts have no use there and must
// hold 0, -1 and -1 in each row.
TEST(Vocabulary, EveryAttributeNameFindsItsType) {
  AttributeLookup lookup;
  int n = 0;
  for (char const* line : kAttributes) {
    int type;
    char name[64];
    ASSERT_EQ(2, sscanf(line, "%d %63s", &type, name));
    std::string upper = Mixed(name, true);
    _TagLookup const* row = lookup.Lookup(upper.c_str(), -1);
    ASSERT_NE(nullptr, row) << name;
    EXPECT_EQ(type, row->id);
    EXPECT_EQ(0, row->kind);
    EXPECT_EQ(-1, row->required);
    EXPECT_EQ(-1, row->optional);
    n++;
  }
  EXPECT_EQ(AttributeLookup::kRows, n);
}

// Symbols such as "[" or "++" contain no letters, so Mixed returns them unchanged; only word
// operators such as mod are tried in altered case. Each operator row has kind 3.
TEST(Vocabulary, EveryOperatorFindsItsRow) {
  OperatorLookup lookup;
  int n = 0;
  for (char const* line : kOperators) {
    int id, precedence, operands, type;
    char name[16];
    ASSERT_EQ(5, sscanf(line, "%d %d %d %d %15s", &id, &precedence, &operands, &type, name));
    std::string upper = Mixed(name, true);
    _OperatorLookup const* row = lookup.Lookup(upper.c_str(), static_cast<int>(upper.size()));
    ASSERT_NE(nullptr, row) << name;
    EXPECT_EQ(id, row->id);
    EXPECT_EQ(3, row->kind);
    EXPECT_EQ(precedence, row->precedence);
    EXPECT_EQ(operands, row->operands);
    EXPECT_EQ(type, row->type);
    n++;
  }
  EXPECT_EQ(OperatorLookup::kRows, n);
}

// Near misses must fail on a comparison of the whole name: ztfi has the letters of ztif in another
// order, "ztif " shows that blanks are not trimmed, and pin_algorithm differs from pin-algorithm
// in one character. ztcommercecontinuex has 19 characters, one above the limit for tags.
TEST(Vocabulary, MisspellingsLengthLimitsAndEmptyNamesFindNothing) {
  TagLookup tags;
  AttributeLookup attributes;
  OperatorLookup operators;
  struct Case {
    int table;  // 0 tags, 1 attributes, 2 operators
    char const* name;
  } const cases[] = {
      {0, "ztiff"}, {0, "zti"}, {0, "ztfi"}, {0, ""}, {0, "ztcommercecontinuex"},
      {0, "ztif "}, {0, "zt-if"}, {1, "exprs"}, {1, "nam"}, {1, ""}, {1, "errormessage_suffixx"},
      {1, "pin_algorithm"}, {2, "mods"}, {2, "==" }, {2, ""}, {2, "bitxorx"}, {2, "++ "},
  };
  // An explicit -1 is passed so that the terminator sets the length, which makes "" a name of
  // length 0.
  for (Case const& c : cases) {
    bool found = c.table == 0   ? tags.Lookup(c.name, -1) != nullptr
                 : c.table == 1 ? attributes.Lookup(c.name, -1) != nullptr
                                : operators.Lookup(c.name, -1) != nullptr;
    EXPECT_FALSE(found) << c.table << " '" << c.name << "'";
  }
  // The length, not a terminator, bounds the name.
  ASSERT_NE(nullptr, tags.Lookup("ztifxyz", 4));
  // With length 4 just "ztif" is read from "ztifxyz", while length 3 leaves "zti", which is no
  // tag.
  EXPECT_EQ(0, tags.Lookup("ztifxyz", 4)->id);
  EXPECT_EQ(nullptr, tags.Lookup("ztif", 3));
  // At their limits: the longest names are found, one byte more is refused.
  EXPECT_NE(nullptr, tags.Lookup("ZTCOMMERCECONTINUE", 18));
  // At 19 characters for attributes and 6 for operators, these names are as long as the longest in
  // their tables.
  EXPECT_NE(nullptr, attributes.Lookup("STANDARDOUTPUTLEVEL", 19));
  EXPECT_NE(nullptr, operators.Lookup("isnull", 6));
  // A null name with length 0 has to give null like an empty name.
  EXPECT_EQ(nullptr, tags.Lookup(nullptr, 0));
}

// The vocabularies number their names independently: "expression" is 62 as a tag but 0 as an
// attribute, so an id means nothing without knowing which table it came from.
TEST(Vocabulary, SynonymsShareTheirId) {
  TagLookup tags;
  AttributeLookup attributes;
  EXPECT_EQ(17, tags.Lookup("ZtFuncReturn", -1)->id);
  EXPECT_EQ(17, tags.Lookup("ztFUNCTIONreturn", -1)->id);
  EXPECT_EQ(75, tags.Lookup("ZTASYNC", -1)->id);
  EXPECT_EQ(62, tags.Lookup("Expression", -1)->id);
  EXPECT_EQ(48, tags.Lookup("OXEL", -1)->id);
  for (char const* name : {"EXPR", "expr", "expression"}) EXPECT_EQ(0, attributes.Lookup(name, -1)->id);
  for (char const* name : {"index", "USER", "UserName"}) EXPECT_EQ(22, attributes.Lookup(name, -1)->id);
}

}  // namespace
