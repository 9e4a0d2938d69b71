/*
 * Holds the compiled-in attribute rows and keyword tables against a second copy of the same facts,
 * written here as text tables. NumberedNames turns the two name lists into maps from name to
 * number, and ParseTable uses them to turn the attribute table into Expected records. The first
 * test compares those records with the rows field by field, and the second checks their codes for
 * repeats and gaps. The keyword test reads its own text table line by line. A change to a
 * compiled-in row therefore needs the same change in the text here, or the tests fail.
 */
#include "compiler/tag_attributes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Independent copies of the language's tables, as the language reference
// writes them; the tests parse them and hold the compiled-in rows against them.

const char* const tag_ids = R"(
| 0 | "ztif" |
| 2 | "ztimport" |
| 4 | "ztexport" |
| 5 | "ztassign" |
| 6 | "zteval" |
| 7 | "zthide" |
| 8 | "ztpop" |
| 11 | "ztsmtp" |
| 12 | "ztwhile" |
| 14 | "ztcall" |
| 16 | "ztfunction" |
| 17 | "ztfuncreturn" |
| 18 | "ztelseif" |
| 19 | "ztcommerce" |
| 22 | "ztdo" |
| 23 | "ztlockfile" |
| 24 | "ztlocalized" |
| 25 | "ztlocalized-token" |
| 26 | "ztlocalized-text" |
| 28 | "ztopen" |
| 29 | "ztclose" |
| 30 | "ztskip" |
| 31 | "ztgo" |
| 32 | "ztprimary" |
| 33 | "ztfind" |
| 34 | "ztsetindex" |
| 35 | "ztupdate" |
| 36 | "ztdelete" |
| 37 | "ztundelete" |
| 38 | "ztadd" |
| 39 | "ztmakeindex" |
| 40 | "ztpack" |
| 41 | "ztreindex" |
| 42 | "ztcreate" |
| 43 | "ztrevealstructure" |
| 44 | "ztopenview" |
| 45 | "ztcloseview" |
| 46 | "ztquery" |
| 47 | "ztfilter" |
| 48 | "oxel" |
| 49 | "ztassignarray" |
| 50 | "ztdimension" |
| 51 | "ztmember" |
| 52 | "ztcommit" |
| 53 | "ztrollback" |
| 54 | "ztinclude" |
| 55 | "zttransact" |
| 56 | "ztreference" |
| 57 | "ztreferencearray" |
| 58 | "ztdbcommand" |
| 59 | "ztcapture" |
| 60 | "ztifdef" |
| 61 | "ztifndef" |
| 68 | "ztforeach" |
| 71 | "ztfor" |
| 75 | "ztasynchronous" |
)";

// Names on one line are synonyms and receive the same number, so "index", "user" and "username"
// all map to 22. The numbers have gaps (30 and 58 to 67 do not occur), so a type must not be taken
// for a line position.
const char* const attribute_types = R"(
| 0 | "expression", "expr" |
| 1 | "name" |
| 2 | "value" |
| 3 | "parameters" |
| 4 | "file" |
| 5 | "delimiter" |
| 6 | "fields" |
| 7 | "action" |
| 8 | "cc" |
| 9 | "directory" |
| 10 | "files" |
| 11 | "filter" |
| 12 | "from" |
| 13 | "id" |
| 14 | "language" |
| 15 | "login" |
| 16 | "mailhost" |
| 17 | "metamethod", "method" |
| 18 | "order" |
| 19 | "password" |
| 20 | "subject" |
| 21 | "member", "to" |
| 22 | "index", "user", "username" |
| 23 | "database" |
| 24 | "type" |
| 25 | "view" |
| 26 | "rows" |
| 27 | "row" |
| 28 | "standardoutputlevel" |
| 29 | "erroroutputlevel" |
| 31 | "errormessage_prefix", "errormessage" |
| 32 | "errormessage_suffix" |
| 33 | "indexes" |
| 34 | "interpret" |
| 35 | "variable" |
| 36 | "exact" |
| 37 | "indexfile" |
| 38 | "flags" |
| 39 | "query" |
| 40 | "filter_type" |
| 41 | "expression_type", "expr_type" |
| 42 | "content-type" |
| 43 | "certfile" |
| 44 | "certtype" |
| 45 | "headers" |
| 46 | "copy" |
| 47 | "command" |
| 48 | "parameter" |
| 49 | "timeout" |
| 50 | "ident" |
| 51 | "iterator" |
| 52 | "array" |
| 53 | "first" |
| 54 | "next" |
| 55 | "last" |
| 56 | "count" |
| 57 | "certpass" |
| 68 | "disable-logging" |
| 69 | "port" |
| 70 | "certvalue" |
| 71 | "pin-algorithm" |
| 72 | "pin-digest" |
| 73 | "access" |
| 74 | "isolation" |
)";

