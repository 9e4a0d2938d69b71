#include "core/files/private_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files/signal_cleanup.h"

PrivateDirectory::~PrivateDirectory() { Remove(); }

bool PrivateDirectory::Make(char const* parent, char const* prefix) {
  Remove();
  std::string pattern = std::string(parent) + "/" + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  // A signal between making the directory and registering it would leave it.
  SignalCleanup::Held held;
  if (mkdtemp(name.data()) == nullptr) {
    int error = errno;
    error_ = String("Unable to create temporary file '", -1) + pattern.c_str() + "': " + strerror(error);
    return false;
  }
  path_ = name.data();
  cleanup_slot_ = SignalCleanup::AddDirectory(path_.c_str());
  return true;
}

void PrivateDirectory::Remove() {
  // A signal between forgetting the directory and removing it would leave it.
  SignalCleanup::Held held;
  SignalCleanup::Remove(cleanup_slot_);
  cleanup_slot_ = -1;
  if (!path_.empty()) SignalCleanup::RemoveDirectory(path_.c_str());
  path_.clear();
}
