/*
 * Keeps a hash table of language names, each leading to a key index, and moves it to and from a
 * tagged file. Records hold pool numbers instead of names; heads_ and links_ chain record numbers,
 * with -1 as the end. Lookups go from Find to IndexOf, which fetches an index from file_ the first
 * time it is wanted. Read swaps in a whole new table. Grow and Read both replace the record array,
 * so record pointers must not be held across calls that add languages.
 */
#include "assembler/localized_languages.h"

#include <string.h>

#include "assembler/localized_index.h"
#include "program/section_io.h"
#include "core/app/oxel_application.h"
#include "core/strings/hashing.h"
#include "program/dictionary.h"
#include "program/tagged_file.h"

namespace {

constexpr int kLocl = TaggedFile_Tag("locl");
constexpr int kIndexBits = 12;
constexpr int kIndexCapacity = 128;
constexpr int kStep = 8;
// A language's index section is tagged with its number in 16 bits; a further
// language would share a tag with an earlier one.
constexpr int kMaxLanguages = 0x10000;

}  // namespace

// A capacity of 0 or less still allocates one slot but records 0, so the first Add_Entry calls
// Grow.
LocalizedLanguages::LocalizedLanguages(OxelApplication* application, Dictionary* pool, TaggedFile* file, int bits,
                                       int capacity)
    : heads_(new int[HeldBuckets(bits)]),
      bits_(bits),
      buckets_(HeldBuckets(bits)),
      links_(new int[capacity > 0 ? capacity : 1]),
      languages_(new LocalizedLanguage[capacity > 0 ? capacity : 1]()),
      capacity_(capacity > 0 ? capacity : 0),
      application_(application),
      pool_(pool),
      file_(file),
      error_("", 0) {
  for (int i = 0; i < buckets_; ++i) heads_[i] = -1;
  for (int i = 0; i < capacity_; ++i) links_[i] = -1;
}

// Name numbers, chains and bucket heads are taken over unchanged, so the new pool must hold the
// same texts under the same numbers as the other's pool.
LocalizedLanguages::LocalizedLanguages(OxelApplication* application, Dictionary* pool, LocalizedLanguages& other)
    : heads_(new int[other.buckets_]),
      bits_(other.bits_),
      buckets_(other.buckets_),
      in_use_(other.in_use_),
      links_(new int[other.capacity_ > 0 ? other.capacity_ : 1]),
      languages_(new LocalizedLanguage[other.capacity_ > 0 ? other.capacity_ : 1]()),
      count_(other.count_),
      capacity_(other.capacity_),
      application_(application),
      pool_(pool),
      file_(nullptr),
      error_("", 0) {
  memcpy(heads_, other.heads_, sizeof(int) * buckets_);
  if (capacity_ > 0) memcpy(links_, other.links_, sizeof(int) * capacity_);
  for (int i = 0; i < count_; ++i) {
    languages_[i].name = other.languages_[i].name;
    if (other.languages_[i].index != nullptr) {
      languages_[i].index = new LocalizedIndex(pool, *other.languages_[i].index);
    } else if (other.file_ != nullptr) {
      // Read straight into the copy; other stays as it was. After a failure the slot stays null,
      // because a copy has no file to retry from.
      LocalizedIndex* index = new LocalizedIndex(pool, i, kIndexBits, kIndexCapacity);
      if (index->Read(other.file_, LocalizedIndexTag(i))) {
        languages_[i].index = index;
      } else {
        error_ = index->error();
        delete index;
      }
    }
  }
}

LocalizedLanguages::~LocalizedLanguages() {
  for (int i = 0; i < count_; ++i) delete languages_[i].index;
  delete[] languages_;
  delete[] links_;
  delete[] heads_;
}

int LocalizedLanguages::Entries() { return count_; }

String const& LocalizedLanguages::error() { return error_; }

int LocalizedLanguages::Error(String const& text) {
  if (text.buffer != nullptr) error_ = text;
  return 0;
}