// Each entry reads NAME #code element, then optional details in parentheses. An element of "-"
// becomes -1 and "B" becomes TAGATTR_BLOCK_ELEMENT. An entry without details is a constant in mode
// 6 whose expression is compiled into the same element, also in mode 6; the details state only
// what differs from that. ParseTable matches the detail words literally, so their spelling and
// spacing matter.
const char* const tag_attribute_table = R"(
| ZtIF | EXPR #70 0 |
| ZtIMPORT | FILE #75 0; DELIMITER #73 1; FIELDS #74 2; FILTER #76 3 (T, checked as a dynamic expression, expression captured); FILTER_TYPE #77 4 (T, expression: CE_115) |
| ZtEXPORT | FILE #49 0; DELIMITER #51 1; FIELDS #50 2 |
| ZtASSIGN | VALUE #9 0; NAME #8 1 (V, expression mode 2); INDEX #6 2 (C+ mode 1, expression mode 1); MEMBER #7 3 (Tm, expression mode 0) |
| ZtEVAL | EXPR #48 0 |
| ZtHIDE | FIELDS #69 0 |
| ZtPOP | MAILHOST #111 0; LOGIN #112 1; PASSWORD #113 2; DIRECTORY #114 3 |
| ZtSMTP | TO #141 0; FROM #142 1; MAILHOST #143 2; CC #144 3; SUBJECT #145 4; PORT #146 5; FLAGS #147 6; USER #148 7; PASSWORD #149 8 |
| ZtWHILE | EXPR #155 0 |
| ZtCALL | ACTION #11 0; METHOD #20 1; FIELDS #16 2; FILES #17 3; CONTENT-TYPE #15 4; CERTFILE #12 5; HEADERS #18 7; TIMEOUT #19 8; CERTPASS #14 9; CERTVALUE #21 10; FLAGS #22 11; PIN-ALGORITHM #23 12; PIN-DIGEST #24 13; CERTTYPE #13 6 (certificate type) |
| ZtFUNCTION | NAME #61 0 (T, expression: CE_116); PARAMETERS #62 1 (T, no expression); STANDARDOUTPUTLEVEL #63 2 (T, no expression); ERROROUTPUTLEVEL #64 3 (T, no expression); ACCESS #65 4 (T, no expression) |
| ZtFUNCRETURN | VALUE #60 0 |
| ZtELSEIF | EXPR #47 0 |
| ZtCOMMERCE | METHOD #32 0; ACTION #30 1; FIELDS #31 2 |
| ZtDO | FILE #44 0; NAME #45 1 (V, expression mode 2); VALUE #46 2 (T, expression captured) |
| ZtLOCKFILE | FILE #86 0 |
| ZtLOCALIZED | ID #80 3 (T, no expression); NAME #81 5 (V, expression mode 2); STANDARDOUTPUTLEVEL #82 - (level; an expression goes to element 6) |
| ZtLOCALIZED-TOKEN | VALUE #85 0; NAME #84 1 (V mode 3, expression mode 3) |
| ZtLOCALIZED-TEXT | LANGUAGE #83 2 (T, expression: CE_114) |
| ZtOPEN | NAME #106 0; DATABASE #103 1; INDEXES #105 2; TYPE #108 3; USER #109 4; PASSWORD #107 5; FLAGS #104 6 |
| ZtCLOSE | NAME #29 0 |
| ZtSKIP | NAME #138 0; VIEW #140 1; ROWS #139 2 |
| ZtGO | NAME #66 0; VIEW #67 1; ROW #68 2 (row) |
| ZtPRIMARY | NAME #115 0; VIEW #116 1; INDEX #117 2 |
| ZtFIND | NAME #56 0; VIEW #57 1; VALUE #58 2; EXACT #59 3 (F ("1")) |
| ZtSETINDEX | NAME #135 0; VIEW #136 1; INDEXES #137 2 |
| ZtUPDATE | NAME #153 0; VIEW #154 1 |
| ZtDELETE | NAME #41 0; VIEW #42 1 |
| ZtUNDELETE | NAME #151 0 |
| ZtADD | NAME #2 0 |
| ZtMAKEINDEX | NAME #88 0; INDEXFILE #89 1; EXPR #90 2 (T, checked as a dynamic expression, expression captured); FLAGS #91 3; EXPR_TYPE #92 4 (T, expression: CE_115) |
| ZtPACK | NAME #110 0 |
| ZtREINDEX | NAME #129 0 |
| ZtCREATE | NAME #34 0; DATABASE #35 1; TYPE #36 2; FIELDS #37 3 |
| ZtREVEALSTRUCTURE | NAME #131 0; VARIABLE #133 1 (V, expression mode 2); VIEW #132 2; DATABASE #130 3 |
| ZtOPENVIEW | NAME #99 0; VIEW #100 1; QUERY #101 2; FIELDS #102 3 (Tt) |
| ZtCLOSEVIEW | NAME #27 0; VIEW #28 1 |
| ZtQUERY | NAME #118 0; QUERY #119 1; FIELDS #120 2 (Tt) |
| ZtFILTER | NAME #52 0; VIEW #53 1; FILTER #54 2 (T, checked as a dynamic expression, expression captured); FILTER_TYPE #55 3 (T, no expression) |
| OXEL | ERRORMESSAGE #96 3; ERRORMESSAGE_SUFFIX #97 4; DISABLE-LOGGING #170 5 (F, expression: CE_117); INTERPRET #93 - (interpret, no expression); STANDARDOUTPUTLEVEL #94 - (level, expression: CE_117); ERROROUTPUTLEVEL #95 - (error level, expression: CE_117); IDENT #156 - (ident, expression: CE_117); any tag name followed by _ERROR #98 - (tag error, no expression) |
| ZtASSIGNARRAY | VALUE #5 0; NAME #4 1 (V, expression mode 2) |
| ZtDIMENSION | INDEX #43 B (C+ mode 1, expression mode 1) |
| ZtMEMBER | NAME #87 B (Tm, expression mode 0) |
| ZtCOMMIT | NAME #33 0 |
| ZtROLLBACK | NAME #134 0 |
| ZtINCLUDE | FILE #78 0 (T, expression: CE_114); INTERPRET #79 - (on/off, no expression) |
| ZtTRANSACT | NAME #150 0 |
| ZtREFERENCE | VARIABLE #128 0 (T); NAME #127 1 (V, expression mode 2); INDEX #124 2 (C+ mode 1, expression mode 1); MEMBER #125 3 (Tm, expression mode 0); COPY #126 4 (F, expression: CE_115) |
| ZtREFERENCEARRAY | VARIABLE #122 0 (T); NAME #121 1 (V, expression mode 2); COPY #123 4 (F, expression: CE_115) |
| ZtDBCOMMAND | NAME #38 0; COMMAND #39 1; PARAMETER #40 2 |
| ZtCAPTURE | VARIABLE #25 0 (T); STANDARDOUTPUTLEVEL #26 - (level, expression: CE_223) |
| ZtIFDEF | NAME #71 0 (T, expression: CE_114) |
| ZtIFNDEF | NAME #72 0 (T, expression: CE_114) |
| ZtFOREACH | ITERATOR #157 0 (T, expression mode 4); ARRAY #158 1 (T, expression mode 4); FIRST #159 2 (C+); NEXT #160 3 (C+); LAST #161 4 (C+); INDEX #162 5 (T, expression mode 4); COUNT #163 6 (C+) |
| ZtFOR | INDEX #164 0 (T, expression mode 4); FIRST #165 1; NEXT #166 2; LAST #167 3; COUNT #168 4; EXPR #169 5 |
| ZtASYNCHRONOUS | ISOLATION #10 0 (no expression) |
)";

