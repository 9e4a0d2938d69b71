#include "core/files/mapping_guard.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kSlots = 64;
constexpr size_t kPathSize = 4096;

struct Slot {
  char const* start;
  size_t length;
  char path[kPathSize];
  volatile sig_atomic_t used;
};

Slot slots[kSlots];
char shrunk[kPathSize];
volatile sig_atomic_t has_shrunk = 0;
bool installed = false;

void Guard(int signal_number, siginfo_t* info, void*) {
  char const* address = static_cast<char const*>(info->si_addr);
  for (Slot& slot : slots) {
    if (!slot.used || address < slot.start || address >= slot.start + slot.length) continue;
    // Zero pages from the faulting one to the end of the mapping: the
    // access is repeated and reads them.
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    char* from = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(address) & ~(page - 1));
    size_t rest = static_cast<size_t>(slot.start + slot.length - from);
    if (mmap(from, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
    if (!has_shrunk) {
      memcpy(shrunk, slot.path, kPathSize);
      has_shrunk = 1;
    }
    return;
  }
  // Not a guarded mapping: the fault ends the process as it would have.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

int MappingGuard::Add(void const* address, size_t length, char const* path) {
  if (!installed) {
    installed = true;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = Guard;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGBUS, &action, nullptr);
  }
  for (int i = 0; i < kSlots; i++) {
    Slot& slot = slots[i];
    if (slot.used) continue;
    slot.start = static_cast<char const*>(address);
    slot.length = length;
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
  if (slot >= 0 && slot < kSlots) slots[slot].used = 0;
}

char const* MappingGuard::Shrunk() { return has_shrunk ? shrunk : nullptr; }