unsigned int LocalizedLanguages::Bucket(const char* text, int length) const {
  // The mask picks a bucket only while buckets_ is a power of two.
  return hashi(text, static_cast<unsigned int>(length), 0) & static_cast<unsigned int>(buckets_ - 1);
}

// Orders by length first and then by text ignoring case, so "fr" sorts before "deu". Find and
// Add_Entry both depend on this one order.
int LocalizedLanguages::Compare(const char* text, int length, int language) {
  int other = 0;
  const char* name = pool_->Entry(languages_[language].name, &other);
  if (name == nullptr) return 1;  // a name the pool lacks never matches
  if (length != other) return length < other ? -1 : 1;
  return memcmpi(text, name, length);
}

int LocalizedLanguages::Find(const char* text, int length) {
  int steps = 0;
  // Read checks links for range but not for loops, so steps bounds the walk: with count_ 2 it
  // visits at most 3 records.
  for (int l = heads_[Bucket(text, length)]; l >= 0 && l < count_ && steps++ <= count_; l = links_[l]) {
    int c = Compare(text, length, l);
    if (c == 0) return l;
    // Chains are sorted, so once the text sorts before a record no later one can match.
    if (c < 0) return -1;
  }
  return -1;
}

void LocalizedLanguages::Grow() {
  // Adds at least 8 and otherwise doubles: 0 becomes 8, 3 becomes 11, 8 becomes 16.
  int capacity = capacity_ + (capacity_ < kStep ? kStep : capacity_);
  int* links = new int[capacity];
  LocalizedLanguage* languages = new LocalizedLanguage[capacity]();
  if (count_ > 0) {
    memcpy(links, links_, sizeof(int) * count_);
    memcpy(languages, languages_, sizeof(LocalizedLanguage) * count_);
  }
  for (int i = count_; i < capacity; ++i) links[i] = -1;
  delete[] links_;
  delete[] languages_;
  links_ = links;
  languages_ = languages;
  capacity_ = capacity;
}

int LocalizedLanguages::Add_Entry(int language) {
  if (count_ >= kMaxLanguages) return -1;
  // Must come before link is taken below, since Grow frees the array that link may point into.
  if (count_ == capacity_) Grow();
  int length = 0;
  const char* name = pool_->Entry(language, &length);
  if (name == nullptr) return -1;
  int number = count_;
  // The fresh index is non-null, so IndexOf will not look in the file for a language added here.
  languages_[number] = {language, new LocalizedIndex(pool_, number, kIndexBits, kIndexCapacity)};
  links_[number] = -1;
  int* link = &heads_[Bucket(name, length)];
  if (*link == -1) ++in_use_;
  int steps = 0;
  // Stops at the first record that sorts after the name. Equal names are passed, so a duplicate
  // lands behind the earlier one and Find keeps returning that one.
  while (*link >= 0 && *link < count_ && steps++ <= count_ && Compare(name, length, *link) >= 0)
    link = &links_[*link];
  // The new record takes over the rest of the chain before *link is pointed at it; link is the
  // bucket head or the predecessor's next.
  links_[number] = *link >= 0 && *link < count_ ? *link : -1;
  *link = number;
  ++count_;
  return number;
}

int LocalizedLanguages::Add_Entry(int language, int key, int text) {
  int length = 0;
  const char* name = pool_->Entry(language, &length);
  if (name == nullptr) return -1;
  int number = Find(name, length);
  if (number == -1) number = Add_Entry(language);
  if (number == -1) return -1;
  // Fetched anew because Add_Entry may have moved the records; this also loads the index from the
  // file if it is unread.
  LocalizedLanguage* record = Get_Language_Entry(name, length);
  if (record == nullptr || record->index == nullptr) return -1;
  return record->index->Add_Entry(key, text);
}

int LocalizedLanguages::Add_Entry(const char* language, int language_length, const char* key, int key_length,
                                  int text) {
  int name = pool_->Entry_Add(language, language_length);
  int key_index = pool_->Entry_Add(key, key_length);
  return Add_Entry(name, key_index, text);
}

