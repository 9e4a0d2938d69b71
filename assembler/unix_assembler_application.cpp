/*
 * Ties the application to a file manager that it creates, hands itself to and deletes. Because
 * lasterror reads errno, call it before another library call can change errno.
 */
#include "assembler/unix_assembler_application.h"

#include <errno.h>
#include <string.h>

#include "core/files/unix_file_manager.h"

UNIXAssemblerApplication::UNIXAssemblerApplication(int argc, char** argv)
    : AssemblerApplication(argc, argv), files_(new UNIXFileManager(this)) {}

UNIXAssemblerApplication::~UNIXAssemblerApplication() { delete files_; }

FileManager* UNIXAssemblerApplication::filemanager() { return files_; }

char const* UNIXAssemblerApplication::lasterror() {
  char const* text = strerror(errno);
  return text != nullptr && *text != '\0' ? text : "Unknown error";
}
