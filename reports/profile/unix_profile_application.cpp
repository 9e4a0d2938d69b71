/*
 * Supplies the POSIX side of the application: a file manager it creates and frees itself, error
 * texts taken from errno, and line output passed on to ReportLine.
 */
#include "reports/profile/unix_profile_application.h"

#include <errno.h>
#include <string.h>

#include "core/app/output.h"
#include "core/files/file.h"
#include "core/files/unix_file_manager.h"
#include "reports/logreader/report_line.h"

UNIXProfileApplication::UNIXProfileApplication(int argc, char** argv)
    : ProfileApplication(argc, argv), files_(new UNIXFileManager(this)) {}

UNIXProfileApplication::~UNIXProfileApplication() {
  // Files go before their manager.
  delete output_file_;
  // The base destructor runs after this body and must not find a dangling pointer.
  output_file_ = nullptr;
  delete files_;
}

FileManager* UNIXProfileApplication::filemanager() { return files_; }

char const* UNIXProfileApplication::lasterror() {
  // errno holds only the latest failure, so ask before another library call overwrites it.
  char const* text = strerror(errno);
  return text && *text ? text : "Unknown error";
}

void UNIXProfileApplication::OutputLine(String const& line) {
  ReportLine(line);
}
