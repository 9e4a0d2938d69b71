#pragma once
// Application base of the reports read from a run-time log: --help and
// --version, argument errors that end the run with status 1, and the options
// every report takes.
#include <memory>
#include <string>

#include "core/app/console_application.h"
#include "core/containers/rb_tree.h"
#include "core/files/file_identity.h"
#include "core/strings/string.h"
#include "reports/logreader/name_set.h"

class File;
class OutputPlacement;

class LogReportApplication : public ConsoleApplication {
 public:
  // usage is the report's usage format; its %s stands for the base name.
  LogReportApplication(int argc, char** argv, char const* usage);
  ~LogReportApplication() override;

  // --help and --version, in any case; other names are ignored.
  bool CommandLine_Process_Option_Long(char const* name, char const* value) override;
  // basename + ": " + message + "\n" on standard error; returns 1.
  int ArgumentError(String const& message) override;

 protected:
  // Opens the -o file when one was named (written beside it, put in place
  // by FinishOutput); 0, or 1 after reporting why not (among the reasons,
  // that it or a regular file on standard output is one of the inputs).
  int OpenOutputFile();
  // Reads the value of -p into pid; a value that begins with no number is
  // refused with its message (false).
  bool ReadProcessId(char const* value, double& pid);
  // Cuts a regular file on standard output back to its length before the
  // report: the report was found to overwrite an input.
  void TakeBackStandardOutput();
  // Writes one line of the report: to the -o file in large blocks, else to
  // standard output.
  void ReportLine(String const& line);
  // Closes the -o file and flushes standard output; status, or 1 after
  // reporting the first failure of writing either when status was 0. The
  // -o file replaces the earlier one only on success.
  int FinishOutput(int status);

  bool done_ = false;  // --help or --version answered
  double process_filter_ = 0;
  char const* output_name_ = nullptr;
  File* output_file_ = nullptr;
  std::unique_ptr<OutputPlacement> placement_;
  // Where the report began on a regular file on standard output, else -1.
  long standard_output_start_ = -1;
  // The first failure of writing the output file, reported at the end.
  String write_error_;
  RBTree<String, char const*> file_filter_;
  // The log and the other files read, which the -o file must not be.
  InputFiles inputs_;

 private:
  // Report lines not yet written to the -o file.
  std::string pending_;

  char const* usage_;
};
