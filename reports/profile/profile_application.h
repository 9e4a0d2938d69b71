#pragma once
// ztprof: flat profiles and call graphs, per process, from the function
// call and return entries of a run-time log.
#include "core/containers/list.h"
#include "core/containers/rb_tree.h"
#include "core/containers/splay_tree.h"
#include "core/strings/string.h"
#include "reports/logreader/log_file_entry.h"
#include "reports/logreader/log_report_application.h"
#include "reports/logreader/name_set.h"
#include "reports/profile/process_profile.h"

class File;

class ProfileApplication : public LogReportApplication {
 public:
  ProfileApplication(int argc, char** argv);
  ~ProfileApplication() override;

  // -p, -f and -o take a value; no long option does.
  bool CommandLine_Requires_Argument(char letter) override;
  bool CommandLine_Requires_Argument(char const* name) override;
  // Records an option; unknown letters are ignored.
  bool CommandLine_Process_Option(char letter, char const* value) override;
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
  // A clock set back during a call has been reported (once a run).
  bool time_backwards_warned = false;

 protected:
  bool builtins_only_ = false;  // -B
  bool script_only_ = false;    // -M
  bool flat_only_ = false;      // -F
  bool graph_only_ = false;     // -G
  List<ProcessProfile> processes_;
  SplayTree<ProcessProfile, double> process_ids_;
  ProcessProfile* last_process_ = nullptr;  // the process of the last entry
};
