#pragma once
// The keys of one language's localized texts: a hash of key texts (compared
// ignoring case) to the first piece of each text. Written as a section of
// its own per language.

#include <map>

#include "core/strings/string.h"
#include "program/variable_hash.h"

class Dictionary;
class TaggedFile;

struct LocalizedIndexEntry {
  int key;    // string-pool index of the key
  int value;  // first piece of the text, -1 for the empty text
};

// The section tag of a language's index: 'L', 'X' and the number.
inline int LocalizedIndexTag(int language) { return static_cast<int>((static_cast<unsigned int>(language) << 16) | 0x584C); }

class LocalizedIndex {
 public:
  // An empty index of 2^bits buckets with room for capacity entries.
  LocalizedIndex(Dictionary* pool, int language, int bits, int capacity);
  // A copy over another pool, all but the error text.
  LocalizedIndex(Dictionary* pool, LocalizedIndex& other);
  LocalizedIndex& operator=(LocalizedIndex const&) = delete;
  virtual ~LocalizedIndex();
  // Number of entries.
  virtual int Entries();
  // The last error text.
  virtual String const& error();
  // Keeps the text as the error (a String without a buffer changes nothing); returns 0.
  virtual int Error(String const& text);

  // Adds a key with its text; the entry's number, or -1 when the pool has no
  // text for the key. A key added twice is two entries.
  int Add_Entry(int key, int text);
  // The first entry whose key text equals that of the given key ignoring
  // case, or null.
  LocalizedIndexEntry const* Get_Entry(int key);

  // The index as a section with the tag.
  bool Write(TaggedFile* file, int tag);
  // Replaces the index with a section; unchanged on failure. A file of
  // version 1.7 or below keeps its one index under the tag 0.
  bool Read(TaggedFile* file, int tag);

  int language() const { return language_; }
  int bucket_bits() const { return bits_; }

 private:
  // Orders a text against an entry's key: by length, then ignoring case.
  int Compare(const char* text, int length, int entry);
  unsigned int Bucket(const char* text, int length) const;
  void Release();
  // Indexes the chains once one of them has grown long; they must be sorted.
  void BuildIndex();
  // Puts the entries added since the chains were last read into them.
  void Link();
  // Links every entry, none of which is linked yet, a bucket at a time.
  void LinkAll();
  // Links one entry into its chain, after the entries of equal keys.
  void Insert(int number);

  // Per bucket, each distinct key of the chain with its first and last
  // entry, so that long chains are searched and extended in log time.
  struct ChainIndex;
  ChainIndex* index_ = nullptr;
  // Every chain was made by Add_Entry, so each is in key order.
  bool sorted_ = true;

  int language_;
  // The heads of the buckets in use only: a program with many languages
  // holds one small index per language.
  std::map<int, int> heads_;
  int bits_;
  int buckets_;  // heads held: HeldBuckets(bits_)
  int in_use_ = 0;
  int* links_ = nullptr;
  LocalizedIndexEntry* entries_ = nullptr;
  int count_ = 0;
  // Entries from this one on are not in the chains yet: an index that is
  // only added to, as the assembler's are, is put in order once, when it is
  // written, instead of entry by entry.
  int linked_ = 0;
  int capacity_;
  Dictionary* pool_;
  String error_;
};
