#pragma once
// Registry of the shared libraries a process loaded, by name ignoring case;
// a library is loaded on its first lookup.
#include "core/containers/hash_table.h"
#include "core/strings/string.h"

class ExternalLibrary {
 public:
  // What a library is loaded for; plug-ins are 0.
  enum Type : int { PLUGIN = 0 };

  ExternalLibrary(char const* name, Type kind);
  // Copies name and kind; the error starts empty.
  ExternalLibrary(ExternalLibrary const& other);
  ExternalLibrary& operator=(ExternalLibrary const&) = delete;
  virtual ~ExternalLibrary();

  // Loads the library from path; 1, or 0 with the error.
  virtual int Load(char const* path, int flags) = 0;
  // Address of an exported symbol; null with the error.
  virtual void* Get_Function(char const* name) = 0;

  String const& name() const { return name_; }
  Type kind() const { return kind_; }
  String const& error() const { return error_; }

 protected:
  String name_;
  Type kind_;
  String error_;
};

template <>
unsigned int HashTable<ExternalLibrary>::hash(ExternalLibrary* library);
template <>
int HashTable<ExternalLibrary>::Compare(ExternalLibrary* a, ExternalLibrary* b);
template <>
int HashTable<ExternalLibrary>::Compare(ExternalLibrary* library, const char* key, int length);

class ExternalLibraryManager {
 public:
  ExternalLibraryManager();
  ExternalLibraryManager(ExternalLibraryManager const&) = delete;
  ExternalLibraryManager& operator=(ExternalLibraryManager const&) = delete;
  // Unloads every library.
  virtual ~ExternalLibraryManager();

  // The library registered under name (ignoring case), else loads and
  // registers it; null with the error when it cannot be loaded.
  virtual ExternalLibrary* Lookup(char const* name, ExternalLibrary::Type kind);
  // Loads a library without registering it; null with the error.
  virtual ExternalLibrary* Load(char const* name, ExternalLibrary::Type kind) = 0;

  String const& error() const { return error_; }
  HashTable<ExternalLibrary>& libraries() { return libraries_; }

 protected:
  String error_;
  HashTable<ExternalLibrary> libraries_;
};
