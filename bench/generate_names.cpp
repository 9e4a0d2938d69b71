// generate_names FILE COUNT colliding|random: writes a script that assigns
// COUNT distinct names of letters and digits, each as a global variable's
// name and as a string constant. "colliding" names all share the tables'
// bucket hash, whole and case-insensitive; "random" ones are as long, drawn
// from the same letters.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/containers/colliding_keys.h"

namespace {

constexpr int kStages = 15;  // up to 32,768 names

std::vector<std::string> Names(long count, bool colliding) {
  std::vector<std::string> names;
  if (colliding) {
    names = colliding_keys::CollidingKeys(kStages);
    names.resize(static_cast<size_t>(count));
    return names;
  }
  uint64_t state = 7;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>(state >> 33);
  };
  size_t length = 12 + 24 * kStages;
  for (long i = 0; i < count; i++) {
    std::string name = "keycollision";
    while (name.size() < length) name += colliding_keys::kAlphabet[next() % colliding_keys::kLetters];
    names.push_back(name);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  long count = argc == 4 ? strtol(argv[2], nullptr, 10) : 0;
  bool colliding = argc == 4 && strcmp(argv[3], "colliding") == 0;
  if (count <= 0 || count > (1L << kStages) || (!colliding && strcmp(argv[3], "random") != 0)) {
    fprintf(stderr, "Usage: %s file count(1-%ld) colliding|random\n", argv[0], 1L << kStages);
    return 1;
  }
  FILE* file = fopen(argv[1], "w");
  if (!file) {
    perror(argv[1]);
    return 1;
  }
  for (std::string const& name : Names(count, colliding))
    fprintf(file, "<ZtASSIGN NAME=\"g.%s\" VALUE=\"%s\">\n", name.c_str(), name.c_str());
  if (fclose(file) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
