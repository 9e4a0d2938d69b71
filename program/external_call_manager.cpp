/*
 * Registers plug-in libraries, finds their functions by name and calls them through one shared
 * object per name. Registering stores only a pointer to the plug-in's descriptor array; the first
 * lookup of a name scans those arrays in registration order, and later ones are answered from a
 * hash table. Call objects point into plug-in memory and code, so the registry has to be destroyed
 * while the libraries are still loaded. Persistent data is kept apart, under copied keys.
 */
#include "program/external_call_manager.h"

#include <string.h>

#include "core/files/external_library_manager.h"
#include "core/strings/hashing.h"
#include "program/variable.h"

namespace {

const int kPluginGrowth = 16;

// Shorter keys sort first and contents are compared only at equal length: lengths 12 and 13 give
// -1 without reading a byte.
int CompareKeys(const char* a, int a_length, const char* b, int b_length) {
  if (a_length != b_length) return a_length < b_length ? -1 : 1;
  return a_length ? memcmpi(a, b, static_cast<size_t>(a_length)) : 0;
}

}  // namespace

ExternalCall::ExternalCall(_ZT_EL_Function* descriptor)
    : descriptor_(descriptor), result_(new Variable()) {}

ExternalCall::~ExternalCall() {
  if (instance_data_ && descriptor_->entry)
    descriptor_->entry(nullptr, nullptr, nullptr, &instance_data_);
  result_->DecRefCount();
}

int ExternalCall::Call(OxelVM* program, VariableHash* parameters) {
  // A caller that kept the previous result keeps its value.
  if (result_->refcount() < 2) {
    // A count of 1 means only this object holds the variable, so emptying it disturbs nobody.
    result_->SetNULL();
  } else {
    result_->DecRefCount();
    result_ = new Variable();
  }
  // A descriptor without an entry leaves the result as just prepared, and the call still returns
  // 1.
  if (descriptor_->entry) descriptor_->entry(program, parameters, result_, &instance_data_);
  return 1;
}

ExternalCallPersistentData::ExternalCallPersistentData(OxelVM* program, const char* key,
                                                       int length, void* data,
                                                       ExternalCallPersistentDestructor destructor)
    : program(program), data(data), destructor(destructor) {
  // A null key is stored as an empty one; this has to come before the strlen below.
  if (!key) length = 0;
  if (length < 0) length = static_cast<int>(strlen(key));
  this->key = new char[length + 1];
  if (length) memcpy(this->key, key, static_cast<size_t>(length));
  this->key[length] = 0;
  key_length = length;
}

ExternalCallPersistentData::~ExternalCallPersistentData() {
  if (destructor)
    destructor(program, data);
  else
    delete[] static_cast<char*>(data);
  delete[] key;
}

template <>
unsigned int HashTable<ExternalCall>::hash(ExternalCall* call) {
  return hash(call->descriptor()->name, call->descriptor()->name_length);
}

template <>
int HashTable<ExternalCall>::Compare(ExternalCall* call, const char* key, int length) {
  if (length < 0) length = static_cast<int>(strlen(key));
  return CompareKeys(call->descriptor()->name, call->descriptor()->name_length, key, length);
}

template <>
int HashTable<ExternalCall>::Compare(ExternalCall* a, ExternalCall* b) {
  return Compare(a, b->descriptor()->name, b->descriptor()->name_length);
}

template <>
unsigned int HashTable<ExternalCallPersistentData>::hash(ExternalCallPersistentData* entry) {
  return hash(entry->key, entry->key_length);
}

template <>
int HashTable<ExternalCallPersistentData>::Compare(ExternalCallPersistentData* entry,
                                                   const char* key, int length) {
  if (length < 0) length = static_cast<int>(strlen(key));
  return CompareKeys(entry->key, entry->key_length, key, length);
}

template <>
int HashTable<ExternalCallPersistentData>::Compare(ExternalCallPersistentData* a,
                                                   ExternalCallPersistentData* b) {
  return Compare(a, b->key, b->key_length);
}

