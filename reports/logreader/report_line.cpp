/*
 * Writes a text piece by piece until all of it is out or a write fails.
 */
#include "reports/logreader/report_line.h"

#include <stdio.h>

#include "core/files/file.h"

void WriteReportText(File* file, char const* text, long length, String& error) {
  if (error.length > 0) return;
  // A short write goes on with the rest.
  for (long done = 0; done < length;) {
    long n = file->Write(text + done, static_cast<unsigned long>(length - done));
    if (n <= 0) {
      if (n < 0) error = file->error();
      // A write of nothing may leave no error text, yet later text must be dropped.
      if (error.length == 0) error.assign("No space left on device", -1);
      return;
    }
    done += n;
  }
}
