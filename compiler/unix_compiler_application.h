#pragma once

#include "compiler/compiler_application.h"

class UNIXExternalLibraryManager;
class UNIXFileManager;

// The compiler on POSIX: owns the file manager, the shared-library manager
// and the plug-in registry.
class UNIXCompilerApplication : public CompilerApplication {
 public:
  UNIXCompilerApplication(int argc, char** argv);
  ~UNIXCompilerApplication() override;

  FileManager* filemanager() override;
  ExternalLibraryManager* librarymanager() override;
  char const* lasterror() override;
  ExternalCallManager* externalcallmanager() override;
  // Also refuses an output file that is one of the inputs.
  bool ValidateOptions() override;

 private:
  UNIXFileManager* filemanager_;
  UNIXExternalLibraryManager* librarymanager_;
  ExternalCallManager* externalcallmanager_;
};
