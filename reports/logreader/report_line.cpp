#include "reports/logreader/report_line.h"

#include <stdio.h>

#include "core/app/output.h"
#include "core/files/file.h"

void WriteReportLine(Output* console, File* file, String const& line, String& error) {
  String text(line);
  text += "\n";
  if (!file) {
    console->Write(text.buffer, text.length);
    return;
  }
  if (error.length > 0) return;
  // A short write goes on with the rest.
  for (long done = 0; done < text.length;) {
    long n = file->Write(text.buffer + done, static_cast<unsigned long>(text.length - done));
    if (n <= 0) {
      if (n < 0) error = file->error();
      if (error.length == 0) error.assign("No space left on device", -1);
      return;
    }
    done += n;
  }
}
