#pragma once
// VariableHash: the name table of a program's variables (globals, system
// variables, a function's locals). An entry is a string-pool index and
// optionally the variable that holds its value; entries are numbered in
// insertion order, never move, and are chained per bucket sorted by name
// length and then case-insensitively.
#include <utility>
#include <vector>

#include "core/strings/string.h"

class Dictionary;
class OxelApplication;
class TaggedFile;
class Variable;
class VariableList;

// The scope a variable reference names by its prefix.
enum Variable_Scope {
  VARIABLE_SCOPE_LOCAL = 0,
  VARIABLE_SCOPE_GLOBAL = 1,
  VARIABLE_SCOPE_SYSTEM = 2,
  VARIABLE_SCOPE_DATABASE = 3,
  VARIABLE_SCOPE_NONE = 5,
};

// The bucket heads a name table keeps for 2^bits buckets (bits modulo 32).
// Bucket records name buckets below 0x8000 only, so a wider table read from
// a file is folded onto that many heads: a name still hashes to the one chain
// that can hold it, and a few bytes of file never claim gigabytes.
inline int HeldBuckets(int bits) {
  unsigned int buckets = 1u << (static_cast<unsigned int>(bits) % 32);
  return buckets > 0x8000 ? 0x8000 : static_cast<int>(buckets);
}

struct _VH_Entry {
  int name;     // pool index
  int version;  // the table's version when the variable was attached
  Variable* variable;  // one counted reference, or null
};

class VariableHash {
 public:
  // Empty table of 2^bits buckets and capacity entry slots.
  VariableHash(Dictionary* pool, int bits, int capacity, int count);
  // Names and chains over the same pool; no variables; versions -1.
  VariableHash(VariableHash& other);
  // Names and chains over pool keeping versions; with clone, clones of the variables.
  VariableHash(OxelApplication* application, Dictionary* pool, VariableHash& other, bool clone);
  VariableHash& operator=(VariableHash const&) = delete;
  virtual ~VariableHash();

  // Insert(-1, the variable's name, the variable); the table takes the caller's count.
  virtual int Insert(Variable* variable);
  // Insert(-1, text, length, null).
  virtual int Insert(const char* text, int length);
  // Insert(name, null, -1, null).
  virtual int Insert(int name);
  // Assigns a text to a named variable, creating it.
  virtual void SetVariable(const char* text, int length, const char* value, int value_length);
  // Puts a variable under its own name; the caller's count passes to the table.
  virtual void SetVariable(Variable* variable);
  // Makes entry number a reference to target (the old variable is released).
  virtual void SetVariable_Reference(int number, Variable* target);
  // Assigns through a qualified reference (name:member[3]...); append adds an element.
  virtual void SetVariable_Fancy(const char* text, int length, const char* value,
                                 int value_length, int append);
  // Number of the first entry with that name (the pool entry name when text is null), or -1.
  virtual int Seek(int name, const char* text, int length, _VH_Entry** entry);
  // Adds an entry (name -1: the text is added to the pool); its number.
  virtual int Insert(int name, const char* text, int length, Variable* variable);
  // 0 here.
  virtual int Version();
  // Empties a named variable; false when there is none.
  virtual bool ClearVariable(const char* text, int length);
  // Looks a name up; with create attaches a variable to an entry without one.
  virtual bool Find(Variable** out, const char* text, int length, int create);
  // Resolves a qualified reference; false with the error for a bad index.
  virtual bool LookupVariable_Fancy(Variable** out, const char* text, int length, int create);
  // The variable of entry number (created with create), or null.
  virtual Variable* Index(int number, int create);
  // Entry slots allocated / entries in use.
  virtual int Size();
  virtual int Entries();
  // Appends every attached variable to the list, which takes its own count.
  virtual void AllocatedVars(VariableList* list);
  // The table image at the current place of an open section.
  virtual bool Read(TaggedFile* file);
  virtual bool Write(TaggedFile* file);
  // A section of its own holding the image.
  virtual bool Read(TaggedFile* file, int tag);
  virtual bool Write(TaggedFile* file, int tag);
  virtual String const& error();
  // Keeps the text as the error (a String without a buffer changes nothing); returns 0.
  virtual int Error(String const& text);
  virtual int Push();
  virtual int Pop();
  virtual VariableHash* RealIdentity();

  // Releases every attached variable; the names stay.
  void Dump();
  // The bucket of a name (length -1: up to the NUL).
  unsigned int hash(const char* text, int length);
  // The entry of a number, or null.
  _VH_Entry* Entry(int number) { return number >= 0 && number < count_ ? &entries_[number] : nullptr; }
  Dictionary* pool() { return pool_; }
  int bucket_bits() const { return bits_; }
  int buckets_in_use() const { return in_use_; }

  // The scope of a variable reference, the name after its prefix, and (for
  // scope 3 only) the database alias.
  static int Scope(const char* text, int length, const char** rest, int* rest_length,
                   const char** alias, int* alias_length);

 private:
  // Copies names and chains from other.
  void CopyFrom(VariableHash& other);
  // The entry matching the name in its chain, or -1.
  int Walk(const char* text, int length);
  // Orders a name against entry e: by length, then ignoring case.
  int CompareName(const char* text, int length, int e);
  // Raises the capacity by the table's step when it is full.
  void Grow();
  // Allocates entry slots for at least one more entry.
  void Reserve();
  // The head of a bucket's chain, or -1.
  int Head(unsigned int bucket) const;
  // Where a bucket's head is kept (-1 for an empty bucket), made when missing;
  // valid until the next call.
  int* HeadSlot(unsigned int bucket);
  // Keeps heads for the given buckets (bucket, first entry), ascending.
  void SetHeads(std::vector<std::pair<int, int>> const& heads);
  // Indexes the chains once one of them has grown long; they must be sorted.
  void BuildIndex();
  // Forgets the index; with unsorted, chains are walked from then on.
  void DropIndex(bool unsorted);

  // Per bucket, each distinct name of the chain with its first and last
  // entry, so that long chains are searched and extended in log time.
  struct ChainIndex;
  ChainIndex* index_ = nullptr;
  // Every chain was made by Insert, so each is in name order.
  bool sorted_ = true;

  // The bucket heads: a full array once many buckets are in use; until then
  // only the buckets in use, by ascending bucket, so that the many small
  // tables (a function's locals) cost bytes per name, not per bucket.
  int* heads_ = nullptr;
  std::vector<std::pair<int, int>> few_heads_;
  int bits_ = 0;
  int buckets_ = 1;  // heads held: HeldBuckets(bits_)
  int in_use_ = 0;
  int* links_ = nullptr;
  int capacity_ = 0;  // as the table counts it (Size)
  int slots_ = 0;     // allocated: grown by doubling as entries come
  _VH_Entry* entries_ = nullptr;
  int count_ = 0;
  Dictionary* pool_;
  String error_;
};