// Messages of the refused expressions, by attribute code.
const std::map<int, std::string> refusals = {
    {26, "ZtCAPTURE: The STANDARDOUTPUTLEVEL attribute does not support expressions"},
    {61, "Function name cannot be an expression"},
    {71, "Expression not valid for ZtIFDEF or ZtIFNDEF NAME attribute"},
    {72, "Expression not valid for ZtIFDEF or ZtIFNDEF NAME attribute"},
    {77, "FILTER_TYPE and EXPRESSION_TYPE are compiler directives, and cannot be expressions"},
    {92, "FILTER_TYPE and EXPRESSION_TYPE are compiler directives, and cannot be expressions"},
    {78, "Expression not valid for ZtINCLUDE FILE attribute"},
    {83, "Expression not valid for ZtLOCALIZED-TEXT LANGUAGE attribute"},
    {123, "Expression not valid for COPY in ZtREFERENCE or ZtREFERENCEARRAY"},
    {126, "Expression not valid for COPY in ZtREFERENCE or ZtREFERENCEARRAY"},
};
// Shared by the details that name CE_117 and by those that say "no expression"; the other refusals
// are looked up by attribute code in the map above.
const char* const oxel_only = "Expression not valid for that OXEL attribute";

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char can hold.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips blanks only, not tabs or line ends. A string of nothing but blanks gives an empty string,
// since find_first_not_of then returns npos and substr must not be called with it.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Cuts at any character of separators and keeps empty pieces. Because table lines begin and end
// with a bar, | 0 | "ztif" | splits into an empty piece, 0, "ztif" and another empty piece, which
// is why callers start reading at cells[1].
std::vector<std::string> Split(const std::string& s, const std::string& separators) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : s) {
    if (separators.find(c) != std::string::npos) {
      parts.push_back(Trim(part));
      part.clear();
    } else {
      part += c;
    }
  }
  // The text after the last separator is a piece too, and a string without separators comes back
  // whole as a single piece.
  parts.push_back(Trim(part));
  return parts;
}

