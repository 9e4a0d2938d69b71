#pragma once
// The instruction set of compiled programs: every mnemonic of the assembly
// text, the 16-bit word that stands for it in a code segment and the kinds of
// the operands that follow the word.

#include <array>
#include <cstdint>

// What an operand names, and so how its text becomes the bytes after the word.
enum OperandKind {
  OPERAND_NONE = -1,
  OPERAND_INTEGER = 0,   // a number, 4 bytes
  OPERAND_DOUBLE = 1,    // a number, 8 bytes of binary64
  OPERAND_STRING = 2,    // a .string symbol: its string-pool index
  OPERAND_SYSTEM = 3,    // a .system symbol: its variable number
  OPERAND_GLOBAL = 4,    // a global symbol: its variable number
  OPERAND_LOCAL = 5,     // a local or parameter symbol of the current function
  OPERAND_LABEL = 7,     // a label: distance from the end of the instruction
  OPERAND_FUNCTION = 8,  // a function name: its number in the function table
};

// Bits of the opcode word that announce the operands following it.
constexpr unsigned int OPCODE_DWORD_OPERAND = 0x4000;   // a first 4-byte operand
constexpr unsigned int OPCODE_SECOND_OPERAND = 0x1000;  // a second 4-byte operand
constexpr unsigned int OPCODE_DOUBLE_OPERAND = 0x8000;  // one 8-byte double

