/*
 * Keeps the number of open descriptors within a maximum by moving files between an active and an
 * inactive list. FileOpened and ActivateFile put a file at the front of the active list, so
 * FreeFileSpace looks for files to deactivate from its end. FileOpened makes no room itself, so
 * FreeFileSpace has to come before it for the limit to hold.
 */
#include "core/files/file_manager.h"

#include <initializer_list>

FileManager::FileManager(OxelApplication* application)
    : application_(application), error_("", 0), active_(0), inactive_(0) {}

// The lists only reference files; their owners delete them. Files still
// listed are detached, so deleting them later does not reach this manager.
FileManager::~FileManager() {
  for (List<File>* list : {&active_, &inactive_}) {
    for (File* file = list->First(); file; file = list->Next()) file->manager_ = nullptr;
    list->RemoveAll();
  }
}

String const& FileManager::error() { return error_; }

int FileManager::Error(String const& text) {
  if (text.buffer) error_.assign(text.buffer, text.length);
  return 0;
}

int FileManager::FreeFileSpace(int n) {
  if (maximum_ == 0) return 1;
  if (maximum_ < n) {
    String text("Simultaneous request for ", -1);
    text += n;
    text += " file handles exceeds the maximum number of simultaneous file handles.";
    return Error(text);
  }
  if (active_.Entries() + n <= maximum_) return 1;
  // Files that hold record locks or mappings stay open: closing one would
  // drop its locks.
  int closable = 0;
  for (File* file = active_.First(); file; file = active_.Next())
    if (!file->held()) closable++;
  // Tested before anything is closed, so a refusal leaves both lists as they were. With a maximum
  // of 4, four active files of which three are held, and n = 2, the sum 4 - 1 + 2 = 5 exceeds 4
  // and the call fails.
  if (active_.Entries() - closable + n > maximum_)
    return Error(String("No file handle can be freed: the open files hold record locks or mappings", -1));
  while (active_.Entries() + n > maximum_) {
    // The walk back past held files finds one to close, because the count above showed that enough
    // of them are closable.
    File* file = active_.Last();
    while (file->held()) file = active_.Previous();
    active_.Remove(LIST_CURRENT);
    inactive_.Insert(file, LIST_FIRST);
    file->Deactivate();
  }
  return 1;
}

File* FileManager::FileOpened(File* file) {
  active_.Insert(file, LIST_FIRST);
  return file;
}

void FileManager::FileClosed(File* file) {
  if (active_.Seek(file))
    active_.Remove(LIST_CURRENT);
  else if (inactive_.Seek(file))
    inactive_.Remove(LIST_CURRENT);
}

void FileManager::DeactivateFile(File* file) {
  if (file->held() || !active_.Seek(file)) return;
  active_.Remove(LIST_CURRENT);
  inactive_.Insert(file, LIST_LAST);
  file->Deactivate();
}

int FileManager::ActivateFile(File* file) {
  if (active_.Seek(file)) {
    active_.Remove(LIST_CURRENT);
    active_.Insert(file, LIST_FIRST);
    return 1;
  }
  if (!FreeFileSpace(1)) return 0;
  if (!inactive_.Seek(file)) return Error(String("Activation request for invalid or non-active file", -1));
  String text;
  // On failure the file stays in the inactive list, so a later call can try again.
  if (!file->Activate(text)) return Error(text);
  if (inactive_.Seek(file)) inactive_.Remove(LIST_CURRENT);
  active_.Insert(file, LIST_FIRST);
  return 1;
}

void FileManager::MaxFiles(int maximum) { maximum_ = maximum; }
void FileManager::SecurityOptions(int options) { security_ = options; }
