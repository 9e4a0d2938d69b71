#pragma once
// ztasm on POSIX systems: the application with its file manager.

#include "assembler/assembler_application.h"

class UNIXFileManager;

class UNIXAssemblerApplication : public AssemblerApplication {
 public:
  UNIXAssemblerApplication(int argc, char** argv);
  ~UNIXAssemblerApplication() override;

  FileManager* filemanager() override;
  // The C library's text for errno.
  char const* lasterror() override;

 private:
  UNIXFileManager* files_;
};
