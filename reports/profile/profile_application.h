#pragma once
// ztprof: flat profiles and call graphs, per process, from the function
// call and return entries of a run-time log.
#include "core/app/console_application.h"
#include "core/containers/list.h"
#include "core/containers/rb_tree.h"
#include "core/containers/splay_tree.h"
#include "core/strings/string.h"
#include "reports/logreader/log_file_entry.h"
#include "reports/logreader/name_set.h"
#include "reports/profile/process_profile.h"

class File;

class ProfileApplication : public ConsoleApplication {
 public:
  ProfileApplication(int argc, char** argv);
  ~ProfileApplication() override;

  // -p, -f and -o take a value; no long option does.
  bool CommandLine_Requires_Argument(char letter) override;
  bool CommandLine_Requires_Argument(char const* name) override;
  // Records an option; unknown letters are ignored.
  bool CommandLine_Process_Option(char letter, char const* value) override;
  // --help and --version, in any case; other names are ignored.
  bool CommandLine_Process_Option_Long(char const* name, char const* value) override;
  // basename + ": " + message + "\n" on standard error; returns 1.
  int ArgumentError(String const& message) override;

  // The whole run; the exit status.
  virtual int Go();
  // Hands an entry that passes the filters to its process; 0 after a stack
  // error, else 1.
  virtual int ProcessEntry(LogFileEntry* entry);
  // Writes one line of a report.
  virtual void OutputLine(String const& line) = 0;
  // Refuses -M with -B and -F with -G; 0 when the options agree.
  virtual int ValidateArguments();

  List<ProcessProfile>& processes() { return processes_; }

 protected:
  bool done_ = false;  // --help or --version answered
  bool builtins_only_ = false;  // -B
  bool script_only_ = false;    // -M
  bool flat_only_ = false;      // -F
  bool graph_only_ = false;     // -G
  double process_filter_ = 0;
  char const* output_name_ = nullptr;
  File* output_file_ = nullptr;
  // The first failure of writing the output file, reported at the end.
  String write_error_;
  RBTree<String, char const*> file_filter_;
  List<ProcessProfile> processes_;
  SplayTree<ProcessProfile, double> process_ids_;
};
