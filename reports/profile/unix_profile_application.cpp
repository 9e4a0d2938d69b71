#include "reports/profile/unix_profile_application.h"

#include <errno.h>
#include <string.h>

#include "core/app/output.h"
#include "core/files/file.h"
#include "core/files/unix_file_manager.h"

UNIXProfileApplication::UNIXProfileApplication(int argc, char** argv)
    : ProfileApplication(argc, argv), files_(new UNIXFileManager(this)) {}

UNIXProfileApplication::~UNIXProfileApplication() {
  // Files go before their manager.
  delete output_file_;
  output_file_ = nullptr;
  delete files_;
}

FileManager* UNIXProfileApplication::filemanager() { return files_; }

char const* UNIXProfileApplication::lasterror() {
  char const* text = strerror(errno);
  return text && *text ? text : "Unknown error";
}

void UNIXProfileApplication::OutputLine(String const& line) {
  String text(line);
  text += "\n";
  if (!output_file_) {
    output()->Write(text.buffer, text.length);
    return;
  }
  if (write_error_.length > 0) return;
  // A short write goes on with the rest; a failure is kept for the end.
  for (long done = 0; done < text.length;) {
    long n = output_file_->Write(text.buffer + done, static_cast<unsigned long>(text.length - done));
    if (n <= 0) {
      write_error_ = n < 0 ? output_file_->error() : String("No space left on device", -1);
      if (write_error_.length == 0) write_error_.assign("Unknown error", -1);
      return;
    }
    done += n;
  }
}
