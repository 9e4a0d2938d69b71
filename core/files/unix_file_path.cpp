/*
 * Splits a path's text once, in the constructor, into elements kept as offsets into one owned
 * buffer. The collapsed view is built from them on first need and then kept, by string rules
 * alone, without asking the file system about links. Comparisons and the collapsed texts work on
 * that second list, while Element and Span write terminators and slashes into the buffer itself.
 * Release clears the offsets, so a collapsed view has to be built before it.
 */
#include "core/files/unix_file_path.h"

#include <cstring>
#include <string_view>

#include "core/strings/string.h"

UNIXFilePath::UNIXFilePath(char const* text) {
  text_ = oxel_strdup(text ? text : "");
  Parse();
}

UNIXFilePath::UNIXFilePath(char* text, bool copy) {
  // An adopted buffer must come from array new, because the destructor frees it with delete[]; a
  // null text gets an empty copy instead.
  text_ = copy || !text ? oxel_strdup(text ? text : "") : text;
  Parse();
}

UNIXFilePath::UNIXFilePath(char const* directory, char const* name) {
  std::string joined = std::string(directory ? directory : "") + "/" + (name ? name : "");
  text_ = oxel_strdup(joined.c_str());
  Parse();
}

UNIXFilePath::UNIXFilePath(UNIXFilePath& other) {
  int length = 0, size = 0;
  text_ = other.Collapsed_Path(&length, &size);
  Parse();
}

UNIXFilePath::~UNIXFilePath() { delete[] text_; }

char* UNIXFilePath::Release() {
  char* text = text_;
  text_ = nullptr;
  length_ = count_ = 0;
  starts_.clear();
  ends_.clear();
  return text;
}

// "/usr//lib/x/" is cut to 11 characters and gives starts 0, 1, 6, 10 and ends 0, 4, 9, 11: the
// root is an empty element, and a run of slashes separates two names just once.
void UNIXFilePath::Parse() {
  length_ = static_cast<int>(strlen(text_));
  absolute_ = text_[0] == '/';
  // A trailing run of slashes is cut off (a lone "/" stays the root).
  int end = length_;
  while (end > 1 && text_[end - 1] == '/') end--;
  if (end < length_) {
    text_[end] = '\0';
    length_ = end;
  }
  int i = 0;
  while (true) {
    int start = i;
    while (i < length_ && text_[i] != '/') i++;
    starts_.push_back(start);
    ends_.push_back(i);
    if (i >= length_) break;
    while (i < length_ && text_[i] == '/') i++;
    if (i >= length_) break;
  }
  count_ = static_cast<int>(starts_.size());
}

char* UNIXFilePath::Element(int i) {
  if (i < 0 || i >= count_) return nullptr;
  if (ends_[i] < length_) text_[ends_[i]] = '\0';
  return text_ + starts_[i];
}

char* UNIXFilePath::Span(int first, int last) {
  if (first < 0 || last >= count_ || first > last) return nullptr;
  // Element or an earlier Span may have put terminators over these slashes. The buffer is shared,
  // so a pointer that Element(first) returned before now reads on through element last.
  for (int i = first; i < last; i++)
    if (ends_[i] < length_) text_[ends_[i]] = '/';
  if (ends_[last] < length_) text_[ends_[last]] = '\0';
  // The whole of an absolute path reads from its root.
  return text_ + (first == 0 && absolute_ ? 0 : starts_[first]);
}

void UNIXFilePath::Collapse() {
  if (collapsed_done_) return;
  collapsed_done_ = true;
  for (int i = 0; i < count_; i++) {
    std::string_view e(text_ + starts_[i], static_cast<size_t>(ends_[i] - starts_[i]));
    if (i == 0 && absolute_) {
      collapsed_.push_back(0);
      names_.emplace_back();
      continue;
    }
    if (e == "." || (e.empty() && i > 0)) continue;
    if (e == "..") {
      // Nothing but the root is left, and it has no parent: "/.." stays "/".
      bool under_root = absolute_ && collapsed_.size() == 1;
      if (under_root) continue;
      // A ".." removes a kept name but not another "..": "x/../../y" drops x, keeps the second
      // ".." and ends as "../y".
      if (!collapsed_.empty() && names_.back() != "..") {
        collapsed_.pop_back();
        names_.pop_back();
        continue;
      }
    }
    if (e.empty()) continue;
    collapsed_.push_back(i);
    names_.emplace_back(e);
  }
}

bool UNIXFilePath::Contains(UNIXFilePath& other) {
  Collapse();
  other.Collapse();
  if (names_.size() > other.names_.size()) return false;
  for (size_t i = 0; i < names_.size(); i++)
    if (strcmp(names_[i].c_str(), other.names_[i].c_str()) != 0) return false;
  return true;
}

bool UNIXFilePath::Matches(UNIXFilePath& other, int n) {
  Collapse();
  other.Collapse();
  if (names_.size() != other.names_.size()) return false;
  // When n is at least the count, nothing is compared and equal counts are enough.
  int compared = static_cast<int>(names_.size()) - n;
  for (int i = 0; i < compared; i++)
    if (names_[static_cast<size_t>(i)] != other.names_[static_cast<size_t>(i)]) return false;
  return true;
}

char const* UNIXFilePath::Collapsed_Filename() {
  Collapse();
  if (names_.empty() || (absolute_ && names_.size() == 1) || names_.back() == "..") return ".";
  filename_ = names_.back();
  return filename_.c_str();
}

std::string UNIXFilePath::Join(int from, int to) {
  std::string out = absolute_ ? "/" : "";
  for (int i = from; i < to; i++) {
    if (i > from) out += '/';
    out += names_[static_cast<size_t>(i)];
  }
  return out;
}

char const* UNIXFilePath::Collapsed_Directory() {
  Collapse();
  int kept = static_cast<int>(names_.size());
  // Join writes the root's slash itself, so the root's empty name is skipped.
  int first = absolute_ ? 1 : 0;
  if (kept == 0) {
    directory_ = ".";
  } else if (names_.back() == "..") {
    // The last element is a directory itself.
    directory_ = Join(first, kept);
  } else if (kept - first <= 1) {
    directory_ = absolute_ ? "/" : ".";
  } else {
    directory_ = Join(first, kept - 1);
  }
  return directory_.c_str();
}

char* UNIXFilePath::Collapsed_Path(int* length, int* size) {
  Collapse();
  std::string path = Join(absolute_ ? 1 : 0, static_cast<int>(names_.size()));
  if (path.empty()) path = ".";
  char* out = new char[path.size() + 1];
  memcpy(out, path.c_str(), path.size() + 1);
  if (length) *length = static_cast<int>(path.size());
  if (size) *size = static_cast<int>(path.size() + 1);
  return out;
}