// "| n | "a", "b" |" lines into name -> number.
std::map<std::string, int> NumberedNames(const char* table) {
  std::map<std::string, int> names;
  std::istringstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    // The raw strings start with a line break right after the opening parenthesis, so the first
    // line read is empty.
    if (line.empty()) continue;
    std::vector<std::string> cells = Split(line, "|");
    int number = std::stoi(cells[1]);
    // Dropping the first and last character removes the quotes: "expr" is six characters long, and
    // substr(1, 4) leaves expr. A name listed twice would keep the later number.
    for (const std::string& quoted : Split(cells[2], ",")) names[quoted.substr(1, quoted.size() - 2)] = number;
  }
  return names;
}

// What one table entry demands of a TagAttribute. The row's name has no counterpart here and is
// not compared; refusal owns its text, so it stays valid when records are copied.
struct Expected {
  int tag, type, code, element;
  TagAttributeForm form;
  int mode;
  TagAttributeExpression expression;
  int expression_element, expression_mode, refusal_code;
  std::string refusal;
};

// Returns one record per entry in table order. The map lookups use at(), so a tag, attribute or
// refusal that the other lists lack throws and fails the calling test instead of yielding a
// made-up number.
std::vector<Expected> ParseTable() {
  std::map<std::string, int> tags = NumberedNames(tag_ids);
  std::map<std::string, int> types = NumberedNames(attribute_types);
  std::vector<Expected> rows;
  std::istringstream in(tag_attribute_table);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> cells = Split(line, "|");
    // The table writes tags in mixed case while the id list is in lower case, so the key has to be
    // lowered first.
    int tag = tags.at(Lower(cells[1]));
    // Entries are separated by ';' outside parentheses.
    std::vector<std::string> entries;
    // Depth is counted rather than kept as a flag because details can nest, as in (F ("1")). The
    // ZtLOCALIZED line shows why it matters: "(level; an expression goes to element 6)" holds a
    // semicolon that must not end the entry.
    std::string current;
    int depth = 0;
    for (char c : cells[2]) {
      if (c == '(') depth++;
      if (c == ')') depth--;
      if (c == ';' && depth == 0) {
        entries.push_back(Trim(current));
        current.clear();
      } else {
        current += c;
      }
    }
    // No semicolon follows the last entry of a line, so it is added after the loop.
    entries.push_back(Trim(current));
    for (const std::string& entry : entries) {
      // Everything before the number sign is the name, which may hold blanks, as in "any tag name
      // followed by _ERROR".
      size_t hash = entry.find('#');
      std::string name = Trim(entry.substr(0, hash));
      std::istringstream fields(entry.substr(hash + 1));
      Expected e{};
      std::string element;
      // The element is read as a word because it may be "-" or "B". From "82 - (level; ..." the
      // stream takes 82 and "-", and the details are left for the search below.
      fields >> e.code >> element;
      e.tag = tag;
      // The tag error entry stands for a whole family of names, so it has no number in
      // attribute_types and takes the special type directly.
      e.type = name == "any tag name followed by _ERROR" ? TAGATTR_TAG_ERROR_TYPE : types.at(Lower(name));
      e.element = element == "-" ? -1 : element == "B" ? TAGATTR_BLOCK_ELEMENT : std::stoi(element);
      // Defaults for an entry without details, set before the details are read so that each detail
      // changes just its own fields. "EXPR #70 0" keeps them all: a constant for element 0 in mode
      // 6, with an expression compiled into element 0 in mode 6.
      e.form = TAGATTR_CONSTANT;
      e.mode = 6;
      e.expression = TAGATTR_EXPR_COMPILE;
      // Follows the literal's element, including -1 and the block element, unless a detail sends
      // the expression elsewhere. ZtLOCALIZED STANDARDOUTPUTLEVEL does so: element is -1 but
      // expression_element becomes 6.
      e.expression_element = e.element;
      e.expression_mode = 6;
      size_t open = entry.find('(');
      if (open != std::string::npos) {
        // Runs from the first opening to the last closing parenthesis, so a nested pair survives:
        // (F ("1")) yields F ("1"), the exact text compared below.
        std::string details = entry.substr(open + 1, entry.rfind(')') - open - 1);
        // Both separators are in use inside the details: a comma in most entries and a semicolon
        // in the ZtLOCALIZED level entry.
        for (const std::string& d : Split(details, ",;")) {
          // Details apply from left to right and a later one may overwrite an earlier one. In "T,
          // checked as a dynamic expression, expression captured" the form is first TAGATTR_TEXT,
          // then TAGATTR_DYNAMIC, and the last detail changes only the expression handling. The
          // rfind calls with position 0 test for a prefix; the number after it starts at offset 16
          // for "expression mode " and at 15 for "expression: CE_".
          if (d == "T") e.form = TAGATTR_TEXT;
          else if (d == "V") e.form = TAGATTR_VARIABLE, e.mode = 2;
          else if (d == "V mode 3") e.form = TAGATTR_VARIABLE, e.mode = 3;
          else if (d == "C+") e.form = TAGATTR_POSITIVE_CONSTANT;
          else if (d == "C+ mode 1") e.form = TAGATTR_POSITIVE_CONSTANT, e.mode = 1;
          else if (d == "Tm") e.form = TAGATTR_QUALIFIERS, e.mode = 0;
          else if (d == "Tt") e.form = TAGATTR_NEW_TEXT, e.mode = 7;
          else if (d == "F (\"1\")") e.form = TAGATTR_FLAG_STRING;
          else if (d == "F") e.form = TAGATTR_FLAG_INTEGER, e.mode = 5;
          else if (d == "certificate type") e.form = TAGATTR_CERTTYPE;
          else if (d == "row") e.form = TAGATTR_ROW;
          else if (d == "level") e.form = TAGATTR_LEVEL;
          else if (d == "error level") e.form = TAGATTR_ERROR_LEVEL;
          else if (d == "interpret") e.form = TAGATTR_INTERPRET;
          else if (d == "tag error") e.form = TAGATTR_TAG_ERROR;
          else if (d == "ident") e.form = TAGATTR_IDENT;
          else if (d == "on/off") e.form = TAGATTR_ON_OFF;
          else if (d == "checked as a dynamic expression") e.form = TAGATTR_DYNAMIC;
          else if (d == "expression captured") e.expression = TAGATTR_EXPR_CAPTURE;
          else if (d == "an expression goes to element 6") e.expression_element = 6;
          else if (d.rfind("expression mode ", 0) == 0) e.expression_mode = std::stoi(d.substr(16));
          else if (d.rfind("expression: CE_", 0) == 0) {
            e.expression = TAGATTR_EXPR_REFUSE;
            e.refusal_code = std::stoi(d.substr(15));
            // The message is found by attribute code and not by refusal code, because one refusal
            // code can carry different texts: CE_115 serves both FILTER_TYPE (77) and COPY (123).
            e.refusal = e.refusal_code == 117 ? oxel_only : refusals.at(e.code);
          } else if (d == "no expression") {
            // A literal-only attribute refuses braces as an OXEL attribute does.
            e.expression = TAGATTR_EXPR_REFUSE;
            // "no expression" names no code in the table, so it gets the same code and message as
            // an explicit CE_117. The form is left alone: ISOLATION has no other detail and stays
            // a plain constant.
            e.refusal_code = 117;
            e.refusal = oxel_only;
          } else {
            // Fails the test without stopping the parse, so a misspelled detail is reported
            // instead of silently leaving the defaults in place.
            ADD_FAILURE() << "unknown detail " << d;
          }
        }
      }
      rows.push_back(e);
    }
  }
  return rows;
}

