#pragma once
// The plug-in registry: plug-in libraries and their function tables, call
// objects resolved by function name, and named data that plug-ins keep for
// the life of the registry.
#include "core/containers/hash_table.h"
#include "core/strings/string.h"
#include "program/external_function_table.h"

class ExternalLibrary;
class ExternalLibraryManager;

// One plug-in function: its descriptor, the result variable and the slot in
// which the plug-in may keep a pointer between calls.
class ExternalCall {
 public:
  explicit ExternalCall(_ZT_EL_Function* descriptor);
  ExternalCall(ExternalCall const&) = delete;
  ExternalCall& operator=(ExternalCall const&) = delete;
  // Makes the release call when the slot is set, then releases the result.
  virtual ~ExternalCall();
  // Calls the entry with a fresh or emptied result variable; returns 1.
  virtual int Call(OxelVM* program, VariableHash* parameters);

  _ZT_EL_Function* descriptor() const { return descriptor_; }
  Variable* result() const { return result_; }
  void* instance_data() const { return instance_data_; }

 private:
  _ZT_EL_Function* descriptor_;
  void* instance_data_ = nullptr;
  Variable* result_;
};

// Destructor of persistent data: (program, data).
typedef void (*ExternalCallPersistentDestructor)(void* program, void* data);

// A named piece of plug-in data; destroying the entry destroys the data.
class ExternalCallPersistentData {
 public:
  // Copies the key (length -1: up to the NUL).
  ExternalCallPersistentData(OxelVM* program, const char* key, int length, void* data,
                             ExternalCallPersistentDestructor destructor);
  ExternalCallPersistentData(ExternalCallPersistentData const&) = delete;
  ExternalCallPersistentData& operator=(ExternalCallPersistentData const&) = delete;
  // Calls the destructor with the entry's program, or without one deletes
  // the data as a plain array-new block of bytes.
  ~ExternalCallPersistentData();

  OxelVM* program;
  char* key;
  int key_length;
  void* data;
  ExternalCallPersistentDestructor destructor;
};

template <>
unsigned int HashTable<ExternalCall>::hash(ExternalCall* call);
template <>
int HashTable<ExternalCall>::Compare(ExternalCall* a, ExternalCall* b);
template <>
int HashTable<ExternalCall>::Compare(ExternalCall* call, const char* key, int length);
template <>
unsigned int HashTable<ExternalCallPersistentData>::hash(ExternalCallPersistentData* entry);
template <>
int HashTable<ExternalCallPersistentData>::Compare(ExternalCallPersistentData* a,
                                                   ExternalCallPersistentData* b);
template <>
int HashTable<ExternalCallPersistentData>::Compare(ExternalCallPersistentData* entry,
                                                   const char* key, int length);

class ExternalCallManager {
 public:
  // Empty registry over a library manager (not owned).
  explicit ExternalCallManager(ExternalLibraryManager* libraries);
  // Empty registry that registers every library of other again, in order.
  ExternalCallManager(ExternalLibraryManager* libraries, ExternalCallManager& other);
  ExternalCallManager(ExternalCallManager const&) = delete;
  ExternalCallManager& operator=(ExternalCallManager const&) = delete;
  // Frees the plug-in list, destroys the persistent data, then the call objects.
  virtual ~ExternalCallManager();
  // Loads a plug-in and keeps its function table; false with the error.
  virtual bool RegisterDSO(const char* path);
  // The call object of a plug-in function (ignoring case, exact length), or null.
  virtual ExternalCall* Lookup_External(const char* name, int length);
  // The data registered under key, or null.
  virtual void* Lookup_Persistent(const char* key, int length);
  // Registers data under key, destroying an earlier entry of that key.
  virtual void Register_Persistent(OxelVM* program, const char* key, int length, void* data,
                                   ExternalCallPersistentDestructor destructor);

  String const& error() const { return error_; }
  // Number of registered plug-ins (a library registered twice counts twice).
  int plugins() const { return count_; }

 private:
  struct Plugin {
    ExternalLibrary* library;
    _ZT_EL_Function* functions;
  };

  ExternalLibraryManager* libraries_;
  HashTable<ExternalCall> calls_;
  String error_;
  Plugin* plugins_ = nullptr;
  int capacity_ = 0;
  int count_ = 0;
  HashTable<ExternalCallPersistentData> persistent_;
};
