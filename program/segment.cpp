/*
 * Keeps compiled code as numbered byte buffers that grow, and moves the whole set to and from one
 * section of a tagged file. Positional writes and reads return the position after the value, or
 * -1, so calls can be chained; all of them pass through Store and Load, which fix the byte order
 * as little-endian. Segments made by SegmentManager::Read share one block of code, and a segment
 * takes a buffer of its own at its first write. The manager owns the segments through a slot table
 * in which the start slot may still be null.
 */
#include "program/segment.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "program/section_io.h"
#include "program/tagged_file.h"

namespace {

constexpr int kSlotStep = 64;
constexpr int kSegs = TaggedFile_Tag("segs");

// With blocks of 8192 bytes, 8193 gives 16384 and 8192 stays as it is. The sum is 64-bit because
// size plus a block can pass the int range.
long long RoundUp(long long size) {
  return (size + SEGMENT_BLOCK_SIZE - 1) / SEGMENT_BLOCK_SIZE * SEGMENT_BLOCK_SIZE;
}

// The listing's own names of the instructions; words missing here print as
// illegal.
struct ListedWord {
  unsigned short word;
  const char* name;
};

// Only names are kept here; Dump takes the operands from the high bits of the word. 0x4025 has
// 0x4000 set and carries one dword, 0x5301 also has 0x1000 set and carries two, so an entry's bits
// must agree with what is written after the word.
constexpr ListedWord kListing[] = {
    {0x0000, "noop"},
    {0x0007, "pushd"},
    {0x0009, "pushn"},
    {0x000B, "pop"},
    {0x000F, "popd"},
    {0x0011, "popn"},
    {0x0013, "spush"},
    {0x0014, "spop"},
    {0x0015, "out"},
    {0x0016, "add"},
    {0x0017, "sub"},
    {0x0018, "cat"},
    {0x0019, "bitand"},
    {0x001A, "bitor"},
    {0x001B, "bitxor"},
    {0x001C, "bitoc"},
    {0x001D, "bitsl"},
    {0x001E, "bitsr"},
    {0x001F, "div"},
    {0x0020, "mul"},
    {0x0021, "mod"},
    {0x0022, "rounds"},
    {0x0023, "crypt"},
    {0x0024, "pow"},
    {0x0025, "roundf"},
    {0x002C, "cmp"},
    {0x002D, "and"},
    {0x002E, "or"},
    {0x002F, "in"},
    {0x0030, "cin"},
    {0x0031, "ein"},
    {0x0032, "ecin"},
    {0x0033, "eq"},
    {0x0034, "ne"},
    {0x0035, "ge"},
    {0x0036, "le"},
    {0x0037, "lt"},
    {0x0038, "gt"},
    {0x0039, "not"},
    {0x003A, "dup"},
    {0x003B, "ret"},
    {0x003C, "retn"},
    {0x003E, "elem"},
    {0x0040, "memb"},
    {0x0042, "store"},
    {0x0043, "exit"},
    {0x0045, "op_do_file"},
    {0x0046, "op_do_function"},
    {0x0047, "hide"},
    {0x0048, "lockfile"},
    {0x0049, "lockfile_end"},
    {0x0051, "out_comp"},
    {0x0057, "refer"},
    {0x005A, "isnull"},
    {0x0105, "export"},
    {0x0108, "pop3delete"},
    {0x010B, "op_smtp_end"},
    {0x0200, "dbopen"},
    {0x0201, "dbclose"},
    {0x0202, "dbskip"},
    {0x0203, "dbgo"},
    {0x0204, "dbadd"},
    {0x0205, "dbupdate"},
    {0x0206, "dbdelete"},
    {0x0207, "dbundelete"},
    {0x0208, "dbprimary"},
    {0x0209, "dbfind"},
    {0x020A, "dbsetindex"},
    {0x020B, "dbmakeindex"},
    {0x020C, "dbpack"},
    {0x020D, "dbreindex"},
    {0x020E, "dbcreate"},
    {0x0210, "dbopenview"},
    {0x0211, "dbcloseview"},
    {0x0212, "dbquery"},
    {0x0213, "dbfilter"},
    {0x0214, "dbrevealstructuredb"},
    {0x0215, "dbrevealstructureagg"},
    {0x4001, "pushc"},
    {0x4002, "pushi"},
    {0x4004, "pushs"},
    {0x4005, "pushg"},
    {0x4006, "pushl"},
    {0x400A, "pushnc"},
    {0x400C, "pops"},
    {0x400D, "popg"},
    {0x400E, "popl"},
    {0x4012, "popnc"},
    {0x4025, "jmp"},
    {0x4026, "jmp_eq"},
    {0x4027, "jmp_lt"},
    {0x4028, "jmp_gt"},
    {0x4029, "jmp_le"},
    {0x402A, "jmp_ge"},
    {0x402B, "jmp_ne"},
    {0x403D, "call"},
    {0x4044, "lineno"},
    {0x404A, "sourcefile"},
    {0x404C, "erroutput"},
    {0x404D, "poplvnc"},
    {0x404E, "localize"},
    {0x404F, "localizev"},
    {0x4050, "stdoutput"},
    {0x4101, "import"},
    {0x4102, "importf"},
    {0x4103, "import_loop"},
    {0x4104, "import_stop"},
    {0x4106, "pop3"},
    {0x4107, "pop3loop"},
    {0x4109, "pop3stop"},
    {0x410A, "op_smtp"},
    {0x410C, "op_http"},
    {0x410D, "op_http_loop"},
    {0x410E, "op_http_stop"},
    {0x410F, "op_commerce"},
    {0x4110, "op_commerce_loop"},
    {0x4111, "op_commerce_stop"},
    {0x5008, "pushdc"},
    {0x5010, "popdc"},
    {0x504B, "tagerror"},
    {0x5301, "cmpgg"},
    {0x5302, "cmpgi"},
    {0x5303, "incg"},
    {0x5304, "modgg"},
    {0x5305, "storegi"},
    {0x8003, "pushf"},
};

const char* ListingName(unsigned short word) {
  for (ListedWord const& l : kListing)
    if (l.word == word) return l.name;
  return nullptr;
}

}  // namespace

