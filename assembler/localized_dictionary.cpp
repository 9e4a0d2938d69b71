/*
 * Stores text pieces in one array where a piece's number is its index, and links pieces by those
 * numbers, so growing or copying the array leaves the chains intact. Saving writes a count and
 * three integers per piece; loading checks the count and the piece types in a separate array
 * before it replaces the current one.
 */
#include "assembler/localized_dictionary.h"

#include <string.h>

#include "program/section_io.h"
#include "program/tagged_file.h"

namespace {

constexpr int kLocd = TaggedFile_Tag("locd");
constexpr int kStep = 128;
constexpr unsigned int kMaxPieces = 178956970;

}  // namespace

LocalizedDictionary::LocalizedDictionary() : error_("", 0) {}

// The copy has its own array with the same numbering, but starts with an empty error text.
LocalizedDictionary::LocalizedDictionary(LocalizedDictionary& other)
    : pieces_(other.capacity_ > 0 ? new LocalizedPiece[other.capacity_] : nullptr),
      count_(other.count_),
      capacity_(other.capacity_),
      error_("", 0) {
  if (count_ > 0) memcpy(pieces_, other.pieces_, sizeof(LocalizedPiece) * count_);
}

LocalizedDictionary::~LocalizedDictionary() { delete[] pieces_; }

String const& LocalizedDictionary::error() { return error_; }

int LocalizedDictionary::Error(String const& text) {
  if (text.buffer != nullptr) error_ = text;
  return 0;
}

// The number returned is what another piece passes as next to link to this one. A pointer from
// Entry does not outlast an add that regrows the array.
int LocalizedDictionary::Entry_Add(int type, int string, int next) {
  if (count_ == capacity_) {
    // Doubling keeps many texts linear; nothing outside sees the capacity.
    int capacity = capacity_ < kStep ? kStep : capacity_ * 2;
    LocalizedPiece* pieces = new LocalizedPiece[capacity];
    if (count_ > 0) memcpy(pieces, pieces_, sizeof(LocalizedPiece) * count_);
    delete[] pieces_;
    pieces_ = pieces;
    capacity_ = capacity;
  }
  pieces_[count_] = {type, string, next};
  return count_++;
}

LocalizedPiece const* LocalizedDictionary::Entry(int number) const {
  return number >= 0 && number < count_ ? &pieces_[number] : nullptr;
}

bool LocalizedDictionary::Write(TaggedFile* file) {
  SectionBytes out;
  out.I32(count_);
  for (int i = 0; i < count_; ++i) {
    out.I32(pieces_[i].type);
    out.I32(pieces_[i].string);
    out.I32(pieces_[i].next);
  }
  return SectionWrite(file, kLocd, out.bytes(), error_);
}

bool LocalizedDictionary::Read(TaggedFile* file) {
  int size = 0;
  if (!file->Section_Read_Start(kLocd, &size)) {
    error_ = file->error();
    return false;
  }
  char head[4];
  if (!SectionReadFully(file, head, 4, error_)) return false;
  // Taken as unsigned, a negative count becomes a huge one and fails the range check below.
  unsigned int entries = static_cast<unsigned int>(SectionI32(head));
  if (entries > kMaxPieces) {
    error_.assign("loc_dictionary_header.entries out of range", -1);
    return false;
  }
  // 4 bytes of count and 12 per piece: two pieces need a section of at least 28 bytes.
  if (4 + 12LL * entries > size) {  // never allocate for pieces the section lacks
    error_.assign("Unexpected end of file", -1);
    return false;
  }
  std::vector<char> bytes;
  if (!SectionReadFully(file, bytes, 12LL * entries, error_)) return false;
  const char* records = bytes.data();
  LocalizedPiece* pieces = new LocalizedPiece[entries > 0 ? entries : 1];
  for (unsigned int i = 0; i < entries; ++i) {
    const char* r = records + 12 * i;
    pieces[i] = {SectionI32(r), SectionI32(r + 4), SectionI32(r + 8)};
    if (pieces[i].type != LOCALIZED_TOKEN && pieces[i].type != LOCALIZED_LITERAL) {
      error_.assign("Invalid localized dictionary entry type", -1);
      // The members are still untouched here, so dropping the new array is enough to keep the old
      // pieces.
      delete[] pieces;
      return false;
    }
  }
  file->Section_Read_End();
  delete[] pieces_;
  pieces_ = pieces;
  // With no spare room left, the next add regrows: to 128 pieces from a small count, to 400 from
  // 200.
  count_ = capacity_ = static_cast<int>(entries);
  return true;
}
