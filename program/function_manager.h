#pragma once
// The function table of a compiled program: internal functions with their
// code segment and entry offset, and external functions that the run-time
// engine finds in plug-in libraries. Each function has flags, parameters and
// a table of its locals whose first entries are the parameters. Names are
// case-insensitive and live in the string pool. Written as "func".

#include <string>
#include <unordered_map>

#include "core/containers/list.h"
#include "core/strings/string.h"
#include "program/variable_hash.h"

class Dictionary;
class OxelApplication;
class TaggedFile;

// Function flags.
enum {
  FUNCTION_EXTERNAL = 0x01,            // in a plug-in library: no segment
  FUNCTION_COMPRESSWHITESPACE = 0x02,  // compresses the whitespace of its output
  FUNCTION_ERROROUTPUTLEVELON = 0x04,
  FUNCTION_ERROROUTPUTLEVELOFF = 0x08,
  FUNCTION_STDOUTINHERIT = 0x10,
  FUNCTION_PRIVATE = 0x20,  // private to its compiled file
};

class FunctionParameter {
 public:
  // A by-value parameter.
  FunctionParameter(int local, int name, String const& text);
  FunctionParameter(int local, int name, const char* text, int length, int by_reference);
  FunctionParameter(FunctionParameter& other);
  FunctionParameter& operator=(FunctionParameter const&) = delete;
  virtual ~FunctionParameter();

  int name_index() const { return name_index_; }
  String const& name() const { return name_; }
  int by_reference() const { return by_reference_; }
  int local() const { return local_; }

 private:
  int name_index_;  // pool index
  String name_;
  int by_reference_;  // 1: the caller's variable itself is passed
  int local_;         // entry of the parameter in the function's locals
};

class Function {
 public:
  // A function without parameters and with an empty locals table.
  Function(Dictionary* pool, int index, int flags, int segment, int offset, int name, const char* text, int length);
  // Index, flags, name index and name of another function; no segment, no
  // parameters, empty locals.
  Function(int index, Function* other, Dictionary* pool);
  // Full copy over the given pool, the locals with clones of their values.
  Function(OxelApplication* application, Dictionary* pool, Function& other);
  Function(Function const&) = delete;
  Function& operator=(Function const&) = delete;
  virtual ~Function();

  // Adds a parameter (length -1: up to the NUL) and its local; the local's number.
  int AddParameter(int by_reference, const char* name, int length);
  // Adds the parameters of a declaration such as "a, b var, c VAR".
  void SetParameters(const char* text, int length);

  int index() const { return index_; }
  int flags() const { return flags_; }
  int name_index() const { return name_index_; }
  String const& name() const { return name_; }
  List<FunctionParameter>& parameters() { return parameters_; }
  int segment() const { return segment_; }
  int offset() const { return offset_; }
  VariableHash& locals() { return locals_; }

 private:
  friend class FunctionManager;

  int index_;
  int flags_;
  int name_index_;
  String name_;
  List<FunctionParameter> parameters_{1};
  int segment_;
  int offset_;
  Dictionary* pool_;
  void* reserved_ = nullptr;  // unused here; null in copies
  VariableHash locals_;
};

class FunctionManager {
 public:
  // Empty table of 2^bits buckets and 64 slots.
  FunctionManager(Dictionary* pool, int bits);
  // Copy for a running program over the given pool.
  FunctionManager(OxelApplication* application, Dictionary* pool, FunctionManager& other);
  FunctionManager(FunctionManager const&) = delete;
  FunctionManager& operator=(FunctionManager const&) = delete;
  virtual ~FunctionManager();

  // The first function of that name ignoring case (length -1: up to the NUL), or null.
  virtual Function* Function_Get(const char* name, int length);
  // The last error text.
  virtual String const& error();
  // Keeps the text as the error (a String without a buffer changes nothing); returns 0.
  virtual int Error(String const& text);

  // The bucket of a name (length -1: up to the NUL).
  unsigned int hash(const char* name, int length);

  // Adds an internal function at an offset of a segment.
  Function* Function_Add(int segment, int offset, const char* name, int length, const char* parameters,
                         int parameters_length, int flags);
  // Adds an external declaration: flags with FUNCTION_EXTERNAL, no segment.
  Function* Function_Add(const char* name, int length, int flags);
  // Adds a copy of another table's function without a segment.
  Function* Function_Add(Function* other);
  // Links a made function into the table under a name; the table owns it.
  Function* Function_Add(Function* function, const char* name, int length);

  // The section "func", left open for the next section to close.
  bool Write(TaggedFile* file);
  // Replaces the table with the section "func"; unchanged on failure. The
  // pool must have been read first.
  bool Read(TaggedFile* file);

  // The function of a number, or null.
  Function* Function_Index(int number) { return number >= 0 && number < count_ ? functions_[number] : nullptr; }
  int Entries() const { return count_; }
  int bucket_bits() const { return bits_; }
  int buckets_in_use() const { return in_use_; }

 private:
  int Compare(const char* name, int length, Function* function);
  // The name folded as names compare, for the first-of-a-name index.
  static std::string Key(const char* name, int length);
  // Links the functions added since the last call into their chains.
  void Link();

  String error_;
  int* heads_;
  int bits_;
  int buckets_;  // heads held: HeldBuckets(bits_)
  int in_use_ = 0;
  int* links_;
  Function** functions_;
  int capacity_;
  int count_ = 0;
  Dictionary* pool_;
  int linked_ = 0;  // functions [0, linked_) are in their chains
  std::unordered_map<std::string, int> first_;  // folded name -> first function
};
