#pragma once
// Removes the files a run is making when a signal ends it (any that can be
// caught: SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXCPU, SIGUSR1, a crash's
// SIGSEGV and the rest), or when memory runs out, then lets the signal end
// the process as it would have (memory: status 1 after the program's
// message). A signal ignored by whoever started the program, or handled by
// another part of it, is left alone; a fault's earlier handler (a
// sanitizer's) still runs after the cleanup, and SIGBUS in a guarded
// mapping is repaired instead.
// A running child is stopped with the same signal and waited for first, so
// it cannot put a file back afterwards. A name is removed only while it
// still names the file that was registered, or, for a name this run made
// and handed to its children to replace, whatever stands there; a private
// directory of the run is removed whole.
#include <csignal>
#include <sys/types.h>

#include "core/strings/string.h"

class SignalCleanup {
 public:
  // Holds the cleanup signals (not the faults) while it lives, so a file can
  // be made and registered before a signal may look for it, or copied whole.
  class Held {
   public:
    Held();
    ~Held();
    Held(Held const&) = delete;
    Held& operator=(Held const&) = delete;

   private:
    sigset_t previous_;
  };

  // Installs the handlers, once.
  static void Install();
  // Registers path (copied) with the file it names now and installs the
  // handlers; the slot, or -1 when none is free or the path too long.
  static int Add(char const* path, bool handed_to_children);
  // Registers a directory this run made for itself, removed whole.
  static int AddDirectory(char const* path);
  // Forgets a slot (-1 is ignored).
  static void Remove(int slot);
  // fork(), with the signals held until the parent knows the child to stop.
  static pid_t Fork();
  // Waits for the child from Fork, repeating an interrupted wait; true when
  // it ended normally with status 0. status gets the wait status (-1 when
  // the wait failed).
  static bool Wait(pid_t pid, int* status = nullptr);
  // The report of a child that a signal ended, "ztc1 was killed by signal 9
  // (Killed)"; empty for any other wait status.
  static String Death(char const* program, int status);
  // Removes the files of a directory and the directory; safe in a handler.
  static void RemoveDirectory(char const* path);
  // From now on, memory that runs out ends the process with
  // "program: Cannot allocate memory" and status (1 unless a caller asks for
  // another), the files cleaned up.
  static void EndWhenMemoryRunsOut(char const* program, int status = 1);
};
