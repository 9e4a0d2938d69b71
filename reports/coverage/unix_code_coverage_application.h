#pragma once
// ztcov on POSIX systems: the file manager and ztc1 started through PATH.
#include "reports/coverage/code_coverage_application.h"

class UNIXFileManager;

class UNIXCodeCoverageApplication : public CodeCoverageApplication {
 public:
  UNIXCodeCoverageApplication(int argc, char** argv);
  ~UNIXCodeCoverageApplication() override;

  FileManager* filemanager() override;
  // The C library's text for errno.
  char const* lasterror() override;
  // "/tmp".
  char const* TemporaryDirectory() override;
  // ztc1 -L -o output source through PATH; true when its status is 0.
  bool Compile(char const* source, char const* output) override;
  // To the output file with "\n", else to standard output.
  void OutputLine(String const& line) override;

 private:
  UNIXFileManager* files_;
};
