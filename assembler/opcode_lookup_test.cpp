/*
 * Checks the opcode table against a second listing of the instruction set held here as text.
 * ReadPublished splits that text into Published rows, with Trim cleaning the cells and KindOf
 * turning the operand words into numbers, and the first test looks up each row by mnemonic and by
 * word. The other tests need no listing: they probe words that differ in one bit, texts and words
 * that must find nothing, and which rows carry a double or two operands. The tests share no
 * mutable state, so they can run in any order.
 */
#include "assembler/opcode_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// The instruction set as published: mnemonic, word, operand count, operand
// kinds, hash row. Kept apart from the code's own list on purpose.
const char kPublished[] = R"(
| noop | 0x0000 | 0 | - | - | 107 |
| pushd | 0x0007 | 0 | - | - | 89 |
| pushn | 0x0009 | 0 | - | - | 120 |
| pop | 0x000B | 0 | - | - | 108 |
| popd | 0x000F | 0 | - | - | 24 |
| popn | 0x0011 | 0 | - | - | 64 |
| spush | 0x0013 | 0 | - | - | 65 |
| spop | 0x0014 | 0 | - | - | 88 |
| out | 0x0015 | 0 | - | - | 7 |
| add | 0x0016 | 0 | - | - | 79 |
| sub | 0x0017 | 0 | - | - | 91 |
| cat | 0x0018 | 0 | - | - | 38 |
| bitand | 0x0019 | 0 | - | - | 25 |
| bitor | 0x001A | 0 | - | - | 59 |
| bitxor | 0x001B | 0 | - | - | 52 |
| bitoc | 0x001C | 0 | - | - | 76 |
| bitsl | 0x001D | 0 | - | - | 123 |
| bitsr | 0x001E | 0 | - | - | 26 |
| div | 0x001F | 0 | - | - | 16 |
| mul | 0x0020 | 0 | - | - | 48 |
| mod | 0x0021 | 0 | - | - | 68 |
| rounds | 0x0022 | 0 | - | - | 82 |
| crypt | 0x0023 | 0 | - | - | 122 |
| pow | 0x0024 | 0 | - | - | 116 |
| roundf | 0x0025 | 0 | - | - | 43 |
| cmp | 0x002C | 0 | - | - | 28 |
| and | 0x002D | 0 | - | - | 45 |
| or | 0x002E | 0 | - | - | 4 |
| in | 0x002F | 0 | - | - | 50 |
| cin | 0x0030 | 0 | - | - | 63 |
| ein | 0x0031 | 0 | - | - | 128 |
| ecin | 0x0032 | 0 | - | - | 9 |
| eq | 0x0033 | 0 | - | - | 44 |
| ne | 0x0034 | 0 | - | - | 36 |
| ge | 0x0035 | 0 | - | - | 131 |
| le | 0x0036 | 0 | - | - | 106 |
| lt | 0x0037 | 0 | - | - | 62 |
| gt | 0x0038 | 0 | - | - | 33 |
| not | 0x0039 | 0 | - | - | 147 |
| dup | 0x003A | 0 | - | - | 70 |
| ret | 0x003B | 0 | - | - | 3 |
| retn | 0x003C | 0 | - | - | 73 |
| elem | 0x003E | 0 | - | - | 90 |
| elem_ro | 0x003F | 0 | - | - | 104 |
| memb | 0x0040 | 0 | - | - | 72 |
| memb_ro | 0x0041 | 0 | - | - | 144 |
| store | 0x0042 | 0 | - | - | 93 |
| exit | 0x0043 | 0 | - | - | 17 |
| do_file | 0x0045 | 0 | - | - | 102 |
| do_function | 0x0046 | 0 | - | - | 55 |
| hide | 0x0047 | 0 | - | - | 145 |
| lockfile | 0x0048 | 0 | - | - | 22 |
| lockfile_end | 0x0049 | 0 | - | - | 56 |
| out_comp | 0x0051 | 0 | - | - | 41 |
| errmsg | 0x0052 | 0 | - | - | 97 |
| poprn | 0x0055 | 0 | - | - | 32 |
| refer | 0x0057 | 0 | - | - | 127 |
| capture | 0x0058 | 0 | - | - | 117 |
| capture_end | 0x0059 | 0 | - | - | 47 |
| isnull | 0x005A | 0 | - | - | 136 |
| swap | 0x005B | 0 | - | - | 126 |
| export | 0x0105 | 0 | - | - | 118 |
| pop3_delete | 0x0108 | 0 | - | - | 143 |
| smtp_end | 0x010B | 0 | - | - | 66 |
| async_end | 0x0116 | 0 | - | - | 57 |
| dbopen | 0x0200 | 0 | - | - | 109 |
| dbclose | 0x0201 | 0 | - | - | 98 |
| dbskip | 0x0202 | 0 | - | - | 6 |
| dbgo | 0x0203 | 0 | - | - | 27 |
| dbadd | 0x0204 | 0 | - | - | 112 |
| dbupdate | 0x0205 | 0 | - | - | 74 |
| dbdelete | 0x0206 | 0 | - | - | 14 |
| dbundelete | 0x0207 | 0 | - | - | 19 |
| dbprimary | 0x0208 | 0 | - | - | 35 |
| dbfind | 0x0209 | 0 | - | - | 139 |
| dbsetindex | 0x020A | 0 | - | - | 18 |
| dbmakeindex | 0x020B | 0 | - | - | 100 |
| dbpack | 0x020C | 0 | - | - | 23 |
| dbreindex | 0x020D | 0 | - | - | 119 |
| dbcreate | 0x020E | 0 | - | - | 60 |
| dbreveal | 0x020F | 0 | - | - | 37 |
| dbopenview | 0x0210 | 0 | - | - | 99 |
| dbcloseview | 0x0211 | 0 | - | - | 138 |
| dbquery | 0x0212 | 0 | - | - | 21 |
| dbfilter | 0x0213 | 0 | - | - | 134 |
| dbrevealdb | 0x0214 | 0 | - | - | 146 |
| dbrevealagg | 0x0215 | 0 | - | - | 75 |
| dbopenf | 0x0216 | 0 | - | - | 1 |
| dbcommit | 0x0217 | 0 | - | - | 58 |
| dbrollback | 0x0218 | 0 | - | - | 49 |
| dbtransact | 0x0219 | 0 | - | - | 105 |
| dbcommand | 0x021A | 0 | - | - | 125 |
| pushc | 0x4001 | 1 | string constant | - | 83 |
| pushi | 0x4002 | 1 | integer | - | 40 |
| pushs | 0x4004 | 1 | system variable | - | 30 |
| pushg | 0x4005 | 1 | global variable | - | 113 |
| pushl | 0x4006 | 1 | local variable | - | 0 |
| pushnc | 0x400A | 1 | string constant | - | 86 |
| pops | 0x400C | 1 | system variable | - | 29 |
| popg | 0x400D | 1 | global variable | - | 141 |
| popl | 0x400E | 1 | local variable | - | 94 |
| popnc | 0x4012 | 1 | string constant | - | 69 |
| jmp | 0x4025 | 1 | label | - | 124 |
| jmp_eq | 0x4026 | 1 | label | - | 15 |
| jmp_lt | 0x4027 | 1 | label | - | 34 |
| jmp_gt | 0x4028 | 1 | label | - | 129 |
| jmp_le | 0x4029 | 1 | label | - | 96 |
| jmp_ge | 0x402A | 1 | label | - | 114 |
| jmp_ne | 0x402B | 1 | label | - | 132 |
| call | 0x403D | 1 | function | - | 20 |
| lineno | 0x4044 | 1 | integer | - | 5 |
| sourcefile | 0x404A | 1 | string constant | - | 51 |
| erroutput | 0x404C | 1 | integer | - | 135 |
| poplvnc | 0x404D | 1 | string constant | - | 133 |
| localize | 0x404E | 1 | string constant | - | 53 |
| localizev | 0x404F | 1 | string constant | - | 103 |
| stdoutput | 0x4050 | 1 | integer | - | 140 |
| poprg | 0x4053 | 1 | global variable | - | 142 |
| poprl | 0x4054 | 1 | local variable | - | 130 |
| poprnc | 0x4056 | 1 | string constant | - | 61 |
| import | 0x4101 | 1 | label | - | 95 |
| importf | 0x4102 | 1 | label | - | 8 |
| import_loop | 0x4103 | 1 | label | - | 46 |
| import_stop | 0x4104 | 1 | label | - | 54 |
| pop3 | 0x4106 | 1 | label | - | 42 |
| pop3_loop | 0x4107 | 1 | label | - | 11 |
| pop3_stop | 0x4109 | 1 | label | - | 71 |
| smtp | 0x410A | 1 | label | - | 81 |
| http | 0x410C | 1 | label | - | 80 |
| http_loop | 0x410D | 1 | label | - | 115 |
| http_stop | 0x410E | 1 | label | - | 84 |
| commerce | 0x410F | 1 | label | - | 92 |
| commerce_loop | 0x4110 | 1 | label | - | 67 |
| commerce_stop | 0x4111 | 1 | label | - | 87 |
| http_cf | 0x4112 | 1 | label | - | 13 |
| async | 0x4115 | 1 | label | - | 148 |
| pushdc | 0x5008 | 2 | string constant | string constant | 77 |
| popdc | 0x5010 | 2 | string constant | string constant | 31 |
| tagerror | 0x504B | 2 | integer | integer | 110 |
| swapn | 0x505C | 2 | integer | integer | 10 |
| httpn | 0x5113 | 2 | label | integer | 12 |
| smtpn | 0x5114 | 2 | label | integer | 121 |
| asyncn | 0x5117 | 2 | label | integer | 101 |
| cmpgg | 0x5301 | 2 | global variable | global variable | 85 |
| cmpgi | 0x5302 | 2 | global variable | integer | 39 |
| incg | 0x5303 | 2 | global variable | integer | 2 |
| modgg | 0x5304 | 2 | global variable | global variable | 78 |
| storegi | 0x5305 | 2 | global variable | integer | 111 |
| pushf | 0x8003 | 1 | double | - | 137 |
)";

