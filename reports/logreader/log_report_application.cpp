/*
 * Carries the lines of a report to the -o file or to standard output and settles the exit status.
 * OpenOutputFile comes first, once the output name and the inputs are known; ReportLine then
 * gathers text in pending_ or passes it to standard output. FinishOutput comes last: it writes
 * what is still pending, closes the file, and either commits the placement or abandons it. A
 * failed write is only remembered in write_error_ until then.
 */
#include "reports/logreader/log_report_application.h"

#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app/output.h"
#include "core/files/file.h"
#include "core/files/file_manager.h"
#include "core/files/output_placement.h"
#include "reports/logreader/report_line.h"

namespace {

// The report reaches its file in blocks of this size, not a write per line.
const size_t kReportBlock = 1 << 16;

}  // namespace

// usage is kept as a pointer, so its text must live as long as the application.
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
  if (!output_name_) {
    // `ztcov run.log >> page.zt` would read its own report back.
    if (inputs_.ContainsDescriptor(1)) return ArgumentError(String("Standard output is also an input file", -1));
    struct stat st;
    if (fstat(1, &st) == 0 && S_ISREG(st.st_mode)) {
      int flags = fcntl(1, F_GETFL);
      // With O_APPEND each write goes to the end of the file whatever the offset says, so the
      // report starts at the file's size: 500 for a file of 500 bytes. A failing lseek gives -1,
      // which TakeBackStandardOutput takes as nothing to cut.
      standard_output_start_ = flags != -1 && (flags & O_APPEND) ? static_cast<long>(st.st_size)
                                                                 : static_cast<long>(lseek(1, 0, SEEK_CUR));
    }
    return 0;
  }
  String refusal;
  // Checked before Prepare and Open, so a refused name never gets as far as a file opened for
  // truncation.
  if (inputs_.Refuses(output_name_, refusal)) return ArgumentError(refusal);
  placement_.reset(new OutputPlacement(filemanager()));
  placement_->Prepare(output_name_);
  output_file_ = placement_->Open(FILE_MODE_WRITE | FILE_MODE_CREATE | FILE_MODE_TRUNCATE);
  if (!output_file_) return ArgumentError(String("Unable to open '", -1) + output_name_ + "': " + placement_->error());
  return 0;
}

void LogReportApplication::TakeBackStandardOutput() {
  if (standard_output_start_ < 0) return;
  // Text still buffered would otherwise reach the file after the cut.
  FlushStandardOutput();
  if (ftruncate(1, standard_output_start_) != 0) {
    // The report stays; the run fails all the same.
  }
}

void LogReportApplication::ReportLine(String const& line) {
  if (!output_file_) {
    if (line.length > 0) output()->Write(line.buffer, line.length);
    output()->Write("\n", 1);
    return;
  }
  if (line.length > 0) pending_.append(line.buffer, static_cast<size_t>(line.length));
  pending_ += '\n';
  // Tested after a whole line was added, so a block ends at a line end and may be longer than
  // kReportBlock.
  if (pending_.size() >= kReportBlock) {
    WriteReportText(output_file_, pending_.data(), static_cast<long>(pending_.size()), write_error_);
    pending_.clear();
  }
}

int LogReportApplication::FinishOutput(int status) {
  long length = 0;
  if (output_file_) {
    if (!pending_.empty())
      WriteReportText(output_file_, pending_.data(), static_cast<long>(pending_.size()), write_error_);
    // Asked before the file is deleted; Commit needs the length further down.
    length = output_file_->Tell();
  }
  pending_.clear();
  delete output_file_;
  output_file_ = nullptr;
  String console_error;
  // The flush stands first in the condition, so it runs even when status already tells of a
  // failure.
  if (!FlushStandardOutput(&console_error) && status == 0)
    status = ArgumentError(String("Unable to write standard output: ", -1) + console_error);
  if (placement_) {
    // Text was lost, so Commit is not tried, whatever the status.
    if (write_error_.length > 0) {
      if (status == 0)
        status = ArgumentError(String("Unable to write '", -1) + output_name_ + "': " + placement_->Failure(write_error_));
    } else if (status == 0 && !placement_->Commit(length)) {
      status = ArgumentError(String("Unable to write '", -1) + output_name_ + "': " + placement_->error());
    }
    placement_->Abandon();
    placement_.reset();
  }
  return status;
}

bool LogReportApplication::ReadProcessId(char const* value, double& pid) {
  if (Option_Double(value, &pid)) return true;
  ArgumentError(String("Invalid process id ", -1) + value);
  return false;
}