// capacity_ is the nominal size in whole blocks and allocated_ the bytes really held: a new
// segment reports a block but has no buffer until the first Store.
Segment::Segment(int number)
    : number_(number), data_(nullptr), capacity_(SEGMENT_BLOCK_SIZE), used_(0), allocated_(0) {}

// Takes over data, which must come from new char[] with at least capacity bytes, as the destructor
// releases it with delete[].
Segment::Segment(int number, char* data, int capacity, int used)
    : number_(number), data_(data), capacity_(capacity), used_(used), allocated_(capacity) {}

// data_ points into the vector, and the share keeps that vector alive; it must not be resized from
// here on, or data_ would dangle. An empty segment takes no share and has no buffer.
Segment::Segment(int number, std::shared_ptr<std::vector<char>> const& block, int offset, int used)
    : number_(number),
      data_(used > 0 ? block->data() + offset : nullptr),
      capacity_(used),
      used_(used),
      allocated_(used),
      shared_(used > 0 ? block : nullptr) {}

// A shared segment copies just the pointer and the share. Otherwise the copy gets a buffer of
// equal size, but only the used bytes are copied, since those after them were not yet set.
Segment::Segment(Segment& other)
    : number_(other.number_),
      data_(other.shared_ ? other.data_ : other.allocated_ > 0 ? new char[other.allocated_] : nullptr),
      capacity_(other.capacity_),
      used_(other.used_),
      reserved_(other.reserved_),
      allocated_(other.allocated_),
      shared_(other.shared_) {
  if (!shared_ && used_ > 0) memcpy(data_, other.data_, used_);
}

Segment::~Segment() {
  if (!shared_) delete[] data_;
}

// A shared segment has allocated_ equal to used_, so the new buffer holds all its code. The share
// is dropped after the copy because this may be its last holder, and the block would go with it.
void Segment::Unshare() {
  char* data = new char[allocated_];
  memcpy(data, data_, used_);
  data_ = data;
  shared_.reset();
}

const char* Segment::data() const { return data_ != nullptr ? data_ : ""; }

// Raises the nominal size only; Reserve does the allocating.
void Segment::Grow(int size) {
  long long capacity = RoundUp(size);
  if (capacity > capacity_) capacity_ = static_cast<int>(capacity);
}

// Gives back the spare room left by doubling. A later write past the end allocates again; shared
// code is left alone because its bytes belong to the block.
void Segment::Trim() {
  if (shared_ || allocated_ == used_) return;
  char* data = used_ > 0 ? new char[used_] : nullptr;
  if (used_ > 0) memcpy(data, data_, used_);
  delete[] data_;
  data_ = data;
  allocated_ = used_;
}