// The instruction list, in the order of the words. Each row: mnemonic, word,
// kind of operand 1, kind of operand 2, row in OpcodeLookup::opcodes (the
// slot the mnemonic's perfect hash gives). Everything else is derived.
#define OXEL_INSTRUCTIONS(X) \
  X(noop,          0x0000, NONE,    NONE,    107) \
  X(pushd,         0x0007, NONE,    NONE,     89) \
  X(pushn,         0x0009, NONE,    NONE,    120) \
  X(pop,           0x000B, NONE,    NONE,    108) \
  X(popd,          0x000F, NONE,    NONE,     24) \
  X(popn,          0x0011, NONE,    NONE,     64) \
  X(spush,         0x0013, NONE,    NONE,     65) \
  X(spop,          0x0014, NONE,    NONE,     88) \
  X(out,           0x0015, NONE,    NONE,      7) \
  X(add,           0x0016, NONE,    NONE,     79) \
  X(sub,           0x0017, NONE,    NONE,     91) \
  X(cat,           0x0018, NONE,    NONE,     38) \
  X(bitand,        0x0019, NONE,    NONE,     25) \
  X(bitor,         0x001A, NONE,    NONE,     59) \
  X(bitxor,        0x001B, NONE,    NONE,     52) \
  X(bitoc,         0x001C, NONE,    NONE,     76) \
  X(bitsl,         0x001D, NONE,    NONE,    123) \
  X(bitsr,         0x001E, NONE,    NONE,     26) \
  X(div,           0x001F, NONE,    NONE,     16) \
  X(mul,           0x0020, NONE,    NONE,     48) \
  X(mod,           0x0021, NONE,    NONE,     68) \
  X(rounds,        0x0022, NONE,    NONE,     82) \
  X(crypt,         0x0023, NONE,    NONE,    122) \
  X(pow,           0x0024, NONE,    NONE,    116) \
  X(roundf,        0x0025, NONE,    NONE,     43) \
  X(cmp,           0x002C, NONE,    NONE,     28) \
  X(and,           0x002D, NONE,    NONE,     45) \
  X(or,            0x002E, NONE,    NONE,      4) \
  X(in,            0x002F, NONE,    NONE,     50) \
  X(cin,           0x0030, NONE,    NONE,     63) \
  X(ein,           0x0031, NONE,    NONE,    128) \
  X(ecin,          0x0032, NONE,    NONE,      9) \
  X(eq,            0x0033, NONE,    NONE,     44) \
  X(ne,            0x0034, NONE,    NONE,     36) \
  X(ge,            0x0035, NONE,    NONE,    131) \
  X(le,            0x0036, NONE,    NONE,    106) \
  X(lt,            0x0037, NONE,    NONE,     62) \
  X(gt,            0x0038, NONE,    NONE,     33) \
  X(not,           0x0039, NONE,    NONE,    147) \
  X(dup,           0x003A, NONE,    NONE,     70) \
  X(ret,           0x003B, NONE,    NONE,      3) \
  X(retn,          0x003C, NONE,    NONE,     73) \
  X(elem,          0x003E, NONE,    NONE,     90) \
  X(elem_ro,       0x003F, NONE,    NONE,    104) \
  X(memb,          0x0040, NONE,    NONE,     72) \
  X(memb_ro,       0x0041, NONE,    NONE,    144) \
  X(store,         0x0042, NONE,    NONE,     93) \
  X(exit,          0x0043, NONE,    NONE,     17) \
  X(do_file,       0x0045, NONE,    NONE,    102) \
  X(do_function,   0x0046, NONE,    NONE,     55) \
  X(hide,          0x0047, NONE,    NONE,    145) \
  X(lockfile,      0x0048, NONE,    NONE,     22) \
  X(lockfile_end,  0x0049, NONE,    NONE,     56) \
  X(out_comp,      0x0051, NONE,    NONE,     41) \
  X(errmsg,        0x0052, NONE,    NONE,     97) \
  X(poprn,         0x0055, NONE,    NONE,     32) \
  X(refer,         0x0057, NONE,    NONE,    127) \
  X(capture,       0x0058, NONE,    NONE,    117) \
  X(capture_end,   0x0059, NONE,    NONE,     47) \
  X(isnull,        0x005A, NONE,    NONE,    136) \
  X(swap,          0x005B, NONE,    NONE,    126) \
  X(export,        0x0105, NONE,    NONE,    118) \
  X(pop3_delete,   0x0108, NONE,    NONE,    143) \
  X(smtp_end,      0x010B, NONE,    NONE,     66) \
  X(async_end,     0x0116, NONE,    NONE,     57) \
  X(dbopen,        0x0200, NONE,    NONE,    109) \
  X(dbclose,       0x0201, NONE,    NONE,     98) \
  X(dbskip,        0x0202, NONE,    NONE,      6) \
  X(dbgo,          0x0203, NONE,    NONE,     27) \
  X(dbadd,         0x0204, NONE,    NONE,    112) \
  X(dbupdate,      0x0205, NONE,    NONE,     74) \
  X(dbdelete,      0x0206, NONE,    NONE,     14) \
  X(dbundelete,    0x0207, NONE,    NONE,     19) \
  X(dbprimary,     0x0208, NONE,    NONE,     35) \
  X(dbfind,        0x0209, NONE,    NONE,    139) \
  X(dbsetindex,    0x020A, NONE,    NONE,     18) \
  X(dbmakeindex,   0x020B, NONE,    NONE,    100) \
  X(dbpack,        0x020C, NONE,    NONE,     23) \
  X(dbreindex,     0x020D, NONE,    NONE,    119) \
  X(dbcreate,      0x020E, NONE,    NONE,     60) \
  X(dbreveal,      0x020F, NONE,    NONE,     37) \
  X(dbopenview,    0x0210, NONE,    NONE,     99) \
  X(dbcloseview,   0x0211, NONE,    NONE,    138) \
  X(dbquery,       0x0212, NONE,    NONE,     21) \
  X(dbfilter,      0x0213, NONE,    NONE,    134) \
  X(dbrevealdb,    0x0214, NONE,    NONE,    146) \
  X(dbrevealagg,   0x0215, NONE,    NONE,     75) \
  X(dbopenf,       0x0216, NONE,    NONE,      1) \
  X(dbcommit,      0x0217, NONE,    NONE,     58) \
  X(dbrollback,    0x0218, NONE,    NONE,     49) \
  X(dbtransact,    0x0219, NONE,    NONE,    105) \
  X(dbcommand,     0x021A, NONE,    NONE,    125) \
  X(pushc,         0x4001, STRING,  NONE,     83) \
  X(pushi,         0x4002, INTEGER, NONE,     40) \
  X(pushs,         0x4004, SYSTEM,  NONE,     30) \
  X(pushg,         0x4005, GLOBAL,  NONE,    113) \
  X(pushl,         0x4006, LOCAL,   NONE,      0) \
  X(pushnc,        0x400A, STRING,  NONE,     86) \
  X(pops,          0x400C, SYSTEM,  NONE,     29) \
  X(popg,          0x400D, GLOBAL,  NONE,    141) \
  X(popl,          0x400E, LOCAL,   NONE,     94) \
  X(popnc,         0x4012, STRING,  NONE,     69) \
  X(jmp,           0x4025, LABEL,   NONE,    124) \
  X(jmp_eq,        0x4026, LABEL,   NONE,     15) \
  X(jmp_lt,        0x4027, LABEL,   NONE,     34) \
  X(jmp_gt,        0x4028, LABEL,   NONE,    129) \
  X(jmp_le,        0x4029, LABEL,   NONE,     96) \
  X(jmp_ge,        0x402A, LABEL,   NONE,    114) \
  X(jmp_ne,        0x402B, LABEL,   NONE,    132) \
  X(call,          0x403D, FUNCTION, NONE,     20) \
  X(lineno,        0x4044, INTEGER, NONE,      5) \
  X(sourcefile,    0x404A, STRING,  NONE,     51) \
  X(erroutput,     0x404C, INTEGER, NONE,    135) \
  X(poplvnc,       0x404D, STRING,  NONE,    133) \
  X(localize,      0x404E, STRING,  NONE,     53) \
  X(localizev,     0x404F, STRING,  NONE,    103) \
  X(stdoutput,     0x4050, INTEGER, NONE,    140) \
  X(poprg,         0x4053, GLOBAL,  NONE,    142) \
  X(poprl,         0x4054, LOCAL,   NONE,    130) \
  X(poprnc,        0x4056, STRING,  NONE,     61) \
  X(import,        0x4101, LABEL,   NONE,     95) \
  X(importf,       0x4102, LABEL,   NONE,      8) \
  X(import_loop,   0x4103, LABEL,   NONE,     46) \
  X(import_stop,   0x4104, LABEL,   NONE,     54) \
  X(pop3,          0x4106, LABEL,   NONE,     42) \
  X(pop3_loop,     0x4107, LABEL,   NONE,     11) \
  X(pop3_stop,     0x4109, LABEL,   NONE,     71) \
  X(smtp,          0x410A, LABEL,   NONE,     81) \
  X(http,          0x410C, LABEL,   NONE,     80) \
  X(http_loop,     0x410D, LABEL,   NONE,    115) \
  X(http_stop,     0x410E, LABEL,   NONE,     84) \
  X(commerce,      0x410F, LABEL,   NONE,     92) \
  X(commerce_loop, 0x4110, LABEL,   NONE,     67) \
  X(commerce_stop, 0x4111, LABEL,   NONE,     87) \
  X(http_cf,       0x4112, LABEL,   NONE,     13) \
  X(async,         0x4115, LABEL,   NONE,    148) \
  X(pushdc,        0x5008, STRING,  STRING,   77) \
  X(popdc,         0x5010, STRING,  STRING,   31) \
  X(tagerror,      0x504B, INTEGER, INTEGER, 110) \
  X(swapn,         0x505C, INTEGER, INTEGER,  10) \
  X(httpn,         0x5113, LABEL,   INTEGER,  12) \
  X(smtpn,         0x5114, LABEL,   INTEGER, 121) \
  X(asyncn,        0x5117, LABEL,   INTEGER, 101) \
  X(cmpgg,         0x5301, GLOBAL,  GLOBAL,   85) \
  X(cmpgi,         0x5302, GLOBAL,  INTEGER,  39) \
  X(incg,          0x5303, GLOBAL,  INTEGER,   2) \
  X(modgg,         0x5304, GLOBAL,  GLOBAL,   78) \
  X(storegi,       0x5305, GLOBAL,  INTEGER, 111) \
  X(pushf,         0x8003, DOUBLE,  NONE,    137)

