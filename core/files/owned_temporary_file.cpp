#include "core/files/owned_temporary_file.h"

#include "core/files/file.h"
#include "core/files/file_manager.h"
#include "core/files/signal_cleanup.h"
#include "core/files/temporaries_record.h"

OwnedTemporaryFile::OwnedTemporaryFile(FileManager* files, bool handed_to_children)
    : files_(files), handed_to_children_(handed_to_children) {}

OwnedTemporaryFile::~OwnedTemporaryFile() { Remove(); }

bool OwnedTemporaryFile::Make(char const* prefix) {
  Remove();
  // A signal between making the file and registering it would leave it behind.
  SignalCleanup::Held held;
  // Killed outright, this run leaves the file to whoever runs it, if that
  // one asks: noted before it is named where that can be done.
  name_ = TemporariesRecord::MakeNoted(prefix);
  bool noted = name_ != nullptr;
  if (!noted) {
    File* file = files_->MakeTemporary(prefix, &name_, FILE_MODE_READ | FILE_MODE_WRITE);
    if (file == nullptr) {
      name_ = nullptr;
      return false;
    }
    delete file;
  }
  made_ = FileIdentity::Of(name_);
  cleanup_slot_ = SignalCleanup::Add(name_, handed_to_children_);
  if (!noted) TemporariesRecord::Note(name_, made_);
  return true;
}

void OwnedTemporaryFile::Accept() {
  if (name_) accepted_ = FileIdentity::Of(name_);
}

void OwnedTemporaryFile::Remove() {
  // The signal handler and the caller's record forget the name first: once
  // it is removed, another run may take it.
  SignalCleanup::Remove(cleanup_slot_);
  cleanup_slot_ = -1;
  if (name_ != nullptr) {
    TemporariesRecord::Forget(name_);
    if (!DeleteIfIdentical(name_, made_)) DeleteIfIdentical(name_, accepted_);
  }
  ForgetName();
}

void OwnedTemporaryFile::Release() {
  if (name_ != nullptr) TemporariesRecord::Forget(name_);
  ForgetName();
}

void OwnedTemporaryFile::ForgetName() {
  SignalCleanup::Remove(cleanup_slot_);
  cleanup_slot_ = -1;
  delete[] name_;
  name_ = nullptr;
  made_ = FileIdentity();
  accepted_ = FileIdentity();
}
