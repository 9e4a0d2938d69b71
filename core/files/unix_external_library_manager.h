#pragma once
// Shared libraries through the dynamic loader.
#include "core/files/external_library_manager.h"

class UNIXExternalLibrary : public ExternalLibrary {
 public:
  UNIXExternalLibrary(char const* name, Type kind);
  // Closes the library when it was loaded.
  ~UNIXExternalLibrary() override;

  // dlopen(path, flags).
  int Load(char const* path, int flags) override;
  // dlsym; "Unknown symbol '<name>'" when it is missing.
  void* Get_Function(char const* name) override;

 private:
  void* handle_ = nullptr;
};

class UNIXExternalLibraryManager : public ExternalLibraryManager {
 public:
  // Loads name as given with lazy binding.
  ExternalLibrary* Load(char const* name, ExternalLibrary::Type kind) override;
};
