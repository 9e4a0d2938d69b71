#include "reports/coverage/unix_code_coverage_application.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/app/output.h"
#include "core/files/file.h"
#include "core/files/file_identity.h"
#include "core/files/replaced_output.h"
#include "core/files/signal_cleanup.h"
#include "core/files/unix_file_manager.h"
#include "reports/logreader/report_line.h"

namespace {

// The status of a child that could not become ztc1, which ztc1 never ends
// with (the shells' status for a command that cannot be run).
constexpr int kNotStarted = 127;

}  // namespace

UNIXCodeCoverageApplication::UNIXCodeCoverageApplication(int argc, char** argv)
    : CodeCoverageApplication(argc, argv), files_(new UNIXFileManager(this)) {}

UNIXCodeCoverageApplication::~UNIXCodeCoverageApplication() {
  // Files go before their manager.
  delete output_file_;
  output_file_ = nullptr;
  delete files_;
}

FileManager* UNIXCodeCoverageApplication::filemanager() { return files_; }

char const* UNIXCodeCoverageApplication::lasterror() {
  char const* text = strerror(errno);
  return text && *text ? text : "Unknown error";
}

char const* UNIXCodeCoverageApplication::TemporaryDirectory() { return "/tmp"; }

bool UNIXCodeCoverageApplication::Compile(char const* source, char const* output) {
  // Our pending output goes first: the child's would land before it, or the
  // child would write it a second time.
  FlushStandardOutput();
  // ztc1 must not read the file this report replaces: the -o file, or a
  // regular file on standard output, which it shares.
  char const* replaced = output_name_;
  struct stat st;
  if (!replaced && fstat(1, &st) == 0 && S_ISREG(st.st_mode)) replaced = "/dev/stdout";
  pid_t pid = SignalCleanup::Fork();
  if (pid == 0) {
    NameReplacedOutput(replaced);
    execlp("ztc1", "ztc1", "-L", "-o", output, source, static_cast<char*>(nullptr));
    // Said here, where the reason is known; the status tells the parent that
    // no listing is to be had from any page.
    ArgumentError(String("Unable to execute ztc1: ", -1) + strerror(errno) + " (" + basename() +
                  " looks for ztc1 in the directories of PATH)");
    _exit(kNotStarted);
  }
  if (pid < 0) {
    ListingFailure(String("Unable to execute ztc1: ", -1) + lasterror());
    return false;
  }
  int status = 0;
  if (SignalCleanup::Wait(pid, &status)) return true;
  // Either way the child has said why no listing is to be had.
  if (status != -1 && WIFEXITED(status) &&
      (WEXITSTATUS(status) == kNotStarted || WEXITSTATUS(status) == kCallerOutputFailed)) {
    listing_failed_ = true;
    return false;
  }
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == kCallerOutputIsInput) {
    TakeBackStandardOutput();
    ListingFailure(InputFiles::Refusal(output_name_ ? output_name_ : "/dev/stdout"));
    return false;
  }
  // ztc1 has said so; the listing, and so the report, is not to be had.
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == kCallerOutOfMemory) {
    ListingFailure(String("Unable to determine code lines of '", -1) + source + "': ztc1: Cannot allocate memory");
    return false;
  }
  String death = SignalCleanup::Death("ztc1", status);
  if (death.length > 0) ListingFailure(death);
  return false;
}

void UNIXCodeCoverageApplication::OutputLine(String const& line) {
  ReportLine(line);
}
