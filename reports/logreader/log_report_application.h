#pragma once
// Application base of the reports read from a run-time log: --help and
// --version, argument errors that end the run with status 1, and the options
// every report takes.
#include <string>

#include "core/app/console_application.h"
#include "core/containers/rb_tree.h"
#include "core/files/file_identity.h"
#include "core/strings/string.h"
#include "reports/logreader/name_set.h"

class File;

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
  // Opens the -o file when one was named; 0, or 1 after reporting why not
  // (among the reasons, that it is one of the inputs).
  int OpenOutputFile();
  // Writes one line of the report: to the -o file in large blocks, else to
  // standard output.
  void ReportLine(String const& line);
  // Closes the -o file and flushes standard output; status, or 1 after
  // reporting the first failure of writing either when status was 0.
  int FinishOutput(int status);

  bool done_ = false;  // --help or --version answered
  double process_filter_ = 0;
  char const* output_name_ = nullptr;
  File* output_file_ = nullptr;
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