// One row of the listing, kinds already as OperandKind numbers with -1 for none. ReadPublished
// fills it by position, and the four ints would trade places without a compile error, so the order
// of the fields must stay that of the columns.
struct Published {
  std::string name;
  unsigned word;
  int operands, kind1, kind2, row;
};

// Turns the wording of an operand cell into its number. An unknown wording fails the running test
// without stopping it, since gtest's ASSERT macros cannot be used in a function that returns a
// value.
int KindOf(std::string const& text) {
  // The numbers are written out rather than taken from OperandKind, so renumbering the enum makes
  // the comparison fail instead of moving both sides together. 6 is missing here as it is there.
  static const std::map<std::string, int> kinds = {
      {"-", -1},     {"integer", 0},         {"double", 1},          {"string constant", 2},
      {"system variable", 3}, {"global variable", 4}, {"local variable", 5}, {"label", 7},
      {"function", 8}};
  auto it = kinds.find(text);
  EXPECT_NE(it, kinds.end()) << text;
  // -2 is no kind at all, not even the -1 of an absent operand, so a row with an unknown wording
  // cannot match an entry by accident.
  return it == kinds.end() ? -2 : it->second;
}

// Strips blanks only, not tabs: " noop " has b = 1 and e = 4 and gives the 4 characters from 1 on.
std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  // An empty or all-blank cell leaves b and e at npos, so this case has to be settled before they
  // are used as positions.
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::vector<Published> ReadPublished() {
  std::vector<Published> rows;
  std::istringstream in(kPublished);
  std::string line;
  while (std::getline(in, line)) {
    // The raw string begins with a line break, so the first line read is empty, and substr(1) on
    // an empty string would throw.
    if (line.empty()) continue;
    std::vector<std::string> cells;
    // Dropping the leading bar makes the mnemonic cell 0; with it, an empty cell would come first
    // and shift every column by one.
    std::istringstream cellsin(line.substr(1));
    std::string cell;
    while (std::getline(cellsin, cell, '|')) cells.push_back(Trim(cell));
    // A full row gives exactly six cells, because nothing follows the closing bar and getline then
    // delivers no seventh. Shorter lines are passed over silently; the row count in the first test
    // notices if that loses an instruction.
    if (cells.size() < 6) continue;
    // Base 16 accepts the 0x prefix, so "0x4025" becomes 16421. A cell without a number makes
    // stoul or stoi throw.
    rows.push_back({cells[0], static_cast<unsigned>(std::stoul(cells[1], nullptr, 16)), std::stoi(cells[2]),
                    KindOf(cells[3]), KindOf(cells[4]), std::stoi(cells[5])});
  }
  return rows;
}

