/*
 * Turns the trace entries of a run-time log into annotated source listings. Go parses the options,
 * reads the whole log and passes trace entries to ProcessEntry, which counts hits in one
 * CodeCoverageFile per source. Only then is the output opened and each of those objects asked for
 * its listing, for which it calls back into DetermineCodeLines. The options must be parsed first,
 * since filters and source directory steer both phases.
 */
#include "reports/coverage/code_coverage_application.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "core/app/oxel_application.h"
#include "core/app/output.h"
#include "core/containers/list.h"
#include "core/files/file.h"
#include "core/files/file_manager.h"
#include "core/files/owned_temporary_file.h"
#include "reports/logreader/log_file.h"
#include "reports/logreader/report_line.h"

namespace {

char const kUsage[] =
    "Usage: %s [options] logfile\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -p <pid>         Include only log lines from the specified process_id\n"
    "  -b <directory>   Search for source files relative to <directory>\n"
    "  -f <filename>    Generate coverage output only for source file <filename>\n"
    "                   (may repeat)\n"
    "  -o <output>      Write coverage to <output>\n";

char const* Text(String const& s) { return s.buffer ? s.buffer : ""; }

}  // namespace

CodeCoverageApplication::CodeCoverageApplication(int argc, char** argv)
    : LogReportApplication(argc, argv, kUsage), files_(1) {}

CodeCoverageApplication::~CodeCoverageApplication() {}

bool CodeCoverageApplication::CommandLine_Requires_Argument(char letter) {
  return letter == 'b' || letter == 'f' || letter == 'o' || letter == 'p';
}

bool CodeCoverageApplication::CommandLine_Requires_Argument(char const*) { return false; }

bool CodeCoverageApplication::CommandLine_Process_Option(char letter, char const* value) {
  switch (letter) {
    case 'p':
      // Only -p can reject its value; the other letters, unknown ones included, report success.
      return ReadProcessId(value, process_filter_);
    case 'b':
      source_directory_.assign(value, -1);
      break;
    case 'f':
      NameSet_Add(file_filter_, value);
      break;
    case 'o':
      output_name_ = value;
      break;
    default:
      break;
  }
  return true;
}

String CodeCoverageApplication::SourcePath(char const* name) {
  // With -b src, the name page.zt becomes src/page.zt; without -b the name is used as logged.
  if (source_directory_.length == 0) return String(name, -1);
  String path(source_directory_);
  path += filemanager()->pathseparator();
  path += name;
  return path;
}

// A filtered entry returns 1 like a counted one, because 0 makes Go end the run. A process filter
// of 0 lets every process through.
int CodeCoverageApplication::ProcessEntry(LogFileEntry* entry) {
  if (process_filter_ != 0 && entry->processid() != process_filter_) return 1;
  char const* name = entry->sourcefile().text;
  CodeCoverageFile* file = files_.Find(name);
  if (!file) {
    // Needed only for a source not seen before, as those in the tree have already passed. The
    // match is on the name as logged, without the -b directory, and an empty filter accepts all.
    if (file_filter_.Entries() > 0 && !file_filter_.Find(name)) return 1;
    String path = SourcePath(name);
    // Nothing is read here: opening merely proves that the source is available, so a missing one
    // fails the run at its first entry rather than after the whole log.
    TextFile text(filemanager(), 8192);
    if (!text.Open(path.buffer)) {
      ArgumentError(String("Unable to open '", -1) + path + "': " + text.error());
      return 0;
    }
    inputs_.Add(path.buffer);
    file = new CodeCoverageFile(this, String(name, -1), path);
    files_.Insert(file);
  }
  file->Hit(entry->sourceline());
  return 1;
}

bool CodeCoverageApplication::DetermineCodeLines(char const* source, RBTree<int, int>& lines) {
  FileManager* files = filemanager();
  // An empty path means the directory has not been made yet; later sources reuse the one made for
  // the first.
  if (*directory_.path() == 0 && !directory_.Make(TemporaryDirectory(), "ztcov.")) {
    ListingFailure(directory_.error());
    return false;
  }
  String prefix(directory_.path(), -1);
  prefix += files->pathseparator();
  prefix += "cov";
  OwnedTemporaryFile temporary(files, true);
  if (!temporary.Make(prefix.buffer)) {
    ListingFailure(String("Unable to create temporary file '", -1) + prefix + "': " + files->error());
    return false;
  }
  String path = SourcePath(source);
  bool ok = Compile(path.buffer, temporary.name());
  if (ok) {
    temporary.Accept();
    TextFile text(files, 8192);
    ok = text.Open(temporary.name());
    String line;
    while (ok && text.ReadLine(line)) {
      // Only the leading number counts, so "12 trailing" gives 12 and a carriage return does no
      // harm. A line without a number gives 0, which matches nothing because listings count from
      // 1.
      long number = strtol(Text(line), nullptr, 10);
      if (number < INT_MIN || number > INT_MAX) continue;
      int value = static_cast<int>(number);
      // The list may name a line more than once; the tree keeps one entry for each.
      if (!lines.Find(value)) lines.Insert(new int(value));
    }
    text.Close();
  }
  return ok;
}

// The flag tells a failure that ends the run from a plain false of DetermineCodeLines, after which
// the listing goes on with a warning.
void CodeCoverageApplication::ListingFailure(String const& message) {
  listing_failed_ = true;
  ArgumentError(message);
}

int CodeCoverageApplication::Go() {
  int first = CommandLine_Parse();
  delete output_file_;
  output_file_ = nullptr;
  if (done_) return 0;
  // first is the index of the first argument that is not an option. For "ztcov -b src run.log"
  // argc_ is 4 and first is 3; no logfile or a second one breaks the equality.
  if (first != argc_ - 1) return ArgumentError(String("Exactly one input logfile must be specified", -1));

  char const* log_name = argv_[first];
  LogFile log(filemanager(), 8192);
  if (!log.Open(log_name))
    return ArgumentError(String("Unable to open '", -1) + log_name + "': " + log.error());
  inputs_.Add(log_name);
  // Next returns the same entry object each time, overwritten by the following line, so nothing
  // may keep it beyond one turn.
  while (LogFileEntry* entry = log.Next()) {
    if (entry->type() != LOG_TRACE) continue;
    if (ProcessEntry(entry) == 0) return 1;
  }
  // A log cut short by a read error would give figures that look whole.
  if (log.failed()) return ArgumentError(String("Unable to read '", -1) + log_name + "': " + log.error());
  if (files_.Entries() == 0) return ArgumentError(String("Nothing to output", -1));
  // Opened only after the log has been read without error and has yielded a source, so earlier
  // failures end the run before this point.
  if (int failed = OpenOutputFile()) return failed;
  List<CodeCoverageFile> list(0);
  // The records come out in the tree's order, so listings are sorted by source name and not by
  // first appearance in the log.
  files_.AppendToList(list);
  int status = 0;
  for (CodeCoverageFile* file = list.First(); file; file = list.Next()) {
    if (!file->OutputResults()) {
      status = 1;
      break;
    }
  }
  log.Close();
  // Reached after a failed listing too, so that the opened output is finished with the failing
  // status.
  return FinishOutput(status);
}
