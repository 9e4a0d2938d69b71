#pragma once
// The environment variable through which a program that runs ztc1 into a
// temporary file names the file its own output replaces: ztc1 refuses to
// read that file as it refuses to read its own output.
#include <cstdlib>

constexpr char kReplacedOutputVariable[] = "ZTC1_REPLACES";
// ztc1's exit status when it refused to read that file.
constexpr int kCallerOutputIsInput = 2;
// Set for every ztc1 a program runs: ztc1 then tells memory that ran out from
// a compile error by its exit status, which a listing's caller must not take
// for the page's own fault.
constexpr char kCallerVariable[] = "ZTC1_CALLER";
constexpr int kCallerOutOfMemory = 3;
// ...and an output it could not make or write (its listing, say) from a
// compile error, which would otherwise pass for a page without code lines.
constexpr int kCallerOutputFailed = 4;

// In a child about to run ztc1: names path (null: none) to it.
inline void NameReplacedOutput(char const* path) {
  setenv(kCallerVariable, "1", 1);
  if (path)
    setenv(kReplacedOutputVariable, path, 1);
  else
    unsetenv(kReplacedOutputVariable);
}