// The buffer must be the segment's own, as it is deleted here. From 64 bytes, a write ending at 66
// gets 128, while one ending at 1000 gets exactly 1000.
void Segment::Reserve(long long end) {
  if (end <= allocated_) return;
  // The bytes are allocated as they are written, doubling, so that a
  // program of many small functions does not hold 8192 bytes for each, and
  // long code copies each byte a bounded number of times.
  // Only the used bytes are copied and the rest is zeroed as writes reach
  // it, so that the doubled space costs no memory before code fills it.
  long long allocated = allocated_ < 64 ? 64 : allocated_ * 2;
  if (allocated < end) allocated = end;
  char* data = new char[allocated];
  if (used_ > 0) memcpy(data, data_, used_);
  delete[] data_;
  data_ = data;
  allocated_ = allocated;
}

int Segment::Store(int pos, unsigned long long value, int size) {
  // Checked in 64 bits before anything changes, so a refused write leaves the segment as it was.
  if (pos < 0 || static_cast<long long>(pos) + size > 0x7FFFFFFF) return -1;
  int end = pos + size;
  if (end >= capacity_) Grow(end);
  // Must come before Reserve, which would otherwise delete[] memory that belongs to the shared
  // vector.
  if (shared_) Unshare();
  Reserve(end);
  // Fills the gap when writing beyond the end: with 4 bytes used, a word at 10 zeroes bytes 4 to 9
  // and leaves 12 used.
  if (pos > used_) memset(data_ + used_, 0, pos - used_);
  for (int i = 0; i < size; ++i) data_[pos + i] = static_cast<char>(value >> (8 * i));
  // Overwriting earlier code keeps the length, so a value can be patched in place.
  if (end > used_) used_ = end;
  return end;
}

// Does no range check; callers test Fits first. The cast to unsigned char stops a byte such as
// 0x80 from spreading its sign over the higher bits.
unsigned long long Segment::Load(int pos, int size) const {
  unsigned long long v = 0;
  for (int i = 0; i < size; ++i)
    v |= static_cast<unsigned long long>(static_cast<unsigned char>(data_[pos + i])) << (8 * i);
  return v;
}

int Segment::Write_Byte(int pos, unsigned char value) { return Store(pos, value, 1); }
int Segment::Write_Word(int pos, unsigned short value) { return Store(pos, value, 2); }
int Segment::Write_Dword(int pos, unsigned int value) { return Store(pos, value, 4); }
int Segment::Write_Double(int pos, double value) {
  unsigned long long bits;
  // Copies the bit pattern, not the numeric value, so Store can lay it out in the same byte order
  // as the integers.
  memcpy(&bits, &value, sizeof bits);
  return Store(pos, bits, 8);
}

// On -1 *value is left untouched, here and in the other reads.
int Segment::Read_Byte(int pos, unsigned char* value) {
  if (!Fits(pos, 1)) return -1;
  *value = static_cast<unsigned char>(Load(pos, 1));
  return pos + 1;
}

int Segment::Read_Word(int pos, unsigned short* value) {
  if (!Fits(pos, 2)) return -1;
  *value = static_cast<unsigned short>(Load(pos, 2));
  return pos + 2;
}

int Segment::Read_Dword(int pos, unsigned int* value) {
  if (!Fits(pos, 4)) return -1;
  *value = static_cast<unsigned int>(Load(pos, 4));
  return pos + 4;
}

int Segment::Read_Double(int pos, double* value) {
  if (!Fits(pos, 8)) return -1;
  unsigned long long bits = Load(pos, 8);
  memcpy(value, &bits, sizeof bits);
  return pos + 8;
}

// Writes the bare code into the section the caller has open; an empty segment writes nothing and
// succeeds.
bool Segment::Write(TaggedFile* file) {
  int written = used_ > 0 ? file->Section_Write(data_, used_) : 0;
  return written == used_;
}