// Equal counts together with a row found for each expected code rule out both missing and surplus
// rows, given that the codes are distinct, which the next test checks.
TEST(TagAttributesTest, RowsMatchTheLanguageTable) {
  std::vector<Expected> expected = ParseTable();
  int count;
  const TagAttribute* rows = TagAttributes::Rows(&count);
  ASSERT_EQ(static_cast<int>(expected.size()), count);
  for (const Expected& e : expected) {
    SCOPED_TRACE("attribute code " + std::to_string(e.code));
    const TagAttribute* row = TagAttributes::ForCode(e.code);
    // Must be an ASSERT: the lines below dereference row, so the test has to stop here when the
    // code has no row.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->tag, e.tag);
    EXPECT_EQ(row->type, e.type);
    EXPECT_EQ(row->element, e.element);
    EXPECT_EQ(row->form, e.form);
    EXPECT_EQ(row->mode, e.mode);
    EXPECT_EQ(row->expression, e.expression);
    // The expression element and mode are compared only for compiled expressions, and the refusal
    // fields only for refused ones. In other rows their contents are left open.
    if (e.expression == TAGATTR_EXPR_COMPILE) {
      EXPECT_EQ(row->expression_element, e.expression_element);
      EXPECT_EQ(row->expression_mode, e.expression_mode);
    }
    if (e.expression == TAGATTR_EXPR_REFUSE) {
      EXPECT_EQ(row->refusal_code, e.refusal_code);
      EXPECT_STREQ(row->refusal, e.refusal.c_str());
    }
    // Compares addresses, not contents: looking up by tag and type must lead to the very row that
    // the code leads to.
    EXPECT_EQ(TagAttributes::Find(e.tag, e.type), row);
  }
  // Runs the other way, from row to code. If two rows carried the same code, ForCode could return
  // only one of them, and the other's address would not match.
  for (int i = 0; i < count; i++) EXPECT_EQ(TagAttributes::ForCode(rows[i].code), &rows[i]);
}

