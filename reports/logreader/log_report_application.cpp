#include "reports/logreader/log_report_application.h"

#include <strings.h>

LogReportApplication::LogReportApplication(int argc, char** argv, char const* usage)
    : ConsoleApplication(argc, argv), file_filter_(1), usage_(usage) {}

LogReportApplication::~LogReportApplication() {}

bool LogReportApplication::CommandLine_Process_Option_Long(char const* name, char const*) {
  if (strcasecmp(name, "help") == 0) {
    Write_Usage(usage_);
    done_ = true;
  } else if (strcasecmp(name, "version") == 0) {
    Write_Version();
    done_ = true;
  }
  return true;
}

int LogReportApplication::ArgumentError(String const& message) {
  ConsoleApplication::ArgumentError(message);
  return 1;
}
