/*
 * Keeps functions in an array indexed by number, with two ways to reach them by name: first_
 * answers lookups from the folded name, while the heads_ and links_ chains are what the "func"
 * section stores. Adding a function fills its slot and first_ but leaves the chains alone; Link
 * threads new functions into them when the table is written or copied. Read builds a section in
 * fresh arrays, checks it, and then swaps it in and refills first_. Records refer to names by pool
 * index, so the table and its pool must stay matched.
 */
#include "program/function_manager.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/strings/hashing.h"
#include "program/dictionary.h"
#include "program/section_io.h"
#include "program/tagged_file.h"

namespace {

// Slots a new table starts with, and the least it grows by. A table that Read sized to exactly 2
// functions grows to 66 on the next add.
constexpr int kSlotStep = 64;
constexpr int kFunc = TaggedFile_Tag("func");
constexpr int kLocalsBits = 8;
constexpr int kLocalsCapacity = 64;

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

FunctionParameter::FunctionParameter(int local, int name, String const& text)
    : name_index_(name), name_(text), by_reference_(0), local_(local) {}

FunctionParameter::FunctionParameter(int local, int name, const char* text, int length, int by_reference)
    : name_index_(name), name_(text, length), by_reference_(by_reference), local_(local) {}

FunctionParameter::FunctionParameter(FunctionParameter& other)
    : name_index_(other.name_index_), name_(other.name_), by_reference_(other.by_reference_), local_(other.local_) {}

FunctionParameter::~FunctionParameter() {}

Function::Function(Dictionary* pool, int index, int flags, int segment, int offset, int name, const char* text,
                   int length)
    : index_(index),
      flags_(flags),
      name_index_(name),
      name_(text, length),
      segment_(segment),
      offset_(offset),
      pool_(pool),
      locals_(pool, kLocalsBits, kLocalsCapacity, 0) {}

// The name index copied here belongs to the other function's pool, so Function_Add(Function*)
// replaces it afterwards and adds the parameters itself.
Function::Function(int index, Function* other, Dictionary* pool)
    : index_(index),
      flags_(other->flags_),
      name_index_(other->name_index_),
      name_(other->name_),
      segment_(-1),
      offset_(-1),
      pool_(pool),
      locals_(pool, kLocalsBits, kLocalsCapacity, 0) {}

// Pool indices and local numbers carry over unchanged, so the given pool must hold the same
// strings at the same indices as the one the other table uses.
Function::Function(OxelApplication* application, Dictionary* pool, Function& other)
    : index_(other.index_),
      flags_(other.flags_),
      name_index_(other.name_index_),
      name_(other.name_),
      segment_(other.segment_),
      offset_(other.offset_),
      pool_(pool),
      locals_(application, pool, other.locals_, true) {
  // Parameters go straight into the list because locals_ was copied above; AddParameter would
  // insert into the locals as well.
  for (FunctionParameter* p = other.parameters_.First(); p != nullptr; p = other.parameters_.Next())
    parameters_.Insert(new FunctionParameter(*p), LIST_LAST);
}

Function::~Function() {}

// The pool index of the name is the key of the new local. Parameters have to be added before other
// locals if their local numbers are to match their positions.
int Function::AddParameter(int by_reference, const char* name, int length) {
  if (length == -1) length = static_cast<int>(strlen(name));
  int index = pool_->Entry_Add(name, length);
  int local = locals_.Insert(index, nullptr, -1, nullptr);
  parameters_.Insert(new FunctionParameter(local, index, name, length, by_reference), LIST_LAST);
  return local;
}

// Each piece between commas is trimmed and its first word taken as the name. In "a, b var, c VAR"
// a is by value, b and c are by reference, and they become locals 0, 1 and 2.
void Function::SetParameters(const char* text, int length) {
  if (text == nullptr || length == 0) return;
  String all(text, length);
  // There can be one piece more than there are commas. "a, b var, c VAR," has three commas and
  // gets room for four, but the loop runs to the number split reports, which leaves out the empty
  // end.
  int max = all.freq(",") + 1;
  String* pieces = new String[max];
  int n = split(all, pieces, max, ",");
  for (int i = 0; i < n; ++i) {
    String& piece = pieces[i];
    piece.StripWhitespace();
    const char* p = piece.buffer;
    // For an empty piece the length test fails first, so p is not read even if it is null.
    int end = 0;
    while (end < piece.length && !IsWhitespace(p[end])) ++end;
    int by_reference = 0;
    if (end < piece.length) {
      String rest = piece.from(end + 1);
      rest.StripWhitespace();
      // The whole remainder has to be the word, so "x var" is by reference but "x variable" and "x
      // var y" stay by value.
      by_reference = rest.length == 3 && memcmpi(rest.buffer, "var", 3) == 0;
    }
    AddParameter(by_reference, p != nullptr ? p : "", end);
  }
  delete[] pieces;
}

// HeldBuckets decides how many heads are allocated, while bits_ keeps the width as given, for the
// section. At 28 bits, a head for each of the 268435456 buckets would take a gigabyte.
FunctionManager::FunctionManager(Dictionary* pool, int bits)
    : error_("", 0),
      heads_(new int[HeldBuckets(bits)]),
      bits_(bits),
      buckets_(HeldBuckets(bits)),
      links_(new int[kSlotStep]),
      functions_(new Function*[kSlotStep]()),
      capacity_(kSlotStep),
      pool_(pool) {
  // Numbers start at 0, so -1 marks an empty bucket, and in links_ the end of a chain.
  for (int i = 0; i < buckets_; ++i) heads_[i] = -1;
  for (int i = 0; i < capacity_; ++i) links_[i] = -1;
}

FunctionManager::FunctionManager(OxelApplication* application, Dictionary* pool, FunctionManager& other)
    : error_("", 0),
      heads_(new int[other.buckets_]),
      bits_(other.bits_),
      buckets_(other.buckets_),
      in_use_(other.in_use_),
      links_(new int[other.capacity_]),
      functions_(new Function*[other.capacity_]()),
      capacity_(other.capacity_),
      count_(other.count_),
      pool_(pool) {
  // The copy marks all its functions as linked, so the source's chains must be complete first; a
  // function still waiting there would never enter a chain of the copy.
  other.Link();
  // Taken again because the initializer ran before Link, which may have put the first function
  // into some buckets.
  in_use_ = other.in_use_;
  // Chains hold function numbers, not pointers, and the copies keep their numbers, so heads and
  // links can be copied as they are.
  memcpy(heads_, other.heads_, sizeof(int) * buckets_);
  memcpy(links_, other.links_, sizeof(int) * capacity_);
  for (int i = 0; i < count_; ++i) functions_[i] = new Function(application, pool, *other.functions_[i]);
  first_ = other.first_;
  linked_ = count_;
}

FunctionManager::~FunctionManager() {
  for (int i = 0; i < count_; ++i) delete functions_[i];
  delete[] functions_;
  delete[] links_;
  delete[] heads_;
}

String const& FunctionManager::error() { return error_; }

int FunctionManager::Error(String const& text) {
  if (text.buffer != nullptr) error_ = text;
  return 0;
}

// The mask reaches every bucket only if buckets_ is a power of two. With 256 buckets it is 255,
// and "f" falls into bucket 71.
unsigned int FunctionManager::hash(const char* name, int length) {
  if (length == -1) length = static_cast<int>(strlen(name));
  return hashi(name, static_cast<unsigned int>(length), 0) & static_cast<unsigned int>(buckets_ - 1);
}

// Length decides before any letter does, so "b" sorts ahead of "ab". Zero means the same name
// ignoring case.
int FunctionManager::Compare(const char* name, int length, Function* function) {
  int other = function->name_.length;
  if (length != other) return length < other ? -1 : 1;
  return memcmpi(name, function->name_.buffer, length);
}

// The folding has to agree with memcmpi, or first_ and the chains would disagree on which names
// are equal. The unsigned cast keeps bytes from 0x80 up from turning negative.
std::string FunctionManager::Key(const char* name, int length) {
  if (name == nullptr || length <= 0) return std::string();
  std::string key(name, static_cast<size_t>(length));
  for (char& c : key) c = static_cast<char>(oxel_tolower(static_cast<unsigned char>(c)));
  return key;
}

// Works for functions that Link has not reached yet, and walks no chain, so a looping chain from a
// file cannot hold it up.
Function* FunctionManager::Function_Get(const char* name, int length) {
  if (length == -1) length = static_cast<int>(strlen(name));
  // The first function of a name is the first in its chain: names equal
  // ignoring case follow each other in the order they were added.
  auto found = first_.find(Key(name, length));
  return found != first_.end() ? functions_[found->second] : nullptr;
}

// The other overloads end here. The slot taken is count_, so the function must have been made with
// count_ as its index and nothing added since.
Function* FunctionManager::Function_Add(Function* function, const char* name, int length) {
  if (length == -1) length = static_cast<int>(strlen(name));
  if (count_ == capacity_) {
    // 64 slots, then doubling: the 65th function makes 128 slots, and many
    // functions cost linear time.
    int capacity = capacity_ + (capacity_ < kSlotStep ? kSlotStep : capacity_);
    int* links = new int[capacity];
    Function** functions = new Function*[capacity]();
    memcpy(links, links_, sizeof(int) * capacity_);
    memcpy(functions, functions_, sizeof(Function*) * capacity_);
    for (int i = capacity_; i < capacity; ++i) links[i] = -1;
    delete[] links_;
    delete[] functions_;
    links_ = links;
    functions_ = functions;
    capacity_ = capacity;
  }
  int number = count_++;
  functions_[number] = function;
  links_[number] = -1;
  // emplace leaves an existing key alone: after "Foo" as number 0, adding "foo" as number 1 keeps
  // every spelling of the name on 0.
  first_.emplace(Key(name, length), number);
  return function;
}

void FunctionManager::Link() {
  // Functions added since the last call join their bucket's chain, which
  // stays sorted by length, then ignoring case, equal names in the order of
  // adding. Done in one merge per bucket rather than a walk per function.
  if (linked_ >= count_) return;
  // Numbers are collected in ascending order, which lets the stable sort below keep equal names in
  // the order of adding.
  std::vector<std::vector<int>> pending(static_cast<size_t>(buckets_));
  for (int f = linked_; f < count_; ++f)
    pending[hash(functions_[f]->name_.buffer ? functions_[f]->name_.buffer : "", functions_[f]->name_.length)]
        .push_back(f);
  auto before = [&](int a, int b) {
    String const& x = functions_[a]->name_;
    return Compare(x.buffer, x.length, functions_[b]) < 0;
  };
  for (int b = 0; b < buckets_; ++b) {
    std::vector<int>& added = pending[static_cast<size_t>(b)];
    if (added.empty()) continue;
    std::stable_sort(added.begin(), added.end(), before);
    // Write stores this count ahead of the bucket records, so it goes up only when an empty bucket
    // gets its first function.
    if (heads_[b] == -1) ++in_use_;
    // Points at the number to be changed, first the head and later the link of the function just
    // passed, so inserting at the front and further in take the same steps.
    int* link = &heads_[b];
    size_t next = 0;
    // A chain read from a file may loop: the walk passes at most every
    // linked function once.
    int passed = 0;
    // With ab (1) and abc (0) chained as 1, 0, adding AB (2) and b (3) sorts to 3, 2. Function 3
    // goes before 1; 2 equals 1 ignoring case, so it passes 1 and stops before 0, giving 3, 1, 2,
    // 0.
    while (next < added.size()) {
      int existing = *link;
      bool linked = existing >= 0 && existing < linked_;
      if (linked && passed < linked_ && !before(added[next], existing)) {
        link = &links_[existing];
        ++passed;
        continue;
      }
      links_[added[next]] = linked ? existing : -1;
      *link = added[next];
      link = &links_[added[next]];
      ++next;
    }
  }
  linked_ = count_;
}

Function* FunctionManager::Function_Add(int segment, int offset, const char* name, int length, const char* parameters,
                                        int parameters_length, int flags) {
  if (length == -1) length = static_cast<int>(strlen(name));
  int index = pool_->Entry_Add(name, length);
  Function* function = new Function(pool_, count_, flags, segment, offset, index, name, length);
  function->SetParameters(parameters, parameters_length);
  return Function_Add(function, name, length);
}

Function* FunctionManager::Function_Add(const char* name, int length, int flags) {
  if (length == -1) length = static_cast<int>(strlen(name));
  int index = pool_->Entry_Add(name, length);
  Function* function = new Function(pool_, count_, flags | FUNCTION_EXTERNAL, -1, -1, index, name, length);
  return Function_Add(function, name, length);
}

Function* FunctionManager::Function_Add(Function* other) {
  // The other function's index means nothing in this pool, so the name is entered here and gets
  // its own.
  int index = pool_->Entry_Add(other->name_.buffer, other->name_.length);
  Function* function = new Function(count_, other, pool_);
  function->name_index_ = index;
  // Locals of the other function that are not parameters are not carried over.
  for (FunctionParameter* p = other->parameters_.First(); p != nullptr; p = other->parameters_.Next())
    function->AddParameter(p->by_reference(), p->name().buffer ? p->name().buffer : "", p->name().length);
  return Function_Add(function, other->name_.buffer ? other->name_.buffer : "", other->name_.length);
}

bool FunctionManager::Write(TaggedFile* file) {
  // Links are written for every function, so those added since the last call must be in their
  // chains first.
  Link();
  if (!file->Section_Start(kFunc)) {
    Error(file->error());
    return false;
  }
  SectionBytes out;
  out.U16(static_cast<unsigned int>(in_use_));
  out.U8(static_cast<unsigned int>(bits_));
  out.I32(count_);
  for (int b = 0; b < buckets_; ++b) {
    // Each record carries its bucket number, so empty buckets take no space, and Read starts with
    // every head at -1.
    if (heads_[b] == -1) continue;
    out.U16(static_cast<unsigned int>(b));
    out.I32(heads_[b]);
  }
  for (int f = 0; f < count_; ++f) out.I32(links_[f]);
  auto flush = [&]() {
    int n = static_cast<int>(out.bytes().size());
    bool ok = file->Section_Write(out.bytes().data(), n) == n;
    out.Clear();
    if (!ok) Error(file->error());
    return ok;
  };
  for (int f = 0; f < count_; ++f) {
    Function* function = functions_[f];
    out.I32(function->name_index_);
    out.I32(function->parameters_.Entries());
    out.I32(function->flags_);
    out.I32(function->segment_);
    out.I32(function->offset_);
    for (FunctionParameter* p = function->parameters_.First(); p != nullptr; p = function->parameters_.Next()) {
      out.I32(p->name_index());
      out.I32(p->by_reference());
      out.I32(p->local());
    }
    // locals_.Write sends its bytes directly to the file, so the record must go out before it. The
    // first flush also carries the head, buckets and links.
    if (!flush()) return false;
    if (!function->locals_.Write(file)) {
      Error(function->locals_.error());
      return false;
    }
  }
  // Without functions this sends the 7-byte head and nothing else; otherwise the buffer is already
  // empty.
  return flush();
}

bool FunctionManager::Read(TaggedFile* file) {
  int size = 0;
  if (!file->Section_Read_Start(kFunc, &size)) {
    Error(file->error());
    return false;
  }
  // Counts down the bytes the section still claims to have, so that a count can be refused before
  // anything is built from it.
  long long remaining = size;
  auto read = [&](char* buffer, long long length) {
    String error;
    if (!SectionReadFully(file, buffer, length, error)) {
      Error(error);
      return false;
    }
    remaining -= length;
    return true;
  };
  auto fail = [&](const char* text) {
    Error(String(text, -1));
    return false;
  };

  char head[7];
  if (!read(head, 7)) return false;
  unsigned int bucket_entries = SectionU16(head);
  unsigned int bits = static_cast<unsigned char>(head[2]);
  unsigned int count = static_cast<unsigned int>(SectionI32(head + 3));
  if (bits > 32) return fail("function_list_header.bucket_bits out of range");
  // Shifting by 32 is undefined, hence the remainder, which makes 32 bits one bucket. 29 bits give
  // 536870912, one more than the limit below; 28 pass.
  unsigned int buckets = 1u << (bits % 32);
  if (buckets > 0x1FFFFFFF) return fail("read_bucket_size out of range");
  // The limit keeps the count positive as an int. The size check further down takes 6 bytes for a
  // bucket and 24 for a function: 4 for its link and 20 for its fixed record.
  if (count > 0xFFFFFFF) return fail("function_list_header.function_count out of range");
  if (bucket_entries & 0x8000) return fail("function_list_header.bucket_entries out of range");
  // Nothing is allocated for counts the section cannot hold.
  if (6LL * bucket_entries + 24LL * count > remaining) return fail("Unexpected end of file");

  // The section's size is only a claim: records are read in steps before
  // anything is sized by the counts, so a count the file cannot back never
  // allocates.
  std::vector<char> records;
  auto read_records = [&](long long length) {
    records.clear();
    while (static_cast<long long>(records.size()) < length) {
      long long want = length - static_cast<long long>(records.size());
      // At most 1 MB is added before the file has to supply it. A claim of 89000000 links, 356 MB,
      // fails in the first step if the file is tiny.
      if (want > (1 << 20)) want = 1 << 20;
      size_t at = records.size();
      records.resize(at + static_cast<size_t>(want));
      if (!read(records.data() + at, want)) return false;
    }
    return true;
  };
  int held = HeldBuckets(static_cast<int>(bits));
  int* heads = new int[held];
  for (int b = 0; b < held; ++b) heads[b] = -1;
  bool ok = read_records(6LL * bucket_entries);
  for (unsigned int i = 0; ok && i < bucket_entries; ++i) {
    unsigned int index = SectionU16(records.data() + 6 * i);
    if ((index & 0x8000) || index >= buckets) {
      ok = fail("function_hash_bucket.index out of range");
      break;
    }
    heads[index] = SectionI32(records.data() + 6 * i + 2);
  }
  if (ok) ok = read_records(4LL * count);
  // One slot is made even when reading has failed or the count is 0, so the cleanup can treat both
  // arrays alike.
  int* links = new int[ok && count > 0 ? count : 1];
  Function** functions = new Function*[ok && count > 0 ? count : 1]();
  int made = 0;
  for (unsigned int f = 0; ok && f < count; ++f) links[f] = SectionI32(records.data() + 4 * f);
  records = std::vector<char>();

  for (unsigned int j = 0; ok && j < count; ++j) {
    char header[20];
    if (!read(header, 20)) {
      ok = false;
      break;
    }
    int name = SectionI32(header);
    unsigned int parameter_count = static_cast<unsigned int>(SectionI32(header + 4));
    int length = 0;
    const char* text = pool_->Entry(name, &length);
    if (text == nullptr) {
      ok = fail("Invalid function header name index");
      break;
    }
    Function* function =
        new Function(pool_, static_cast<int>(j), SectionI32(header + 8), SectionI32(header + 12),
                     SectionI32(header + 16), name, text, length);
    // Recorded before its parameters are read, so that a later failure deletes this function too.
    functions[made++] = function;
    // 12 times this limit is 2147483640, which still fits in an int.
    if (parameter_count > 0x0AAAAAAA) {
      ok = fail("function_header.parameter_count out of range");
      break;
    }
    if (12LL * parameter_count > remaining) {
      ok = fail("Unexpected end of file");
      break;
    }
    for (unsigned int p = 0; ok && p < parameter_count; ++p) {
      char record[12];
      if (!read(record, 12)) {
        ok = false;
        break;
      }
      int parameter_name = SectionI32(record);
      const char* parameter_text = pool_->Entry(parameter_name, &length);
      if (parameter_text == nullptr) {
        ok = fail("Invalid function parameter name index");
        break;
      }
      // Inserted without AddParameter because the locals, parameters included, come from the
      // section next.
      function->parameters_.Insert(new FunctionParameter(SectionI32(record + 8), parameter_name, parameter_text,
                                                         length, SectionI32(record + 4)),
                                   LIST_LAST);
    }
    if (!ok) break;
    if (!function->locals_.Read(file)) {
      Error(function->locals_.error());
      ok = false;
      break;
    }
    // The locals are read past the lambda, so their bytes are taken off here: one bucket and one
    // entry make 7 + 6 + 8 = 21.
    remaining -= 7LL + 6LL * function->locals_.buckets_in_use() + 8LL * function->locals_.Entries();
  }
  // Chains must stay inside the table.
  for (int b = 0; ok && b < held; ++b)
    if (heads[b] < -1 || heads[b] >= static_cast<int>(count)) ok = fail("function_hash_bucket.first out of range");
  // This checks the range but not for loops; Link limits its walk for that reason.
  for (unsigned int f = 0; ok && f < count; ++f)
    if (links[f] < -1 || links[f] >= static_cast<int>(count)) ok = fail("function_list.next out of range");

  // The members other than error_ are untouched up to here, so the old table stays in use after a
  // failure.
  if (!ok) {
    for (int i = 0; i < made; ++i) delete functions[i];
    delete[] functions;
    delete[] links;
    delete[] heads;
    return false;
  }
  file->Section_Read_End();
  for (int i = 0; i < count_; ++i) delete functions_[i];
  delete[] functions_;
  delete[] links_;
  delete[] heads_;
  heads_ = heads;
  bits_ = static_cast<int>(bits);
  buckets_ = held;
  in_use_ = static_cast<int>(bucket_entries);
  links_ = links;
  functions_ = functions;
  // The capacity is exact, so the next add grows the arrays. The chains came with the section, so
  // Link has only later functions to place.
  capacity_ = count_ = linked_ = static_cast<int>(count);
  first_.clear();
  // Going up by number leaves the lowest number for each name, just as adding them one by one
  // would.
  for (int f = 0; f < count_; ++f) first_.emplace(Key(functions_[f]->name_.buffer, functions_[f]->name_.length), f);
  return true;
}
