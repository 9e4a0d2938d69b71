#pragma once

// Hash-and-displace lookup over a constant name table: the row of a name is
// D[h >> shift] XOR (h & mask), where h is the lookup2 hash of the lower-cased
// name with initial value 256. D is derived from the table once, on first
// use, into static storage; lookups allocate nothing.
class PerfectHash {
 public:
  // Every name the tables hold is at most this long.
  static constexpr int kMaxName = 32;

  // `names[i]`/`lengths[i]` for i < count are the table's names (lower case).
  // bucket_bits is 7 (128 displacement bytes) or 6 (64); low_bits 6 or 5.
  PerfectHash(char const* const* names, int const* lengths, int count, int bucket_bits, int low_bits);

  // The row index of the lower-cased name, or -1.
  int Find(char const* name, int length, int longest) const;

  // Whether every name was given a distinct row.
  bool valid() const { return valid_; }
  // The slot a name's hash selects (for tests).
  int Slot(char const* lowered, int length) const;

 private:
  bool Place(int bucket_order_index);

  char const* const* names_;
  int const* lengths_;
  int count_;
  int shift_;
  unsigned mask_;
  bool valid_ = false;
  // Per length, the first bytes the names of that length have: most names
  // looked up (page markup) are turned away here without hashing.
  unsigned first_bytes_[kMaxName + 1][8] = {};
  unsigned char displacement_[128] = {};
  short row_of_slot_[256];
  // Working data of the construction.
  unsigned bucket_of_[128];
  unsigned low_of_[128];
  short bucket_order_[129];  // ends with -1
  // The names of each bucket in row order: members_[member_start_[b]] up to
  // member_start_[b + 1], so that trying a displacement looks at those alone.
  unsigned char members_[128];
  short member_start_[129];
  int buckets_;
  long steps_ = 0;
};