TEST(OpcodeLookupTest, EveryPublishedInstructionHasItsRow) {
  std::vector<Published> published = ReadPublished();
  // Stops here on a wrong count, as a listing that was read only in part would otherwise let the
  // loop pass while checking less.
  ASSERT_EQ(published.size(), 149u);
  OpcodeLookup lookup;
  for (Published const& p : published) {
    SCOPED_TRACE(p.name);
    OpcodeEntry const* entry = lookup.Lookup(p.name.c_str(), -1);
    // Must be an ASSERT, because the lines below dereference the entry.
    ASSERT_NE(entry, nullptr);
    // Compares addresses, not contents: the mnemonic has to hash to the very row listed, such as 0
    // for pushl and 148 for async.
    EXPECT_EQ(entry, &OpcodeLookup::opcodes[p.row]);
    EXPECT_EQ(entry->word, p.word);
    EXPECT_EQ(entry->operands, p.operands);
    EXPECT_EQ(entry->kind1, p.kind1);
    EXPECT_EQ(entry->kind2, p.kind2);
    EXPECT_EQ(entry->length, static_cast<int>(p.name.size()));
    EXPECT_STREQ(entry->name, p.name.c_str());
    // The same row with an explicit length, and back from the word.
    EXPECT_EQ(lookup.Lookup(p.name.data(), static_cast<int>(p.name.size())), entry);
    // Words must be unique for this to hold: if two instructions shared one, Find could return
    // only one of their rows.
    EXPECT_EQ(OpcodeLookup::Find(p.word), entry);
  }
  // Index 149 is the extra row behind the instructions, which fill 0 to 148.
  OpcodeEntry const& last = OpcodeLookup::opcodes[149];
  EXPECT_EQ(last.word, 0u);
  EXPECT_EQ(last.operands, 0);
  EXPECT_EQ(last.length, 0);
  EXPECT_EQ(last.name, nullptr);
}

