#pragma once
// Removes the files a run is making when SIGHUP, SIGINT, SIGQUIT or SIGTERM
// ends it, then lets the signal end the process as it would have. A running
// child is stopped with the same signal and waited for first, so it cannot
// put a file back afterwards. A name is removed only while it still names
// the file that was registered, or, for a name this run made and handed to
// its children to replace, whatever stands there.
#include <csignal>
#include <sys/types.h>

class SignalCleanup {
 public:
  // Holds SIGHUP, SIGINT, SIGQUIT and SIGTERM while it lives, so a file can
  // be made and registered before a signal may look for it.
  class Held {
   public:
    Held();
    ~Held();
    Held(Held const&) = delete;
    Held& operator=(Held const&) = delete;

   private:
    sigset_t previous_;
  };

  // Registers path (copied) with the file it names now and installs the
  // handlers once; the slot, or -1 when none is free or the path too long.
  static int Add(char const* path, bool handed_to_children);
  // Forgets a slot (-1 is ignored).
  static void Remove(int slot);
  // fork(), with the signals held until the parent knows the child to stop.
  static pid_t Fork();
  // Waits for the child from Fork, repeating an interrupted wait; true when
  // it ended normally with status 0.
  static bool Wait(pid_t pid);
};