void Segment::Dump(const char* path, const char* expression, int length) {
  FILE* out = fopen(path, "w");
  if (out == nullptr) return;
  // The precision lets expression lack a terminating zero; a negative length prints up to the
  // terminator.
  fprintf(out, "\n\nExpression: %.*s\n", length, expression);
  // Each round decodes one instruction. A jmp at 0 with operand 12 prints position, name and
  // "dword:12", then moves pos to 6: two bytes of word, four of operand.
  int pos = 0;
  while (pos < used_) {
    unsigned short word;
    int next = Read_Word(pos, &word);
    // A single byte left at the end is no word and ends the listing.
    if (next < 0) break;
    fprintf(out, "%d\t", pos);
    const char* name = ListingName(word);
    if (name != nullptr)
      fprintf(out, "%s\t", name);
    else
      fprintf(out, "Illegal Instruction\n");
    pos = next;
    // A break inside the switches leaves only the switch, so cut carries the end of a truncated
    // operand out to the loop.
    bool cut = false;
    // Applied to unknown words too, so their operands are stepped over and the listing stays
    // aligned.
    switch (word & 0xC000) {
      case 0x4000: {
        unsigned int v;
        if ((next = Read_Dword(pos, &v)) < 0) {
          cut = true;
          break;
        }
        fprintf(out, "dword:%d", static_cast<int>(v));
        pos = next;
        break;
      }
      case 0x8000: {
        double v;
        if ((next = Read_Double(pos, &v)) < 0) {
          cut = true;
          break;
        }
        fprintf(out, "double:%f", v);
        pos = next;
        break;
      }
    }
    if (cut) break;
    switch (word & 0x3000) {
      case 0x1000: {
        unsigned int v;
        if ((next = Read_Dword(pos, &v)) < 0) {
          cut = true;
          break;
        }
        fprintf(out, ", dword:%d\n", static_cast<int>(v));
        pos = next;
        break;
      }
      case 0x2000: {
        double v;
        if ((next = Read_Double(pos, &v)) < 0) {
          cut = true;
          break;
        }
        fprintf(out, ", double:%f\n", v);
        pos = next;
        break;
      }
      case 0:
        fprintf(out, "\n");
        break;
    }
    if (cut) break;
  }
  fclose(out);
}

// Slot 0 is counted although it is null until Start makes it, so the first Segment_Add gets number
// 1.
SegmentManager::SegmentManager()
    : slots_(new Segment*[kSlotStep]()), capacity_(kSlotStep), count_(1), start_(0), error_("", 0) {}

// Null slots stay null, and segments that share a block go on sharing it in the copy until
// written. The error text is not copied.
SegmentManager::SegmentManager(SegmentManager& other)
    : slots_(new Segment*[other.capacity_]()),
      capacity_(other.capacity_),
      count_(other.count_),
      start_(other.start_),
      error_("", 0) {
  for (int i = 0; i < count_; ++i)
    if (other.slots_[i] != nullptr) slots_[i] = new Segment(*other.slots_[i]);
}

SegmentManager::~SegmentManager() { Clear(); }

// Walks to capacity_, which works because unused slots are null. It leaves slots_ null with the
// old counts, so the caller must install a new table or be the destructor.
void SegmentManager::Clear() {
  for (int i = 0; i < capacity_; ++i) delete slots_[i];
  delete[] slots_;
  slots_ = nullptr;
}

String const& SegmentManager::error() { return error_; }

int SegmentManager::Error(String const& text) {
  // A text without a buffer keeps the earlier error.
  if (text.buffer != nullptr) error_ = text;
  return 0;
}

Segment* SegmentManager::Start() {
  if (slots_[start_] == nullptr) slots_[start_] = new Segment(start_);
  return slots_[start_];
}

void SegmentManager::Trim() {
  for (int i = 0; i < capacity_; i++)
    if (slots_[i] != nullptr) slots_[i]->Trim();
}

Segment* SegmentManager::Segment_Add() {
  if (count_ == capacity_) {
    // 64 slots, then doubling, so that many functions cost linear time.
    int capacity = capacity_ + (capacity_ < kSlotStep ? kSlotStep : capacity_);
    Segment** slots = new Segment*[capacity]();
    // Only pointers move, so a Segment* handed out earlier stays valid.
    memcpy(slots, slots_, sizeof(Segment*) * capacity_);
    delete[] slots_;
    slots_ = slots;
    capacity_ = capacity;
  }
  Segment* segment = new Segment(count_);
  slots_[count_++] = segment;
  return segment;
}

// Null for a number out of range, and also for the start slot before Start has made it.
Segment* SegmentManager::segment(int number) const {
  return number >= 0 && number < count_ ? slots_[number] : nullptr;
}

bool SegmentManager::Write(TaggedFile* file) {
  if (!file->Section_Start(kSegs)) {
    Error(file->error());
    return false;
  }
  // A slot without a segment (no Start yet) is written as an empty segment.
  int table = 8 + 8 * count_;
  // Layout: count, start, an offset and size per segment, then the code. Offsets count from the
  // end of the table: sizes 10, 0 and 6 give a table of 32 bytes and offsets 0, 10 and 10.
  char* head = new char[table];
  SectionPutI32(head, count_);
  SectionPutI32(head + 4, start_);
  int offset = 0;
  for (int i = 0; i < count_; ++i) {
    int size = slots_[i] != nullptr ? slots_[i]->used() : 0;
    SectionPutI32(head + 8 + 8 * i, offset);
    SectionPutI32(head + 12 + 8 * i, size);
    offset += size;
  }
  bool ok = file->Section_Write(head, table) == table;
  delete[] head;
  // The code must follow in slot order without gaps, since the offsets were summed that way.
  for (int i = 0; ok && i < count_; ++i)
    if (slots_[i] != nullptr) ok = slots_[i]->Write(file);
  if (!ok || !file->Section_End()) {
    Error(file->error());
    return false;
  }
  return true;
}