// The instruction words by name, for code that emits instructions.
enum OpcodeWord : unsigned int {
#define OXEL_OPCODE_WORD(name, word, kind1, kind2, row) OP_##name = word,
  OXEL_INSTRUCTIONS(OXEL_OPCODE_WORD)
#undef OXEL_OPCODE_WORD
};

// One instruction: word (low 16 bits), operand count, operand kinds (-1 when
// absent), mnemonic length and NUL-terminated mnemonic.
struct OpcodeEntry {
  uint32_t word;
  int32_t operands;
  int32_t kind1;
  int32_t kind2;
  int32_t length;
  char const* name;
};

// Mnemonic lookup over constant tables: no allocation, no state.
class OpcodeLookup {
 public:
  static constexpr int kInstructions = 149;

  // The rows in perfect-hash order, then one all-zero row.
  static const std::array<OpcodeEntry, kInstructions + 1> opcodes;
  // Row base for the top byte of a mnemonic's hash.
  static const unsigned char opcode_table[256];

  OpcodeLookup();
  virtual ~OpcodeLookup();

  // The row of a mnemonic, compared exactly; null when the text names no
  // instruction. A length of -1 means the text ends at its NUL.
  OpcodeEntry const* Lookup(char const* name, int length) const;

  // The row of the instruction with this whole 16-bit word, or null.
  static OpcodeEntry const* Find(unsigned int word);
};