ExternalCallManager::ExternalCallManager(ExternalLibraryManager* libraries)
    : libraries_(libraries),
      calls_(1, 1, HashTable<ExternalCall>::kBits, HashTable<ExternalCall>::kCapacity),
      persistent_(1, 1, HashTable<ExternalCallPersistentData>::kBits,
                  HashTable<ExternalCallPersistentData>::kCapacity) {}

// Registers by path, so the copy builds its own call objects with their own instance slots, and
// persistent data stays behind.
ExternalCallManager::ExternalCallManager(ExternalLibraryManager* libraries,
                                         ExternalCallManager& other)
    : ExternalCallManager(libraries) {
  for (int i = 0; i < other.count_; i++) RegisterDSO(other.plugins_[i].library->name().buffer);
}

ExternalCallManager::~ExternalCallManager() {
  delete[] plugins_;
  plugins_ = nullptr;
  // With the count at zero, a lookup made from a destructor during the dumps scans nothing instead
  // of the freed list.
  count_ = 0;
  persistent_.Dump();
  calls_.Dump();
}

// A failure at any step leaves the plug-in list as it was and sets error_; a success does not
// clear an earlier error.
bool ExternalCallManager::RegisterDSO(const char* path) {
  ExternalLibrary* library = libraries_->Lookup(path, ExternalLibrary::PLUGIN);
  if (!library) {
    error_ = libraries_->error();
    return false;
  }
  void* symbol = library->Get_Function("oxel_function_table");
  if (!symbol) {
    error_ = library->error();
    return false;
  }
  _ZT_EL_FunctionTable* table = reinterpret_cast<_ZT_EL_TableFunction>(symbol)();
  if (!table) {
    error_.assign("Unable to retrieve function descriptor table", -1);
    return false;
  }
  // The capacity goes 0, 16, 32, so the 17th plug-in moves 16 entries to a new list.
  if (count_ == capacity_) {
    Plugin* grown = new Plugin[capacity_ + kPluginGrowth];
    if (count_) memcpy(grown, plugins_, sizeof *grown * count_);
    delete[] plugins_;
    plugins_ = grown;
    capacity_ += kPluginGrowth;
  }
  plugins_[count_++] = {library, table->functions};
  return true;
}

ExternalCall* ExternalCallManager::Lookup_External(const char* name, int length) {
  if (!name) return nullptr;
  if (length < 0) length = static_cast<int>(strlen(name));
  // A name resolved once keeps its object, and so its instance data, even if a plug-in registered
  // later has the same name.
  if (ExternalCall* call = calls_.Find(name, length)) return call;
  for (int i = 0; i < count_; i++) {
    for (_ZT_EL_Function* f = plugins_[i].functions; f && f->name; f++) {
      if (f->name_length == length &&
          (length == 0 || memcmpi(f->name, name, static_cast<size_t>(length)) == 0)) {
        ExternalCall* call = new ExternalCall(f);
        // The table owns the object from here on. A miss is not stored, so a later registration
        // can still supply the name.
        calls_.Insert(call);
        return call;
      }
    }
  }
  return nullptr;
}

void* ExternalCallManager::Lookup_Persistent(const char* key, int length) {
  if (!key) return nullptr;
  ExternalCallPersistentData* entry = persistent_.Find(key, length);
  return entry ? entry->data : nullptr;
}

void ExternalCallManager::Register_Persistent(OxelVM* program, const char* key, int length,
                                              void* data,
                                              ExternalCallPersistentDestructor destructor) {
  if (!key) return;
  ExternalCallPersistentData* old = persistent_.Remove(key, length);
  // Registering the same data again must not destroy what the new entry holds.
  if (old && old->data == data) {
    // With both fields null, deleting the entry comes down to delete[] of a null pointer, which
    // leaves the data alone.
    old->data = nullptr;
    old->destructor = nullptr;
  }
  // The old data is destroyed before the new entry goes in, so its destructor finds nothing under
  // this key.
  delete old;
  persistent_.Insert(new ExternalCallPersistentData(program, key, length, data, destructor));
}