LocalizedIndex* LocalizedLanguages::IndexOf(int number) {
  LocalizedLanguage* record = &languages_[number];
  if (record->index == nullptr && file_ != nullptr) {
    LocalizedIndex* index = new LocalizedIndex(pool_, number, kIndexBits, kIndexCapacity);
    bool read = index->Read(file_, LocalizedIndexTag(number));
    file_->Deactivate();
    if (!read) {
      error_ = index->error();
      delete index;
      return nullptr;
    }
    // Set only after a successful read; after a failure the pointer stays null and the next call
    // tries again.
    record->index = index;
  }
  return record->index;
}

LocalizedLanguage* LocalizedLanguages::Get_Language_Entry(const char* name, int length) {
  if (length == -1) length = static_cast<int>(strlen(name));
  int number = Find(name, length);
  if (number == -1 || IndexOf(number) == nullptr) return nullptr;
  return &languages_[number];
}

LocalizedLanguage* LocalizedLanguages::Get_Language_Entry(int name) {
  int length = 0;
  const char* text = pool_->Entry(name, &length);
  return text != nullptr ? Get_Language_Entry(text, length) : nullptr;
}

LocalizedIndexEntry const* LocalizedLanguages::Get_Entry(int language, int key) {
  int length = 0;
  const char* name = pool_->Entry(language, &length);
  if (name == nullptr) return nullptr;
  // A lookup can thus change the table: the added language counts in Entries and is saved by a
  // later Write.
  if (Find(name, length) == -1 && Add_Entry(language) == -1) return nullptr;
  LocalizedLanguage* record = Get_Language_Entry(name, length);
  return record != nullptr && record->index != nullptr ? record->index->Get_Entry(key) : nullptr;
}

LocalizedIndexEntry const* LocalizedLanguages::Get_Entry(int key) {
  // The language is looked up again only when the application's counter differs from the one
  // remembered. The result is kept as a number because Grow can move the records.
  if (application_->languagecount() != current_count_) {
    String const& language = application_->language();
    LocalizedLanguage* record = Get_Language_Entry(language.buffer ? language.buffer : "", language.length);
    current_ = record != nullptr ? static_cast<int>(record - languages_) : -1;
    current_count_ = application_->languagecount();
  }
  if (current_ != -1 && languages_[current_].index != nullptr) {
    LocalizedIndexEntry const* entry = languages_[current_].index->Get_Entry(key);
    // A key missing from the current language falls through to the default: with "de" current and
    // "en" default, a key held only by "en" still gets its text.
    if (entry != nullptr) return entry;
  }
  if (application_->defaultlanguagecount() != default_count_) {
    String const& language = application_->defaultlanguage();
    LocalizedLanguage* record = Get_Language_Entry(language.buffer ? language.buffer : "", language.length);
    default_ = record != nullptr ? static_cast<int>(record - languages_) : -1;
    default_count_ = application_->defaultlanguagecount();
  }
  if (default_ != -1 && languages_[default_].index != nullptr) return languages_[default_].index->Get_Entry(key);
  return nullptr;
}

bool LocalizedLanguages::Write(TaggedFile* file) {
  SectionBytes out;
  out.U16(static_cast<unsigned int>(in_use_));
  out.U8(static_cast<unsigned int>(bits_));
  out.I32(count_);
  for (int b = 0; b < buckets_; ++b) {
    // The header announced in_use_ bucket records, and Read locates the language records after
    // that many, so empty buckets must be skipped and no others.
    if (heads_[b] == -1) continue;
    out.U16(static_cast<unsigned int>(b));
    out.I32(heads_[b]);
  }
  for (int l = 0; l < count_; ++l) {
    out.I32(languages_[l].name);
    out.I32(links_[l]);
  }
  if (!SectionWrite(file, kLocl, out.bytes(), error_)) return false;
  // Up to 1.7 the format has room for one index only, under the tag 0.
  bool per_language = file->version() > 0x10007;
  int written = per_language ? count_ : (count_ > 0 ? 1 : 0);
  for (int l = 0; l < written; ++l) {
    LocalizedIndex* index = IndexOf(l);
    if (index == nullptr) return false;
    if (!index->Write(file, per_language ? LocalizedIndexTag(l) : 0)) {
      error_ = index->error();
      return false;
    }
  }
  return true;
}

