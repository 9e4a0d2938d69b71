// generate_source DIRECTORY NAME MEGABYTES: writes a benchmark script of that
// size into the directory (and its included file, NAME with ".inc" added);
// compile it from inside the directory.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "bench/source_generator.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "Usage: %s directory name megabytes\n", argv[0]);
    return 1;
  }
  long megabytes = strtol(argv[3], nullptr, 10);
  if (megabytes <= 0) {
    fprintf(stderr, "%s: invalid size '%s'\n", argv[0], argv[3]);
    return 1;
  }
  if (!Generate_Source(argv[1], argv[2], megabytes << 20)) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
