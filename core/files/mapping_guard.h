#pragma once
// Mapped files that shrink under the reader: a page past the new end would
// end the process with SIGBUS. Registered mappings instead read zeros from
// there on, and the file is remembered as changed, so the run can report a
// read error and keep its earlier output. A cut within the mapping's last
// page reads zeros without a fault: the file's length, looked at when asked
// and when the mapping goes, tells that one.
#include <cstddef>

class ConsoleApplication;

class MappingGuard {
 public:
  // Registers a mapping of path, open as descriptor, from offset on, with the
  // signal handlers installed; the slot, or -1 when every slot is taken (the
  // mapping is then unguarded).
  static int Add(void const* address, size_t length, char const* path, int descriptor, long offset);
  // Whether the fault at address lay in a registered mapping: its pages from
  // there on then read zeros and the file is remembered. Safe in a handler.
  static bool Repair(void const* address);
  // Forgets a slot before the mapping goes (-1 is ignored).
  static void Remove(int slot);
  // The first file that shrank while mapped, or null.
  static char const* Shrunk();
  // The read error of such a file.
  static constexpr char kShrunkText[] = "File shrank while it was read";
  // Reports the first such file through application as a read error
  // ("Unable to read 'x': File shrank while it was read"); whether one shrank.
  static bool ReportShrunk(ConsoleApplication* application);
};
