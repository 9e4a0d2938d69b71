/*
 * Holds the hit counts of one source and writes its annotated listing. Hit fills a tree keyed by
 * line number while the log is read; OutputResults later walks the source text and joins each line
 * with that tree and with the code lines the application supplies. The specializations at the end
 * give the trees of lines and of files their order.
 */
#include "reports/coverage/code_coverage_file.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "reports/coverage/code_coverage_application.h"

CodeCoverageFile::CodeCoverageFile(CodeCoverageApplication* application, String const& name, String const& path)
    : application_(application), name_(name), path_(path), hits_(1) {}

CodeCoverageFile::~CodeCoverageFile() {}

void CodeCoverageFile::Hit(int line) {
  CodeCoverageLine* record = hits_.Find(line);
  if (!record) {
    record = new CodeCoverageLine{line, 0};
    hits_.Insert(record);
  }
  // The count stays at the largest int instead of overflowing.
  if (record->hits < INT_MAX) record->hits++;
}

bool CodeCoverageFile::OutputResults() {
  // The text is opened again only now: holding every source open from its
  // first trace entry would run out of descriptors on a large site.
  TextFile text(application_->filemanager(), 8192);
  if (!text.Open(path_.buffer ? path_.buffer : "")) {
    application_->ArgumentError(String("Unable to open '", -1) + path_ + "': " + text.error());
    return false;
  }
  application_->OutputLine(String("      -:      0:Source:", -1) + name_);
  RBTree<int, int> code(1);
  bool known = application_->DetermineCodeLines(name_.buffer ? name_.buffer : "", code);
  // Must be tested before known: both failures give false, but this one ends the run, while the
  // other only costs the listing its distinction between code and other lines.
  if (application_->listing_failed()) return false;
  if (!known)
    application_->OutputLine(String("      -:      0:Warning: Unable to determine code lines through compilation", -1));
  String line;
  // Two ten-digit numbers with their punctuation take 23 characters, so the prefix always fits.
  char mark[32];
  for (int j = 1; j < INT_MAX && text.ReadLine(line); j++) {
    CodeCoverageLine* record = hits_.Find(j);
    int n;
    if (record)
      n = snprintf(mark, sizeof mark, "%7d: %6d:", record->hits, j);
    else if (!known || code.Find(j))
      n = snprintf(mark, sizeof mark, "#######: %6d:", j);
    else
      n = snprintf(mark, sizeof mark, "      -: %6d:", j);
    String out(mark, n);
    out += line;
    application_->OutputLine(out);
  }
  // The loop ends alike at the end of the text and at a read error; only this check keeps a
  // shortened listing from passing as complete.
  if (text.failed()) {
    application_->ArgumentError(String("Unable to read '", -1) + path_ + "': " + text.error());
    return false;
  }
  return true;
}

template <>
int RBTree<CodeCoverageLine, int>::Key(CodeCoverageLine* element) {
  return element->line;
}
// Comparing rather than subtracting avoids overflow for line numbers far apart, as the log may
// hold any int.
template <>
int RBTree<CodeCoverageLine, int>::Compare(int key, CodeCoverageLine* element) {
  return key < element->line ? -1 : key > element->line ? 1 : 0;
}
template <>
char const* RBTree<CodeCoverageFile, char const*>::Key(CodeCoverageFile* element) {
  return element->name().buffer ? element->name().buffer : "";
}
// A missing name counts as "" here just as in Key; the two must agree or Find would miss records
// that were inserted.
template <>
int RBTree<CodeCoverageFile, char const*>::Compare(char const* key, CodeCoverageFile* element) {
  return strcmp(key, element->name().buffer ? element->name().buffer : "");
}
