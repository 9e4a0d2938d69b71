#include "core/files/mapping_guard.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app/console_application.h"
#include "core/files/signal_cleanup.h"
#include "core/strings/string.h"

namespace {

constexpr int kSlots = 64;
constexpr size_t kPathSize = 4096;

struct Slot {
  char const* start;
  size_t length;
  // The file as it was mapped, and the length it needs for the whole mapping.
  dev_t device;
  ino_t inode;
  long file_end;
  char path[kPathSize];
  volatile sig_atomic_t used;
};

Slot slots[kSlots];
char shrunk[kPathSize];
volatile sig_atomic_t has_shrunk = 0;
// Known before any fault: the handler makes no call that may not be made there.
uintptr_t page_size = 0;

// Remembers slot's file when it is now shorter than its mapping. By name:
// its descriptor may have been closed meanwhile (the mapping stays).
void Check(Slot const& slot) {
  struct stat st;
  if (has_shrunk || stat(slot.path, &st) != 0) return;
  if (st.st_dev != slot.device || st.st_ino != slot.inode || st.st_size >= slot.file_end) return;
  memcpy(shrunk, slot.path, kPathSize);
  has_shrunk = 1;
}

}  // namespace

bool MappingGuard::Repair(void const* fault) {
  char const* address = static_cast<char const*>(fault);
  for (Slot& slot : slots) {
    if (!slot.used || address < slot.start || address >= slot.start + slot.length) continue;
    // Zero pages from the faulting one to the end of the mapping: the
    // access is repeated and reads them.
    char* from = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(address) & ~(page_size - 1));
    size_t rest = static_cast<size_t>(slot.start + slot.length - from);
    if (mmap(from, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) return false;
    if (!has_shrunk) {
      memcpy(shrunk, slot.path, kPathSize);
      has_shrunk = 1;
    }
    return true;
  }
  return false;
}

int MappingGuard::Add(void const* address, size_t length, char const* path, int descriptor, long offset) {
  // The cleanup's handler of SIGBUS repairs the fault.
  SignalCleanup::Install();
  if (page_size == 0) page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  for (int i = 0; i < kSlots; i++) {
    Slot& slot = slots[i];
    if (slot.used) continue;
    slot.start = static_cast<char const*>(address);
    slot.length = length;
    struct stat st;
    bool known = fstat(descriptor, &st) == 0;
    slot.device = known ? st.st_dev : 0;
    slot.inode = known ? st.st_ino : 0;
    // Unknown: never taken for shrunk.
    slot.file_end = known ? offset + static_cast<long>(length) : 0;
    size_t n = strlen(path);
    if (n >= kPathSize) n = kPathSize - 1;
    memcpy(slot.path, path, n);
    slot.path[n] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return i;
  }
  return -1;
}

void MappingGuard::Remove(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  Check(slots[slot]);
  slots[slot].used = 0;
}

char const* MappingGuard::Shrunk() {
  for (Slot const& slot : slots)
    if (slot.used) Check(slot);
  return has_shrunk ? shrunk : nullptr;
}

bool MappingGuard::ReportShrunk(ConsoleApplication* application) {
  char const* path = Shrunk();
  if (!path) return false;
  application->ArgumentError(String("Unable to read '", -1) + path + "': " + kShrunkText);
  return true;
}