bool LocalizedLanguages::Read() {
  int size = 0;
  if (file_ == nullptr) {
    error_.assign("Invalid section", -1);
    return false;
  }
  if (!file_->Section_Read_Start(kLocl, &size)) {
    error_ = file_->error();
    return false;
  }
  auto fail = [&](const char* text) {
    error_.assign(text, -1);
    return false;
  };
  char head[7];
  if (!SectionReadFully(file_, head, 7, error_)) return false;
  unsigned int bucket_entries = SectionU16(head);
  unsigned int bits = static_cast<unsigned char>(head[2]);
  unsigned int count = static_cast<unsigned int>(SectionI32(head + 3));
  if (bits > 32) return fail("localized_language_header.bucket_bits out of range");
  // 32 passes the check above and wraps to 1 << 0, a single bucket, keeping the shift defined; 29
  // to 31 give sizes that the next line refuses.
  unsigned int buckets = 1u << (bits % 32);
  if (buckets > 0x1FFFFFFF) return fail("read_bucket_size out of range");
  if (count > 0x7FFFFFF) return fail("localized_language_header.index_count out of range");
  if (bucket_entries & 0x8000) return fail("localized_language_header.bucket_entries out of range");
  // One bucket and one language need 7 + 6 + 8 = 21 bytes; longer sections are accepted. The long
  // long factors keep the sum from overflowing.
  if (7 + 6LL * bucket_entries + 8LL * count > size) return fail("Unexpected end of file");

  std::vector<char> bytes;
  // Fetched before the tables are allocated, so a count the file cannot back fails here first.
  if (!SectionReadFully(file_, bytes, 6LL * bucket_entries + 8LL * count, error_)) return false;
  const char* records = bytes.data();
  int slots = HeldBuckets(static_cast<int>(bits));
  int* heads = new int[slots];
  for (int b = 0; b < slots; ++b) heads[b] = -1;
  int* links = new int[count > 0 ? count : 1];
  LocalizedLanguage* languages = new LocalizedLanguage[count > 0 ? count : 1]();
  const char* failure = nullptr;
  for (unsigned int i = 0; i < bucket_entries && !failure; ++i) {
    unsigned int index = SectionU16(records + 6 * i);
    int first = SectionI32(records + 6 * i + 2);
    if ((index & 0x8000) || index >= buckets)
      failure = "localized_language_bucket.index out of range";
    else if (first < -1 || first >= static_cast<int>(count))
      failure = "localized_language_bucket.first out of range";
    else
      heads[index] = first;
  }
  const char* r = records + 6 * bucket_entries;
  for (unsigned int l = 0; l < count && !failure; ++l, r += 8) {
    languages[l] = {SectionI32(r), nullptr};
    links[l] = SectionI32(r + 4);
    if (links[l] < -1 || links[l] >= static_cast<int>(count)) failure = "localized_language_entry.next out of range";
  }
  // The old table's members are untouched so far, so a damaged section leaves that table usable.
  if (failure) {
    delete[] heads;
    delete[] links;
    delete[] languages;
    return fail(failure);
  }
  file_->Section_Read_End();
  for (int i = 0; i < count_; ++i) delete languages_[i].index;
  delete[] languages_;
  delete[] links_;
  delete[] heads_;
  heads_ = heads;
  bits_ = static_cast<int>(bits);
  buckets_ = slots;
  in_use_ = static_cast<int>(bucket_entries);
  links_ = links;
  languages_ = languages;
  count_ = capacity_ = static_cast<int>(count);
  // The cached numbers referred to the old records, so both caches start over.
  current_ = default_ = -1;
  current_count_ = default_count_ = 0;
  return true;
}
