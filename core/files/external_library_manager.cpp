/*
 * Keeps loaded libraries in a hash table keyed by name and loads one on a miss. Lookup asks the
 * table first and falls back to the derived class's Load. The specialised hash and Compare let the
 * table take its key from the library object itself.
 */
#include "core/files/external_library_manager.h"

#include <cstring>

ExternalLibrary::ExternalLibrary(char const* name, Type kind) : name_(name ? name : "", -1), kind_(kind), error_("", 0) {}

ExternalLibrary::ExternalLibrary(ExternalLibrary const& other)
    : name_(other.name_), kind_(other.kind_), error_("", 0) {}

ExternalLibrary::~ExternalLibrary() = default;

template <>
unsigned int HashTable<ExternalLibrary>::hash(ExternalLibrary* library) {
  return hash(library->name().buffer, library->name().length);
}

template <>
int HashTable<ExternalLibrary>::Compare(ExternalLibrary* library, const char* key, int length) {
  int own = library->name().length;
  // Length decides before any byte is compared, so neither comparison runs past the shorter name.
  // The order is therefore by length first: "zoo" comes before "abcd".
  if (own != length) return own < length ? -1 : 1;
  int c = nocase_ ? memcmpi(library->name().buffer, key, length) : memcmp(library->name().buffer, key, length);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

template <>
int HashTable<ExternalLibrary>::Compare(ExternalLibrary* a, ExternalLibrary* b) {
  return Compare(a, b->name().buffer, b->name().length);
}

ExternalLibraryManager::ExternalLibraryManager() : error_("", 0), libraries_(1, 1, 12, 512) {}

ExternalLibraryManager::~ExternalLibraryManager() {
  for (int slot = 0; slot < libraries_.Entries(); slot++) {
    ExternalLibrary* library = libraries_.Index(slot);
    if (!library || library->kind() < 0 || library->kind() > 3) continue;
    delete libraries_.Remove(library->name().buffer, library->name().length);
  }
}

ExternalLibrary* ExternalLibraryManager::Lookup(char const* name, ExternalLibrary::Type kind) {
  if (ExternalLibrary* library = libraries_.Find(name, -1)) return library;
  // A failed load registers nothing, so the next lookup of the same name tries again.
  ExternalLibrary* library = Load(name, kind);
  if (!library) return nullptr;
  libraries_.Insert(library);
  return library;
}