// roundf (0x0025) and jmp (0x4025) differ only in OPCODE_DWORD_OPERAND, so a search that masked
// off the operand bits would mix them up.
TEST(OpcodeLookupTest, WholeWordIdentifiesTheInstruction) {
  OpcodeLookup lookup;
  OpcodeEntry const* roundf = lookup.Lookup("roundf", -1);
  OpcodeEntry const* jmp = lookup.Lookup("jmp", -1);
  ASSERT_TRUE(roundf && jmp);
  EXPECT_EQ(roundf->word, 0x0025u);
  EXPECT_EQ(roundf->operands, 0);
  EXPECT_EQ(jmp->word, 0x4025u);
  EXPECT_EQ(jmp->kind1, OPERAND_LABEL);
  EXPECT_EQ(OpcodeLookup::Find(0x0025), roundf);
  EXPECT_EQ(OpcodeLookup::Find(0x4025), jmp);
  EXPECT_EQ(OP_jmp, 0x4025u);
  // The word "and" is an operator in C++ and could not name an enumerator by itself; the OP_
  // prefix makes it usable.
  EXPECT_EQ(OP_and, 0x002Du);
}

TEST(OpcodeLookupTest, NearMissesAreNoInstruction) {
  OpcodeLookup lookup;
  // A length of -1 leaves the end to the NUL; any other length counts as given, so "jmp" with 2 is
  // "jm", and "noop" with 5 includes its NUL and is one byte too long.
  struct Case {
    char const* text;
    int length;
  } cases[] = {
      {"JMP", -1},   {"Jmp", -1}, {"jMp", -1},
      {"jmp ", 4},   // trailing blank counted in the length
      {"jmp", 2},    // a prefix of a mnemonic
      {"", 0},       {"", -1},
      {"al", -1},    // hashes past the last row
      {"foo", -1},   // lands on the row of sub: same length, other bytes
      {"nop", -1},   // lands on the row of dbskip: other length
      {"noop\0", 5},
  };
  for (Case const& c : cases) EXPECT_EQ(lookup.Lookup(c.text, c.length), nullptr) << c.text;
  // 0x0001 is pushc (0x4001) without its operand bit.
  EXPECT_EQ(OpcodeLookup::Find(0x0001), nullptr);
  // Bit 0x2000 occurs in no instruction word; ignoring it would leave 0, which is noop.
  EXPECT_EQ(OpcodeLookup::Find(0x2000), nullptr);
  // Cut to 16 bits this would also be 0 and find noop, so the argument has to be compared at full
  // width.
  EXPECT_EQ(OpcodeLookup::Find(0x10000), nullptr);
}

TEST(OpcodeLookupTest, OperandShapes) {
  // pushf alone carries a double; exactly these carry two operands.
  std::set<std::string> two;
  // Ends before the all-zero row, which is no instruction.
  for (int i = 0; i < OpcodeLookup::kInstructions; ++i) {
    OpcodeEntry const& e = OpcodeLookup::opcodes[i];
    // This only rules out a double in other rows; that pushf has one is checked against the
    // listing in the first test.
    if (e.kind1 == OPERAND_DOUBLE) {
      EXPECT_STREQ(e.name, "pushf");
    }
    if (e.operands == 2) two.insert(e.name);
  }
  // Comparing whole sets reports a missing name as well as an extra one.
  EXPECT_EQ(two, (std::set<std::string>{"pushdc", "popdc", "tagerror", "swapn", "httpn", "smtpn", "asyncn",
                                         "cmpgg", "cmpgi", "incg", "modgg", "storegi"}));
}

}  // namespace
