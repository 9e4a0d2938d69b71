#pragma once
// ztcov: annotated source listings with execution counts from the trace
// entries of a run-time log; ztc1 -L tells which lines hold code.
#include "core/containers/rb_tree.h"
#include "core/strings/string.h"
#include "reports/coverage/code_coverage_file.h"
#include "reports/logreader/log_file_entry.h"
#include "reports/logreader/log_report_application.h"
#include "reports/logreader/name_set.h"

class File;

class CodeCoverageApplication : public LogReportApplication {
 public:
  CodeCoverageApplication(int argc, char** argv);
  ~CodeCoverageApplication() override;

  // -b, -f, -o and -p take a value; no long option does.
  bool CommandLine_Requires_Argument(char letter) override;
  bool CommandLine_Requires_Argument(char const* name) override;
  // Records an option; unknown letters are ignored.
  bool CommandLine_Process_Option(char letter, char const* value) override;
  // The whole run; the exit status.
  virtual int Go();
  // Counts one trace entry; 0 after reporting a source that cannot be
  // opened, else 1.
  virtual int ProcessEntry(LogFileEntry* entry);
  // Fills lines with the code lines of source through ztc1 -L; false when
  // they cannot be learnt.
  virtual bool DetermineCodeLines(char const* source, RBTree<int, int>& lines);
  // The directory of the temporary line lists.
  virtual char const* TemporaryDirectory() = 0;
  // Runs ztc1 -L -o output source; true when it ended with status 0.
  virtual bool Compile(char const* source, char const* output) = 0;
  // Writes one line of a listing.
  virtual void OutputLine(String const& line) = 0;

  // Where a source named in the log is read: the -b directory, the path
  // separator and the name, or the name alone.
  String SourcePath(char const* name);
  RBTree<CodeCoverageFile, char const*>& files() { return files_; }

 protected:
  String source_directory_;
  RBTree<CodeCoverageFile, char const*> files_;
};
