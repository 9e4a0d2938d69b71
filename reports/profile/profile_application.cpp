/*
 * Turns a command line and a run-time log into profile reports for each process. Go parses the
 * options, passes the log's entries one by one to ProcessEntry, and opens the output only once the
 * whole log has been read. ProcessEntry applies the filters and hands what is left to the profile
 * of the entry's process id, which it creates at first sight. Processes are reported in the order
 * in which they first appear.
 */
#include "reports/profile/profile_application.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "core/app/oxel_application.h"
#include "core/app/output.h"
#include "core/files/file.h"
#include "core/files/file_manager.h"
#include "reports/logreader/log_file.h"
#include "reports/logreader/report_line.h"

namespace {

char const kUsage[] =
    "Usage: %s [options] logfile\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -p <pid>         Include only log lines from the specified process_id\n"
    "  -f <filename>    Generate profile output only for compiled file <filename>\n"
    "                   (may repeat)\n"
    "  -o <output>      Write output to <output>\n"
    "  -M               Profile OxelScript functions only\n"
    "  -B               Profile builtin functions only\n"
    "  -F               Output flat profile only (suppress call graph)\n"
    "  -G               Output call graph only (suppress flat profile)\n";

}  // namespace

ProfileApplication::ProfileApplication(int argc, char** argv)
    : LogReportApplication(argc, argv, kUsage), processes_(1), process_ids_(0) {}

ProfileApplication::~ProfileApplication() {}

bool ProfileApplication::CommandLine_Requires_Argument(char letter) {
  return letter == 'p' || letter == 'f' || letter == 'o';
}

bool ProfileApplication::CommandLine_Requires_Argument(char const*) { return false; }

bool ProfileApplication::CommandLine_Process_Option(char letter, char const* value) {
  switch (letter) {
    case 'p':
      // The one option whose value can be refused here; the other letters end in true.
      return ReadProcessId(value, process_filter_);
    case 'f':
      NameSet_Add(file_filter_, value);
      break;
    case 'o':
      output_name_ = value;
      break;
    case 'M':
      script_only_ = true;
      break;
    case 'B':
      builtins_only_ = true;
      break;
    case 'F':
      flat_only_ = true;
      break;
    case 'G':
      graph_only_ = true;
      break;
    default:
      break;
  }
  return true;
}

int ProfileApplication::ValidateArguments() {
  // Together the two options would filter out every entry, just as -F with -G would suppress both
  // reports.
  if (script_only_ && builtins_only_) return ArgumentError(String("Only one of -M or -B may be specified", -1));
  if (flat_only_ && graph_only_) return ArgumentError(String("Only one of -F or -G may be specified", -1));
  return 0;
}

int ProfileApplication::ProcessEntry(LogFileEntry* entry) {
  // A filter of 0 lets every id through. Entries filtered out return 1, because 0 would end the
  // run.
  if (process_filter_ != 0 && entry->processid() != process_filter_) return 1;
  unsigned int type = entry->type();
  if (type == LOG_FUNCTION_CALL || type == LOG_FUNCTION_RETURN) {
    if (builtins_only_) return 1;
  } else if (type == LOG_EXTERNAL_FUNCTION_CALL || type == LOG_EXTERNAL_FUNCTION_RETURN) {
    if (script_only_) return 1;
  } else {
    return 1;
  }
  // An empty set means no file filter. Built-ins are tested by the file in their entry too,
  // although their key leaves it out.
  if (file_filter_.Entries() > 0 && !file_filter_.Find(entry->compiledfile().text)) return 1;
  // Entries of one process tend to come in runs.
  double id = entry->processid();
  // A NaN id is not equal even to itself, so it always misses the shortcut and is found through
  // the tree, whose order has a place for it.
  ProcessProfile* process = last_process_ && last_process_->id() == id ? last_process_ : process_ids_.Find(id);
  if (!process) {
    LogColumn text = entry->processidtext();
    process = new ProcessProfile(this, id, String(text.text, text.length));
    processes_.Insert(process, LIST_LAST);
    process_ids_.Insert(process);
  }
  last_process_ = process;
  return process->ProcessEntry(entry);
}

int ProfileApplication::Go() {
  int first = CommandLine_Parse();
  delete output_file_;
  output_file_ = nullptr;
  // Comes before the checks, so that a run already finished by its options succeeds without a
  // logfile.
  if (done_) return 0;
  if (ValidateArguments() != 0) return 1;
  // The logfile must be the last argument: with "-p 7 log" after the program name, argc_ is 4 and
  // first must be 3.
  if (first != argc_ - 1) return ArgumentError(String("Exactly one input logfile must be specified", -1));

  char const* log_name = argv_[first];
  // Large reads: the log is read once from start to end.
  LogFile log(filemanager(), 1 << 16);
  if (!log.Open(log_name))
    return ArgumentError(String("Unable to open '", -1) + log_name + "': " + log.error());
  inputs_.Add(log_name);
  while (LogFileEntry* entry = log.Next()) {
    // A stack error ends the run before the output is opened, so no report is written from part of
    // a log.
    if (ProcessEntry(entry) == 0) return 1;
  }
  // A log cut short by a read error would give figures that look whole.
  if (log.failed()) return ArgumentError(String("Unable to read '", -1) + log_name + "': " + log.error());
  // Said before the output is opened, which in place would cut the earlier
  // report: "Nothing to output" keeps it whole, as any failure does.
  if (processes_.Entries() == 0) return FinishOutput(ArgumentError(String("Nothing to output", -1)));
  if (int failed = OpenOutputFile()) return failed;
  for (ProcessProfile* process = processes_.First(); process; process = processes_.Next()) {
    // Warns of calls still open before the figures, which leave those calls out, are written.
    process->Finalize();
    if (!graph_only_) process->OutputFlat();
    if (!flat_only_) process->OutputGraph();
  }
  log.Close();
  return FinishOutput(0);
}
