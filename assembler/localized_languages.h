#pragma once
// The languages of a program's localized texts, each with its key index,
// written as "locl" followed by the index sections. On the reading side the
// indexes are read on first use, and Get_Entry answers which text a key has
// in the current language, or else in the default language.

#include "core/strings/string.h"

class Dictionary;
class LocalizedIndex;
class OxelApplication;
class TaggedFile;
struct LocalizedIndexEntry;

struct LocalizedLanguage {
  int name;               // string-pool index of the language name
  LocalizedIndex* index;  // owned; null while not yet read
};

class LocalizedLanguages {
 public:
  // An empty table of 2^bits buckets with room for capacity languages;
  // file is the compiled file indexes are read from, or null.
  LocalizedLanguages(OxelApplication* application, Dictionary* pool, TaggedFile* file, int bits, int capacity);
  // A copy over another pool with every index loaded; no file, empty cache.
  LocalizedLanguages(OxelApplication* application, Dictionary* pool, LocalizedLanguages& other);
  LocalizedLanguages(LocalizedLanguages const&) = delete;
  LocalizedLanguages& operator=(LocalizedLanguages const&) = delete;
  virtual ~LocalizedLanguages();
  // Number of languages.
  virtual int Entries();
  // The last error text.
  virtual String const& error();
  // Keeps the text as the error (a String without a buffer changes nothing); returns 0.
  virtual int Error(String const& text);

  // Adds the language and key texts to the pool and the key to the
  // language's index; the entry's number, or -1.
  int Add_Entry(const char* language, int language_length, const char* key, int key_length, int text);
  // Adds a key to a language found by its name text (added when missing).
  int Add_Entry(int language, int key, int text);
  // Adds a language with an empty index; its number, or -1 when the pool has
  // no text for the name or every language number of a section tag is taken.
  int Add_Entry(int language);

  // A language's record with its index read; null when absent or unreadable.
  LocalizedLanguage* Get_Language_Entry(const char* name, int length);
  LocalizedLanguage* Get_Language_Entry(int name);
  // A key's entry in a language (the language is added, empty, when missing).
  LocalizedIndexEntry const* Get_Entry(int language, int key);
  // A key's entry in the application's current language, else in its
  // default language; null in neither.
  LocalizedIndexEntry const* Get_Entry(int key);

  // "locl" and the index sections (a single tag-0 index up to version 1.7).
  bool Write(TaggedFile* file);
  // Replaces the languages with the file's "locl"; indexes are read later.
  bool Read();

  int bucket_bits() const { return bits_; }

 private:
  // The language whose name text equals the text ignoring case, or -1.
  int Find(const char* text, int length);
  int Compare(const char* text, int length, int language);
  unsigned int Bucket(const char* text, int length) const;
  void Grow();
  // The index of a language, read from the file on first use; null on failure.
  LocalizedIndex* IndexOf(int number);

  int* heads_;
  int bits_;
  int buckets_;  // heads held: HeldBuckets(bits_)
  int in_use_ = 0;
  int* links_;
  LocalizedLanguage* languages_;
  int count_ = 0;
  int capacity_;
  OxelApplication* application_;
  Dictionary* pool_;
  TaggedFile* file_;
  int current_ = -1;  // the cached current language and the count it is for
  int current_count_ = 0;
  int default_ = -1;
  int default_count_ = 0;
  String error_;
};
