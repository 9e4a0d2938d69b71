#pragma once
// One source file named by trace entries: its hit counts per line and its
// annotated listing.
#include "core/containers/rb_tree.h"
#include "core/strings/string.h"
#include "reports/logreader/text_file.h"

class CodeCoverageApplication;

// The hits of one source line.
struct CodeCoverageLine {
  int line;
  int hits;
};

class CodeCoverageFile {
 public:
  // The file as named in the log; path is where its text is read from.
  CodeCoverageFile(CodeCoverageApplication* application, String const& name, String const& path);
  CodeCoverageFile(CodeCoverageFile const&) = delete;
  CodeCoverageFile& operator=(CodeCoverageFile const&) = delete;
  virtual ~CodeCoverageFile();

  // Counts one run of line.
  void Hit(int line);
  // Writes the listing: a Source line, then every source line with its
  // count, a mark of code that never ran, or a mark of no code. False after
  // reporting that the source text can no longer be opened or read.
  bool OutputResults();

  String const& name() const { return name_; }
  RBTree<CodeCoverageLine, int>& hits() { return hits_; }

 private:
  CodeCoverageApplication* application_;
  String name_;
  String path_;
  RBTree<CodeCoverageLine, int> hits_;
};

template <>
int RBTree<CodeCoverageLine, int>::Key(CodeCoverageLine* element);
template <>
int RBTree<CodeCoverageLine, int>::Compare(int key, CodeCoverageLine* element);
template <>
char const* RBTree<CodeCoverageFile, char const*>::Key(CodeCoverageFile* element);
template <>
int RBTree<CodeCoverageFile, char const*>::Compare(char const* key, CodeCoverageFile* element);
