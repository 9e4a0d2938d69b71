#pragma once
// Writing one line of a report, to a file or to the console.
#include "core/strings/string.h"

class File;
class Output;

// Writes line and "\n" to file, or to console when file is null. A file
// write that fails keeps its error text in error; once error is set, later
// lines to the file are dropped.
void WriteReportLine(Output* console, File* file, String const& line, String& error);
// Writes length bytes of text to file; a failure is kept in error as above.
void WriteReportText(File* file, char const* text, long length, String& error);

