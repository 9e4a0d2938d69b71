#include "core/files/signal_cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files/file_identity.h"

namespace {

constexpr int kSlots = 6;
constexpr int kPathSize = 4096;
constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

enum SlotKind { OWN_FILE, HANDED_FILE, DIRECTORY };

struct Slot {
  char path[kPathSize];
  FileIdentity identity;
  SlotKind kind;
  volatile sig_atomic_t used;
};

Slot slots[kSlots];
volatile pid_t child = 0;
bool installed = false;
// A child between Fork and exec keeps the handlers: it must not clean up
// for its parent.
volatile sig_atomic_t forked_child = 0;
char memory_message[256];
size_t memory_message_length = 0;
int memory_exit_status = 1;
// Ends the process on anything else, with its own report.
std::terminate_handler earlier_terminate = nullptr;

// Only async-signal-safe calls from here on: stops the running child with
// signal_number and removes every registered file.
void CleanUp(int signal_number) {
  pid_t running = child;
  if (running > 0) {
    kill(running, signal_number);
    while (waitpid(running, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (Slot& slot : slots) {
    if (!slot.used) continue;
    switch (slot.kind) {
      case OWN_FILE:
        DeleteIfIdentical(slot.path, slot.identity);
        break;
      case HANDED_FILE:
        unlink(slot.path);
        break;
      case DIRECTORY:
        if (FileIdentity::Of(slot.path) == slot.identity) SignalCleanup::RemoveDirectory(slot.path);
        break;
    }
  }
}

void Clean(int signal_number) {
  int saved = errno;
  if (forked_child) {
    raise(signal_number);
    return;
  }
  CleanUp(signal_number);
  errno = saved;
  // The handler was reset to the default: the signal ends the process once
  // this handler returns.
  raise(signal_number);
}

void Install() {
  if (installed) return;
  installed = true;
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

int Register(char const* path, SlotKind kind) {
  size_t length = strlen(path);
  if (length >= static_cast<size_t>(kPathSize)) return -1;
  for (int i = 0; i < kSlots; i++) {
    Slot& slot = slots[i];
    if (slot.used) continue;
    memcpy(slot.path, path, length + 1);
    slot.identity = FileIdentity::Of(path);
    slot.kind = kind;
    Install();
    // The slot is whole before the handler may read it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return i;
  }
  return -1;
}

// Nothing can be allocated here: the message was made at the start.
[[noreturn]] void OutOfMemory() {
  SignalCleanup::Held held;
  if (!forked_child) CleanUp(SIGTERM);
  if (write(2, memory_message, memory_message_length) < 0) {
  }
  _exit(memory_exit_status);
}

// A std::bad_alloc thrown outright (a table that could not grow) and never
// caught ends the run as a failed allocation does.
[[noreturn]] void Terminate() {
  if (std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (std::bad_alloc const&) {
      OutOfMemory();
    } catch (...) {
    }
  }
  if (earlier_terminate) earlier_terminate();
  abort();
}

}  // namespace

int SignalCleanup::Add(char const* path, bool handed_to_children) {
  return Register(path, handed_to_children ? HANDED_FILE : OWN_FILE);
}

int SignalCleanup::AddDirectory(char const* path) { return Register(path, DIRECTORY); }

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
  if (pid == 0) forked_child = 1;
  return pid;
}

bool SignalCleanup::Wait(pid_t pid, int* status) {
  int result = 0;
  int waited;
  while ((waited = waitpid(pid, &result, 0)) < 0 && errno == EINTR) {
  }
  child = 0;
  if (status) *status = waited >= 0 ? result : -1;
  return waited >= 0 && result == 0;
}

String SignalCleanup::Death(char const* program, int status) {
  if (status == -1 || !WIFSIGNALED(status)) return String();
  int signal_number = WTERMSIG(status);
  char number[16];
  snprintf(number, sizeof number, "%d", signal_number);
  String text(program, -1);
  text += " was killed by signal ";
  text += number;
  char const* name = strsignal(signal_number);
  if (name && *name) {
    text += " (";
    text += name;
    text += ")";
  }
  return text;
}

void SignalCleanup::RemoveDirectory(char const* path) {
  int directory = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory >= 0) {
    // getdents64 rather than readdir: this runs in signal handlers.
    alignas(8) char buffer[4096];
    for (;;) {
      long got = syscall(SYS_getdents64, directory, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        struct Entry {
          unsigned long long inode;
          long long offset;
          unsigned short length;
          unsigned char type;
          char name[1];
        };
        Entry const* entry = reinterpret_cast<Entry const*>(buffer + at);
        char const* name = buffer + at + offsetof(Entry, name);
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
          unlinkat(directory, name, 0);
        at += entry->length;
      }
    }
    close(directory);
  }
  rmdir(path);
}

void SignalCleanup::EndWhenMemoryRunsOut(char const* program, int status) {
  memory_exit_status = status;
  size_t length = strlen(program);
  static char const kText[] = ": Cannot allocate memory\n";
  if (length > sizeof memory_message - sizeof kText) length = sizeof memory_message - sizeof kText;
  memcpy(memory_message, program, length);
  memcpy(memory_message + length, kText, sizeof kText - 1);
  memory_message_length = length + sizeof kText - 1;
  std::set_new_handler(OutOfMemory);
  std::terminate_handler earlier = std::set_terminate(Terminate);
  if (earlier != Terminate) earlier_terminate = earlier;
}
