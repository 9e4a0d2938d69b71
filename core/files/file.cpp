/*
 * Holds the state that open files share: an own copy of the path, the last error text and the link
 * to the manager, which the destructor tells of the closing unless it was detached.
 */
#include "core/files/file.h"

#include <cstdlib>
#include <cstring>

#include "core/files/file_manager.h"

File::File(FileManager* manager, char const* path)
    : manager_(manager), contained_(false), type_(OXEL_PATH_DATA), path_(strdup(path ? path : "")), error_("", 0) {}

File::File(FileManager* manager, Oxel_PathType type, char const* path)
    : manager_(manager), contained_(true), type_(type), path_(strdup(path ? path : "")), error_("", 0) {}

File::~File() {
  free(path_);
  if (manager_) manager_->FileClosed(this);
}

int File::Error(String const& text) {
  if (text.buffer) error_.assign(text.buffer, text.length);
  return 0;
}

String const& File::error() { return error_; }
