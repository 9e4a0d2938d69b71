#pragma once
// The environment variable through which a program that runs ztc1 into a
// temporary file names the file its own output replaces: ztc1 refuses to
// read that file as it refuses to read its own output.
#include <cstdlib>

constexpr char kReplacedOutputVariable[] = "ZTC1_REPLACES";
// ztc1's exit status when it refused to read that file.
constexpr int kCallerOutputIsInput = 2;

// In a child about to run ztc1: names path (null: none) to it.
inline void NameReplacedOutput(char const* path) {
  if (path)
    setenv(kReplacedOutputVariable, path, 1);
  else
    unsetenv(kReplacedOutputVariable);
}
