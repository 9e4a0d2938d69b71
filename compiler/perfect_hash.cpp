/*
 * Builds a perfect hash over at most 128 fixed names, so that a lookup costs one hash and one
 * comparison. The constructor splits each name's hash into a bucket (the top bits) and low bits,
 * and Place then searches for one displacement byte per bucket so that low bits XOR displacement
 * gives each name its own slot. Find filters by length and first byte, gets the slot from Slot and
 * compares the name stored there, since an unknown name hashes to some slot too.
 */
#include "compiler/perfect_hash.h"

#include <cctype>
#include <cstring>

#include "core/strings/hashing.h"

namespace {
const int kInitval = 256;
}

PerfectHash::PerfectHash(char const* const* names, int const* lengths, int count, int bucket_bits,
                         int low_bits)
    : names_(names), lengths_(lengths), count_(count), shift_(32 - bucket_bits),
      mask_((1u << low_bits) - 1), buckets_(1 << bucket_bits) {
  for (short& r : row_of_slot_) r = -1;
  if (count_ > 128 || buckets_ > 128) return;
  for (int i = 0; i < count_; i++) {
    if (lengths_[i] < 1 || lengths_[i] > kMaxName) continue;
    unsigned char first = static_cast<unsigned char>(oxel_tolower(static_cast<unsigned char>(names_[i][0])));
    // One bit per byte value: 'a' is 97, so it sets bit 1 of word 3 in the row for its length.
    first_bytes_[lengths_[i]][first >> 5] |= 1u << (first & 31);
  }
  for (int i = 0; i < count_; i++) {
    unsigned h = hash(names_[i], static_cast<unsigned>(lengths_[i]), kInitval);
    // With bucket_bits 7 the shift is 25, so the top 7 bits pick one of 128 buckets.
    bucket_of_[i] = h >> shift_;
    low_of_[i] = h & mask_;
  }
  // Place the fullest buckets first: they have the fewest choices.
  int sizes[128] = {};
  for (int i = 0; i < count_; i++) sizes[bucket_of_[i]]++;
  member_start_[0] = 0;
  for (int b = 0; b < buckets_; b++) member_start_[b + 1] = static_cast<short>(member_start_[b] + sizes[b]);
  short filled[128];
  for (int b = 0; b < buckets_; b++) filled[b] = member_start_[b];
  for (int i = 0; i < count_; i++) members_[filled[bucket_of_[i]]++] = static_cast<unsigned char>(i);
  int n = 0;
  for (int size = count_; size > 0; size--)
    for (int b = 0; b < buckets_; b++)
      if (sizes[b] == size) bucket_order_[n++] = static_cast<short>(b);
  bucket_order_[n] = -1;
  // Two names alike in bucket and low bits can never be told apart.
  for (int i = 0; i < count_; i++)
    for (int j = i + 1; j < count_; j++)
      if (bucket_of_[i] == bucket_of_[j] && low_of_[i] == low_of_[j]) return;
  valid_ = Place(0);
}

// Backtracks: gives the k-th bucket in order a displacement that fits all its names, then
// recurses. If the later buckets cannot be placed, it takes its names out again and tries the next
// displacement.
bool PerfectHash::Place(int k) {
  int bucket = bucket_order_[k];
  if (bucket < 0) return true;
  // Bounds the search should a table ever be too crowded to place.
  if (++steps_ > 1000000) return false;
  for (int d = 0; d < 256; d++) {
    bool fits = true;
    int placed = 0;
    for (int m = member_start_[bucket]; m < member_start_[bucket + 1]; m++) {
      int i = members_[m];
      int slot = static_cast<int>(d ^ low_of_[i]);
      // Refusing slots from count_ up makes the names fill slots 0 to count_ - 1 without gaps.
      if (slot >= count_ || row_of_slot_[slot] >= 0) {
        fits = false;
        break;
      }
      row_of_slot_[slot] = static_cast<short>(i);
      placed++;
    }
    if (fits) {
      displacement_[bucket] = static_cast<unsigned char>(d);
      if (Place(k + 1)) return true;
    }
    // Undo this attempt.
    for (int m = member_start_[bucket]; m < member_start_[bucket + 1] && placed > 0; m++) {
      int i = members_[m];
      int slot = static_cast<int>(d ^ low_of_[i]);
      // The slot must hold this very row: an attempt that stopped early met a slot that another
      // name owns.
      if (slot < count_ && row_of_slot_[slot] == i) {
        row_of_slot_[slot] = -1;
        placed--;
      }
    }
  }
  return false;
}

int PerfectHash::Slot(char const* lowered, int length) const {
  unsigned h = hash(lowered, static_cast<unsigned>(length), kInitval);
  return displacement_[h >> shift_] ^ static_cast<int>(h & mask_);
}

int PerfectHash::Find(char const* name, int length, int longest) const {
  if (!name) return -1;
  if (length < 0) length = static_cast<int>(strlen(name));
  if (length > longest || length > kMaxName) return -1;
  if (length > 0) {
    unsigned char first = static_cast<unsigned char>(oxel_tolower(static_cast<unsigned char>(name[0])));
    if (!(first_bytes_[length][first >> 5] & (1u << (first & 31)))) return -1;
  }
  char lowered[kMaxName];
  for (int i = 0; i < length; i++)
    lowered[i] = static_cast<char>(oxel_tolower(static_cast<unsigned char>(name[i])));
  int slot = Slot(lowered, length);
  // A name outside the table can XOR to a number past the last row.
  if (slot >= count_) return -1;
  int row = row_of_slot_[slot];
  if (row < 0 || lengths_[row] != length || memcmp(names_[row], lowered, length) != 0) return -1;
  return row;
}
