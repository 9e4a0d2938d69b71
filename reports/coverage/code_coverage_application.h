#pragma once
// ztcov: annotated source listings with execution counts from the trace
// entries of a run-time log; ztc1 -L tells which lines hold code.
#include "core/containers/rb_tree.h"
#include "core/files/private_directory.h"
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
  // they cannot be learnt, and then, when that fails the run (no temporary
  // file, ztc1 killed or asked to read the report's own file),
  // listing_failed() after reporting why.
  virtual bool DetermineCodeLines(char const* source, RBTree<int, int>& lines);
  // The directory of the temporary line lists.
  virtual char const* TemporaryDirectory() = 0;
  // Runs ztc1 -L -o output source; true when it ended with status 0. A
  // failure that no listing may hide is reported through ListingFailure.
  virtual bool Compile(char const* source, char const* output) = 0;
  // Writes one line of a listing.
  virtual void OutputLine(String const& line) = 0;

  // Where a source named in the log is read: the -b directory, the path
  // separator and the name, or the name alone.
  String SourcePath(char const* name);
  RBTree<CodeCoverageFile, char const*>& files() { return files_; }
  // Whether a listing could not be made for a reason that fails the run.
  bool listing_failed() const { return listing_failed_; }

 protected:
  // Reports why a listing could not be made; the run then fails.
  void ListingFailure(String const& message);

  bool listing_failed_ = false;
  // The run's temporary line lists, and the files ztc1 makes beside them.
  PrivateDirectory directory_;
  String source_directory_;
  RBTree<CodeCoverageFile, char const*> files_;
};
