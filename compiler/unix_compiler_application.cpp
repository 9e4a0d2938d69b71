/*
 * Creates the POSIX services that the compiler base reaches through virtual getters, and tears
 * them down after the output objects that still report to them. ValidateOptions extends the base
 * check: it gathers operands and plug-ins into one set of inputs, then tests the output path and
 * the path from the environment against that set.
 */
#include "compiler/unix_compiler_application.h"

#include "compiler/compiler_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/files/file_identity.h"
#include "core/files/replaced_output.h"
#include "core/files/unix_external_library_manager.h"
#include "core/files/unix_file_manager.h"
#include "program/external_call_manager.h"

// Members are initialised in declaration order, so the library manager exists before the call
// manager receives its pointer. Keep those two fields in that order.
UNIXCompilerApplication::UNIXCompilerApplication(int argc, char** argv)
    : CompilerApplication(argc, argv),
      filemanager_(new UNIXFileManager(this)),
      librarymanager_(new UNIXExternalLibraryManager()),
      externalcallmanager_(new ExternalCallManager(librarymanager_)) {}

UNIXCompilerApplication::~UNIXCompilerApplication() {
  // The run's files go first: a file reports its closing to its manager.
  delete output_stream_;
  // The base destructor runs after this body and finds null instead of a dangling pointer.
  output_stream_ = nullptr;
  delete output_file_;
  output_file_ = nullptr;
  delete filemanager_;
  delete librarymanager_;
  delete externalcallmanager_;
}

FileManager* UNIXCompilerApplication::filemanager() { return filemanager_; }

ExternalLibraryManager* UNIXCompilerApplication::librarymanager() { return librarymanager_; }

// Reads errno at the moment of the call, so ask before another library call can change it.
char const* UNIXCompilerApplication::lasterror() {
  char const* text = strerror(errno);
  return text && *text ? text : "Unknown error";
}

ExternalCallManager* UNIXCompilerApplication::externalcallmanager() { return externalcallmanager_; }

bool UNIXCompilerApplication::ValidateOptions() {
  if (!CompilerApplication::ValidateOptions()) return false;
  // Creating the output truncates it: never let that be one of the inputs.
  InputFiles inputs;
  // Operands begin at first_operand_; everything before it was an option or an option's value.
  for (int i = first_operand_; i < argc(); i++) inputs.Add(argv()[i]);
  for (char const* plugin : plugins_) inputs.Add(plugin);
  String message;
  if (inputs.Refuses(output_path_, message)) {
    ArgumentError(message);
    return false;
  }
  // An unset or empty variable means there is no second path to test.
  char const* caller_output = getenv(kReplacedOutputVariable);
  if (caller_output && *caller_output && inputs.Refuses(caller_output, message)) {
    caller_output_read_ = true;
    ArgumentError(message);
    return false;
  }
  return true;
}
