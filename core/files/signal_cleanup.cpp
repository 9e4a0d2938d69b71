#include "core/files/signal_cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files/file_identity.h"

namespace {

constexpr int kSlots = 4;
constexpr int kPathSize = 4096;
constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

struct Slot {
  char path[kPathSize];
  FileIdentity identity;
  bool handed_to_children;
  volatile sig_atomic_t used;
};

Slot slots[kSlots];
volatile pid_t child = 0;
bool installed = false;
// A child between fork and exec keeps the handlers: it must not clean up
// for its parent.
pid_t owner = 0;

// Only async-signal-safe calls from here on.
void Clean(int signal_number) {
  int saved = errno;
  if (getpid() != owner) {
    raise(signal_number);
    return;
  }
  pid_t running = child;
  if (running > 0) {
    kill(running, signal_number);
    while (waitpid(running, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (Slot& slot : slots) {
    if (!slot.used) continue;
    if (slot.handed_to_children)
      unlink(slot.path);
    else
      DeleteIfIdentical(slot.path, slot.identity);
  }
  errno = saved;
  // The handler was reset to the default: the signal ends the process once
  // this handler returns.
  raise(signal_number);
}

void Install() {
  if (installed) return;
  installed = true;
  owner = getpid();
  for (int signal_number : kSignals) {
    struct sigaction current;
    // A signal ignored by whoever started us stays ignored.
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = Clean;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

int SignalCleanup::Add(char const* path, bool handed_to_children) {
  size_t length = strlen(path);
  if (length >= static_cast<size_t>(kPathSize)) return -1;
  for (int i = 0; i < kSlots; i++) {
    Slot& slot = slots[i];
    if (slot.used) continue;
    memcpy(slot.path, path, length + 1);
    slot.identity = FileIdentity::Of(path);
    slot.handed_to_children = handed_to_children;
    Install();
    // The slot is whole before the handler may read it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return i;
  }
  return -1;
}

void SignalCleanup::Remove(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].used = 0;
}

SignalCleanup::Held::Held() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : kSignals) sigaddset(&held, signal_number);
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalCleanup::Held::~Held() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

pid_t SignalCleanup::Fork() {
  Held held;
  pid_t pid = fork();
  if (pid > 0) child = pid;
  return pid;
}

bool SignalCleanup::Wait(pid_t pid) {
  int status = 0;
  int waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  child = 0;
  return waited >= 0 && status == 0;
}
