#pragma once
// Writing a report's text to a file.
#include "core/strings/string.h"

class File;

// Writes length bytes of text to file. A write that fails keeps its error
// text in error; once error is set, later text is dropped.
void WriteReportText(File* file, char const* text, long length, String& error);

