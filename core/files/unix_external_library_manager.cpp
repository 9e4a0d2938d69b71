/*
 * Opens shared libraries with dlopen and looks up symbols in them; a failure leaves its reason in
 * error_, and the manager returns only a library that loaded.
 */
#include "core/files/unix_external_library_manager.h"

#include <dlfcn.h>

UNIXExternalLibrary::UNIXExternalLibrary(char const* name, Type kind) : ExternalLibrary(name, kind) {}

UNIXExternalLibrary::~UNIXExternalLibrary() {
  if (handle_) dlclose(handle_);
}

int UNIXExternalLibrary::Load(char const* path, int flags) {
  handle_ = dlopen(path, flags);
  if (handle_) return 1;
  char const* text = dlerror();
  error_.assign(text ? text : "Unknown error", -1);
  return 0;
}

void* UNIXExternalLibrary::Get_Function(char const* name) {
  // With no handle, or a symbol whose address is null, this ends in the same error.
  void* address = handle_ ? dlsym(handle_, name) : nullptr;
  if (address) return address;
  error_.assign("Unknown symbol '", -1);
  error_ += name;
  error_ += "'";
  return nullptr;
}

ExternalLibrary* UNIXExternalLibraryManager::Load(char const* name, ExternalLibrary::Type kind) {
  UNIXExternalLibrary* library = new UNIXExternalLibrary(name, kind);
  if (library->Load(name, RTLD_LAZY)) return library;
  // Read before the delete, because the library holds the message.
  error_ = library->error();
  delete library;
  return nullptr;
}
