#pragma once
// ztc on POSIX systems: the file manager, the plug-in list, and the children
// started through PATH.

#include <vector>

#include "core/containers/list.h"
#include "core/strings/string.h"
#include "driver/compiler_frontend_application.h"

class UNIXFileManager;

class UNIXCompilerFrontendApplication : public CompilerFrontendApplication {
 public:
  UNIXCompilerFrontendApplication(int argc, char** argv);
  ~UNIXCompilerFrontendApplication() override;

  FileManager* filemanager() override;
  // The C library's text for errno.
  char const* lasterror() override;

  // "/tmp".
  char const* TemporaryDirectory() override;
  // The -B directory, else ZTC_LIB's, read by LocateDSOs(directory).
  bool LocateDSOs() override;
  // Every entry of directory whose name is longer than ".so" and ends in it,
  // as directory + "/" + name, in directory order; false after reporting
  // why the directory cannot be read.
  virtual bool LocateDSOs(char const* directory);
  // ztc1 with CompilerArguments, through PATH.
  bool Compile(char const* source, char const* output) override;
  // ztasm -o output input, through PATH.
  bool Assemble(char const* input, char const* output) override;

  // The argument vector of ztc1 in its fixed order, whatever the order of
  // the options: output, plug-ins, defines, warnings, version, obfuscation,
  // flags, pedantic levels, source.
  std::vector<String> CompilerArguments(char const* source, char const* output);

  List<String>& plugins() { return plugins_; }

 protected:
  // Starts program with arguments (the first is its name) and waits for it;
  // true when it ended normally with status 0. A program that cannot be
  // started reports, after this program's name, "Unable to execute " +
  // program + ": " + the reason, and that it was looked for through PATH.
  virtual bool Run(char const* program, std::vector<String> const& arguments);

 private:
  UNIXFileManager* files_;
  List<String> plugins_;
};
