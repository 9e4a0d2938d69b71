#pragma once
// ztprof on POSIX systems.
#include "reports/profile/profile_application.h"

class UNIXFileManager;

class UNIXProfileApplication : public ProfileApplication {
 public:
  UNIXProfileApplication(int argc, char** argv);
  ~UNIXProfileApplication() override;

  FileManager* filemanager() override;
  // The C library's text for errno.
  char const* lasterror() override;
  // To the output file with "\n", else to standard output.
  void OutputLine(String const& line) override;

 private:
  UNIXFileManager* files_;
};
