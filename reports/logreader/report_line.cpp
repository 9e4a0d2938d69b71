#include "reports/logreader/report_line.h"

#include <stdio.h>

#include "core/app/output.h"
#include "core/files/file.h"

void WriteReportLine(Output* console, File* file, String const& line, String& error) {
  if (!file) {
    if (line.length > 0) console->Write(line.buffer, line.length);
    console->Write("\n", 1);
    return;
  }
  String text(line);
  text += "\n";
  WriteReportText(file, text.buffer, text.length, error);
}

void WriteReportText(File* file, char const* text, long length, String& error) {
  if (error.length > 0) return;
  // A short write goes on with the rest.
  for (long done = 0; done < length;) {
    long n = file->Write(text + done, static_cast<unsigned long>(length - done));
    if (n <= 0) {
      if (n < 0) error = file->error();
      if (error.length == 0) error.assign("No space left on device", -1);
      return;
    }
    done += n;
  }
}