// Codes 2 to 170 are 169 numbers; without 3 and 152 they leave 167, one for each table entry.
TEST(TagAttributesTest, CodesAreUniqueAndOnlyThreeAndHundredFiftyTwoAreUnused) {
  std::set<int> codes;
  // insert() reports false in second when the code is already in the set, which exposes a code
  // given to two entries.
  for (const Expected& e : ParseTable()) EXPECT_TRUE(codes.insert(e.code).second) << e.code;
  // Comparing the two conditions for equality checks both directions: a used code must be present,
  // and the two exceptions must be absent.
  for (int code = 2; code <= ATTRIBUTE_CODE_HIGHEST; code++)
    EXPECT_EQ(codes.count(code) == 1, code != 3 && code != 152) << code;
  // Codes 0 and 1 have meanings without a row, 3 is a gap inside the range, and 171 and -1 lie
  // just outside it. Each has to give null.
  EXPECT_EQ(TagAttributes::ForCode(0), nullptr);
  EXPECT_EQ(TagAttributes::ForCode(1), nullptr);
  EXPECT_EQ(TagAttributes::ForCode(3), nullptr);
  EXPECT_EQ(TagAttributes::ForCode(171), nullptr);
  EXPECT_EQ(TagAttributes::ForCode(-1), nullptr);
}

