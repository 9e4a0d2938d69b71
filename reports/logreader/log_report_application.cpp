#include "reports/logreader/log_report_application.h"

#include <strings.h>

#include "core/app/output.h"
#include "core/files/file.h"
#include "core/files/file_manager.h"
#include "reports/logreader/report_line.h"

namespace {

// The report reaches its file in blocks of this size, not a write per line.
const size_t kReportBlock = 1 << 16;

}  // namespace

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

int LogReportApplication::OpenOutputFile() {
  if (!output_name_) return 0;
  String refusal;
  if (inputs_.Refuses(output_name_, refusal)) return ArgumentError(refusal);
  output_file_ = filemanager()->Open(output_name_, FILE_MODE_WRITE | FILE_MODE_CREATE | FILE_MODE_TRUNCATE);
  if (!output_file_) return ArgumentError(String("Unable to open '", -1) + output_name_ + "': " + filemanager()->error());
  return 0;
}

void LogReportApplication::ReportLine(String const& line) {
  if (!output_file_) {
    if (line.length > 0) output()->Write(line.buffer, line.length);
    output()->Write("\n", 1);
    return;
  }
  if (line.length > 0) pending_.append(line.buffer, static_cast<size_t>(line.length));
  pending_ += '\n';
  if (pending_.size() >= kReportBlock) {
    WriteReportText(output_file_, pending_.data(), static_cast<long>(pending_.size()), write_error_);
    pending_.clear();
  }
}

int LogReportApplication::FinishOutput(int status) {
  if (output_file_ && !pending_.empty())
    WriteReportText(output_file_, pending_.data(), static_cast<long>(pending_.size()), write_error_);
  pending_.clear();
  delete output_file_;
  output_file_ = nullptr;
  String console_error;
  if (!FlushStandardOutput(&console_error) && status == 0)
    status = ArgumentError(String("Unable to write standard output: ", -1) + console_error);
  if (status == 0 && write_error_.length > 0)
    status = ArgumentError(String("Unable to write '", -1) + output_name_ + "': " + write_error_);
  return status;
}
