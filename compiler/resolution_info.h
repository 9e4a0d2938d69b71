#ifndef OXEL_COMPILER_RESOLUTION_INFO_H
#define OXEL_COMPILER_RESOLUTION_INFO_H

#include <vector>

#include "core/containers/hash_table.h"
#include "core/containers/list.h"
#include "core/strings/string.h"

// An open block of the code generator, or a function call or definition:
// where it was written and the number its labels carry.
class Resolution_Info {
 public:
  Resolution_Info(int number, int line, String const& file) : number(number), line(line), file(file) {}
  virtual ~Resolution_Info() {}
  Resolution_Info(Resolution_Info const&) = delete;
  Resolution_Info& operator=(Resolution_Info const&) = delete;

  int number;   // block number; 0 for records without labels
  int line;     // from 1; -1 unknown
  String file;  // a copy
  int function = 0;        // the function the block opened in; 0 outside functions
  bool suspended = false;  // opened where a false ZtIFDEF suspends code generation
  int order = 0;           // blocks opened before it, plus one: the later of two open blocks is inside the other
  int region = 0;          // the file it opened in: 0 the inputs, else one reading of an included file
};

// The jumps to a label leave from code of more than one file.
inline constexpr int kSeveralSources = -2;

// A block with labels, which jumps from code of other files may reach.
class Block_Resolution_Info : public Resolution_Info {
 public:
  using Resolution_Info::Resolution_Info;
  // The string constants of the files whose `sourcefile` is in force where
  // control reaches the block's labels: at its head (where it opened), and
  // at the jumps to its end so far (-1 none, kSeveralSources more than one).
  int head_source = -1;
  int end_sources = -1;
};

// A ZtIF or ZtELSEIF of one chain.
class If_Resolution_Info : public Block_Resolution_Info {
 public:
  If_Resolution_Info(int number, int line, String const& file, int chain)
      : Block_Resolution_Info(number, line, file), chain(chain), else_used(0) {}
  // Marks the ELSE branch; 1 (and no change) when it was already marked.
  int Set_Else_Used() {
    if (else_used) return 1;
    else_used = 1;
    return 0;
  }

  int chain;  // -1 for the ZtIF; else the block number of the chain's ZtIF
  unsigned char else_used;
  // The chain's ZtIF, for a ZtELSEIF (null for the ZtIF itself): where the
  // chain opened. The chain's records leave the stack together.
  If_Resolution_Info* head = nullptr;
  // The ZtIF where the chain opened.
  If_Resolution_Info* Opening() { return head ? head : this; }
};

// A ZtIFDEF or ZtIFNDEF block.
class Ifdef_Resolution_Info : public Resolution_Info {
 public:
  Ifdef_Resolution_Info(int line, String const& file, int active, int negated)
      : Resolution_Info(0, line, file), active(active), negated(negated) {}
  int active;
  int negated;  // 1 for ZtIFNDEF
};

// A ZtCAPTURE block and the output flags its end restores.
class Capture_Resolution_Info : public Resolution_Info {
 public:
  Capture_Resolution_Info(int number, int line, String const& file, int restore)
      : Resolution_Info(number, line, file), restore(restore) {}
  int restore;  // -1: nothing to restore
};

// A function definition or call: its name and its parameter or argument count.
class Function_Resolution_Info : public Resolution_Info {
 public:
  Function_Resolution_Info(int line, String const& name, String const& file)
      : Resolution_Info(0, line, file), name(name), count(0) {}
  Function_Resolution_Info(int line, const char* name, int length, String const& file)
      : Resolution_Info(0, line, file), name(name, length), count(0) {}

  String name;
  int count;
  bool generated = false;  // a call the compiler made itself, not one of the source
};

// Owns every call record, in the order the calls were made; nothing looks
// them up, so a call costs the same however often its name was called.
class CallRecords {
 public:
  CallRecords() = default;
  ~CallRecords() {
    for (Function_Resolution_Info* record : records_) delete record;
  }
  CallRecords(CallRecords const&) = delete;
  CallRecords& operator=(CallRecords const&) = delete;
  // Takes the record; its position.
  int Insert(Function_Resolution_Info* record) {
    records_.push_back(record);
    return static_cast<int>(records_.size()) - 1;
  }
  int Entries() { return static_cast<int>(records_.size()); }

 private:
  // Kept flat: a call costs no list node of its own.
  std::vector<Function_Resolution_Info*> records_;
};

// Function tables key their records by name, ignoring case.
template <>
unsigned int HashTable<Function_Resolution_Info>::hash(Function_Resolution_Info* element);
template <>
int HashTable<Function_Resolution_Info>::Compare(Function_Resolution_Info* a, Function_Resolution_Info* b);
template <>
int HashTable<Function_Resolution_Info>::Compare(Function_Resolution_Info* element, const char* key, int length);

#endif
