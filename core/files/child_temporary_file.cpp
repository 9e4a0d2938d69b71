/*
 * Ties a temporary name to two file identities, the one made here and the one accepted later, and
 * deletes the name only while it holds either.
 */
#include "core/files/child_temporary_file.h"

#include "core/files/file.h"
#include "core/files/file_manager.h"
#include "core/files/signal_cleanup.h"

ChildTemporaryFile::ChildTemporaryFile(FileManager* files) : files_(files) {}

ChildTemporaryFile::~ChildTemporaryFile() { Remove(); }

bool ChildTemporaryFile::Make(char const* prefix) {
  Remove();
  File* file = files_->MakeTemporary(prefix, &name_, FILE_MODE_READ | FILE_MODE_WRITE);
  if (file == nullptr) {
    name_ = nullptr;
    return false;
  }
  delete file;
  made_ = FileIdentity::Of(name_);
  cleanup_slot_ = SignalCleanup::Add(name_, true);
  return true;
}

void ChildTemporaryFile::Accept() {
  if (name_) accepted_ = FileIdentity::Of(name_);
}

void ChildTemporaryFile::Remove() {
  if (name_ == nullptr) return;
  // After a child's rename the first identity no longer matches, so the accepted one is tried;
  // without Accept it is unknown and matches nothing.
  if (!DeleteIfIdentical(name_, made_)) DeleteIfIdentical(name_, accepted_);
  SignalCleanup::Remove(cleanup_slot_);
  cleanup_slot_ = -1;
  delete[] name_;
  name_ = nullptr;
  made_ = FileIdentity();
  accepted_ = FileIdentity();
}
