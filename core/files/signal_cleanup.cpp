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
#include "core/files/mapping_guard.h"

namespace {

constexpr int kSlots = 6;
constexpr int kPathSize = 4096;
// Every signal whose default action ends the process, but SIGKILL and
// SIGSTOP, which cannot be caught; the real-time ones are added at run time.
constexpr int kSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                            SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT, SIGSEGV,
                            SIGBUS,  SIGFPE,  SIGILL,    SIGTRAP, SIGSYS,  SIGABRT};
// Raised by a faulting instruction as well as sent.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
// The action each signal had before ours, put back before it ends the process.
struct sigaction earlier_actions[_NSIG];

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

bool IsFault(int signal_number) {
  for (int fault : kFaults)
    if (fault == signal_number) return true;
  return false;
}

// Calls f with every signal caught.
template <typename F>
void ForEachSignal(F f) {
  for (int signal_number : kSignals) f(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; signal_number++) f(signal_number);
}

void Clean(int signal_number, siginfo_t* info, void*) {
  int saved = errno;
  // Raised by an instruction rather than sent: repeating the instruction
  // raises it again.
  bool fault = IsFault(signal_number) && info != nullptr && info->si_code > 0;
  if (signal_number == SIGBUS && fault && MappingGuard::Repair(info->si_addr)) {
    errno = saved;
    return;
  }
  struct sigaction const& earlier = earlier_actions[signal_number];
  // Caught only for its faults: sent, it stays ignored.
  if (!fault && earlier.sa_handler == SIG_IGN) {
    errno = saved;
    return;
  }
  if (!forked_child) CleanUp(signal_number);
  sigaction(signal_number, &earlier, nullptr);
  errno = saved;
  // An earlier handler (a sanitizer's) gets the fault itself, with its
  // address, when the instruction is repeated; otherwise the signal ends the
  // process as it would have, once this handler returns.
  bool handled = (earlier.sa_flags & SA_SIGINFO) || (earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN);
  // A trap or a refused system call has already passed its instruction.
  bool repeats = fault && signal_number != SIGTRAP && signal_number != SIGSYS;
  if (!(repeats && handled)) raise(signal_number);
}

}  // namespace

void SignalCleanup::Install() {
  if (installed) return;
  installed = true;
  ForEachSignal([](int signal_number) {
    struct sigaction current;
    if (sigaction(signal_number, nullptr, &current) != 0) return;
    // A signal ignored by whoever started us stays ignored, and one that
    // another part of the program handles stays its own; a fault is caught
    // whatever handled it, and its handler runs after the cleanup.
    bool handled = (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL;
    if (handled && !IsFault(signal_number)) return;
    earlier_actions[signal_number] = current;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = Clean;
    sigfillset(&action.sa_mask);
    // A stack that overflowed leaves room for the handler on the sanitizer's
    // own stack, where there is one.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(signal_number, &action, nullptr);
  });
}

namespace {

int Register(char const* path, SlotKind kind) {
  size_t length = strlen(path);
  if (length >= static_cast<size_t>(kPathSize)) return -1;
  for (int i = 0; i < kSlots; i++) {
    Slot& slot = slots[i];
    if (slot.used) continue;
    memcpy(slot.path, path, length + 1);
    slot.identity = FileIdentity::Of(path);
    slot.kind = kind;
    SignalCleanup::Install();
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
  // Not a fault: one raised while blocked would end the process unhandled,
  // past the mapping guard.
  ForEachSignal([&held](int signal_number) {
    if (!IsFault(signal_number)) sigaddset(&held, signal_number);
  });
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