// Checks and builds everything aside and replaces the old table last, so a failed read changes
// nothing but the error text.
bool SegmentManager::Read(TaggedFile* file) {
  int size = 0;
  if (!file->Section_Read_Start(kSegs, &size)) {
    Error(file->error());
    return false;
  }
  String short_read("Unexpected end of file", -1);
  char head[8];
  int got = file->Section_Read(kSegs, 0, head, 8);
  if (got != 8) {
    Error(got < 0 ? file->error() : short_read);
    return false;
  }
  int entries = SectionI32(head);
  int start = SectionI32(head + 4);
  // Also refuses a count of zero or less, as no start fits below it; Start indexes slots_ with
  // this number unchecked.
  if (start < 0 || start >= entries) {
    Error(String("segment_list.start out of range", -1));
    return false;
  }
  // Keeps the int products 8 * i below within range.
  if (static_cast<unsigned int>(entries) > 0xFFFFFFF) {
    Error(String("segment_list.entries out of range", -1));
    return false;
  }
  // Nothing is allocated for a count the section cannot hold.
  long long code = 8 + 8LL * entries;
  // Two entries need 24 bytes, so a section of 20 is refused here.
  if (code > size) {
    Error(short_read);
    return false;
  }
  // The section's size is only a claim: records and code are read in steps,
  // so a count or length the file cannot back never allocates.
  auto read = [&](std::vector<char>& bytes, long long offset, long long length) {
    // This start is the size of bytes before the call and hides the segment number above; new
    // bytes are appended after it.
    long long start = static_cast<long long>(bytes.size());
    while (static_cast<long long>(bytes.size()) - start < length) {
      long long done = static_cast<long long>(bytes.size()) - start;
      // A length of 2.5 MiB is read as 1, 1 and 0.5 MiB.
      int want = static_cast<int>(std::min<long long>(1 << 20, length - done));
      size_t at = bytes.size();
      bytes.resize(at + static_cast<size_t>(want));
      int got = file->Section_Read(kSegs, static_cast<int>(offset + done), bytes.data() + at, want);
      if (got != want) {
        Error(got < 0 ? file->error() : short_read);
        return false;
      }
    }
    return true;
  };
  std::vector<char> bytes;
  if (!read(bytes, 8, 8LL * entries)) return false;
  const char* records = bytes.data();
  // Records may name the same code bytes: the code is read once, as far as
  // the records reach, and the segments share it, so that records naming
  // one large block do not copy it once each.
  auto code_bytes = std::make_shared<std::vector<char>>();
  for (int i = 0; i < entries; ++i) {
    int offset = SectionI32(records + 8 * i);
    int length = SectionI32(records + 8 * i + 4);
    if (length < 0) {
      Error(String("segment_header.size out of range", -1));
      return false;
    }
    long long at = code + offset;
    // An offset equal to the end of the section passes, as an empty last segment has one.
    if (offset < 0 || at > size) {
      Error(String("Invalid offset", -1));
      return false;
    }
    if (at + length > size) {
      Error(short_read);
      return false;
    }
    // code_bytes holds the code from its beginning to the farthest end seen. Records (0, 10), (10,
    // 6) and (0, 16) read 10 bytes, then 6, then none.
    long long reach = static_cast<long long>(offset) + length;
    long long held = static_cast<long long>(code_bytes->size());
    if (reach > held && !read(*code_bytes, code + held, reach - held)) return false;
  }
  int capacity = entries;
  // Segments are made only now that code_bytes has its final size, because growing it could move
  // the bytes they point to.
  Segment** slots = new Segment*[capacity]();
  for (int i = 0; i < entries; ++i)
    slots[i] = new Segment(i, code_bytes, SectionI32(records + 8 * i), SectionI32(records + 8 * i + 4));
  // Needs the old slots_ and capacity_, so it runs before they are replaced.
  Clear();
  slots_ = slots;
  capacity_ = capacity;
  count_ = entries;
  start_ = start;
  return true;
}