// Columns are attribute, keyword, mask and action. The order of the lines within one attribute
// counts, since the test pairs them with the array entries by position. "set; CW_51" marks a
// keyword that has no effect, and "clear" one that removes its mask: nonfatal clears the 2 that
// fatal sets.
const char* const keyword_table = R"(
| ERROROUTPUTLEVEL | runtime | 1 | set |
| ERROROUTPUTLEVEL | expression | 0 | set; CW_51 |
| ERROROUTPUTLEVEL | syntax | 0 | set; CW_51 |
| STANDARDOUTPUTLEVEL | html | 1 | set |
| STANDARDOUTPUTLEVEL | text | 2 | set |
| STANDARDOUTPUTLEVEL | compresswhitespace | 4 | set |
| INTERPRET | html_expressions | 1 | set |
| INTERPRET | tags | 0 | set; CW_51 |
| INTERPRET | macros | 0 | set; CW_51 |
| OXEL Zt(tagname)_ERROR | fatal | 2 | set |
| OXEL Zt(tagname)_ERROR | nonfatal | 2 | clear |
| OXEL Zt(tagname)_ERROR | display | 1 | set |
| OXEL Zt(tagname)_ERROR | nodisplay | 1 | clear |
)";

TEST(TagAttributesTest, KeywordTablesMatchTheLanguageTable) {
  const std::map<std::string, std::pair<const _String_To_Bitmap_Entry*, int>> tables = {
      {"ERROROUTPUTLEVEL", {ErrorOutputLevelKeywords, 3}},
      {"STANDARDOUTPUTLEVEL", {StandardOutputLevelKeywords, 3}},
      {"INTERPRET", {InterpretKeywords, 3}},
      {"OXEL Zt(tagname)_ERROR", {TagErrorKeywords, 4}},
  };
  // Number of lines read so far for each attribute, which is also the index of the next array
  // entry to compare.
  std::map<std::string, int> seen;
  std::istringstream in(keyword_table);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> cells = Split(line, "|");
    auto table = tables.at(cells[1]);
    // The old count is used before the increment: runtime is compared with entry 0, expression
    // with entry 1 and syntax with entry 2.
    int index = seen[cells[1]]++;
    // Has to stop the test before the array is indexed, or one line too many in the text would
    // read past the end of the array.
    ASSERT_LT(index, table.second) << line;
    const _String_To_Bitmap_Entry& entry = table.first[index];
    EXPECT_EQ(std::string(entry.name), cells[2]) << line;
    EXPECT_EQ(entry.length, static_cast<int>(cells[2].size())) << line;
    EXPECT_EQ(entry.bit, std::stoi(cells[3])) << line;
    // Looks at the start of the cell only, so "set; CW_51" counts as set just as "set" does.
    EXPECT_EQ(entry.set, cells[4].rfind("set", 0) == 0 ? 1 : 0) << line;
    EXPECT_EQ(entry.no_effect, cells[4].find("CW_51") != std::string::npos ? 1 : 0) << line;
    // The arrays are the starting state that parsers copy, so a count other than 0 here would
    // carry over into every copy.
    EXPECT_EQ(entry.use_count, 0) << line;
  }
  // Catches the opposite case, an array entry for which the text has no line.
  for (auto const& table : tables) EXPECT_EQ(seen[table.first], table.second.second) << table.first;
}

// Having a line is separate from being a known tag: ztelse is in the vocabulary but accepts no
// attributes here. Ids 76 and -1 lie just outside the range of tag ids. ZtASSIGN FILE joins a tag
// and an attribute type that both exist, yet the pair has no row, so Find must not match on one
// half alone.
TEST(TagAttributesTest, TagsWithoutALineAndUnlistedAttributes) {
  EXPECT_FALSE(TagAttributes::HasLine(1));   // ZtELSE
  EXPECT_FALSE(TagAttributes::HasLine(27));  // ZtEXIT
  EXPECT_FALSE(TagAttributes::HasLine(76));
  EXPECT_FALSE(TagAttributes::HasLine(-1));
  EXPECT_TRUE(TagAttributes::HasLine(26));   // ZtLOCALIZED-TEXT
  EXPECT_TRUE(TagAttributes::HasLine(50));   // ZtDIMENSION
  EXPECT_EQ(TagAttributes::Find(5, 4), nullptr);  // ZtASSIGN FILE
  EXPECT_EQ(TagAttributes::Find(1, 0), nullptr);
}

}  // namespace
