#pragma once
// UNIXFilePath: a path split into elements at runs of '/', with "." and
// ".." resolved textually into a list of kept ("collapsed") elements, so
// that containment in a directory can be checked element by element.
#include <string>
#include <vector>

class UNIXFilePath {
 public:
  // Parses a copy of text.
  explicit UNIXFilePath(char const* text);
  // Parses a copy when copy is set, else adopts the array-new buffer.
  UNIXFilePath(char* text, bool copy);
  // Parses directory + "/" + name.
  UNIXFilePath(char const* directory, char const* name);
  // Parses other's collapsed path.
  UNIXFilePath(UNIXFilePath& other);
  UNIXFilePath& operator=(UNIXFilePath const&) = delete;
  virtual ~UNIXFilePath();

  // Builds the collapsed element list (done on first need by the others).
  void Collapse();
  // Whether this path's collapsed elements begin other's.
  bool Contains(UNIXFilePath& other);
  // Same collapsed count and all but the last n collapsed elements equal.
  bool Matches(UNIXFilePath& other, int n);
  // The last collapsed element; "." for none, the root or "..".
  char const* Collapsed_Filename();
  // The collapsed path without its last element ("/" or "." when nothing is left).
  char const* Collapsed_Directory();
  // A new array-new text of the collapsed path; the caller frees it.
  char* Collapsed_Path(int* length, int* size);
  // Element i, NUL-terminated in place.
  char* Element(int i);
  // The text from element first through element last, slashes restored.
  char* Span(int first, int last);
  // Gives up the text without freeing it.
  char* Release();

  bool absolute() const { return absolute_; }
  int elements() const { return count_; }
  int collapsed_count() {
    Collapse();
    return static_cast<int>(collapsed_.size());
  }
  // Collapsed element i (element 0 of an absolute path is the empty root).
  std::string const& collapsed(int i) {
    Collapse();
    return names_[static_cast<size_t>(i)];
  }

 private:
  void Parse();
  // Joins collapsed elements [from, to) behind the root when absolute.
  std::string Join(int from, int to);

  char* text_ = nullptr;
  int length_ = 0;
  int count_ = 0;
  std::vector<int> starts_;
  std::vector<int> ends_;  // where each element's terminating slash (or the end) is
  bool absolute_ = false;
  bool collapsed_done_ = false;
  std::vector<int> collapsed_;      // element numbers kept
  std::vector<std::string> names_;  // their texts
  std::string filename_;
  std::string directory_;
};
