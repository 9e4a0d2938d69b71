// generate_names FILE COUNT KIND: writes names of letters and digits that a
// table may be made to hold in one run of slots, or random ones as long.
//   colliding  a script that assigns COUNT distinct names, each as a global
//              variable's name and as a string constant, all sharing the
//              tables' bucket hash, whole and case-insensitive
//   side       the same, the names sharing the low 15 bits of the hash the
//              tables' side index had under the fixed key it once had
//   random     the same with random names as long as the colliding ones
//   functions  assembly text of COUNT functions whose names share the low 20
//              bits of the 32-bit FNV-1a hash
//   functions-random  the same with random names as long
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/containers/colliding_keys.h"

namespace {

constexpr int kStages = 15;  // up to 32,768 names

uint64_t state = 7;
unsigned Next() {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<unsigned>(state >> 33);
}

std::string RandomName(std::string name, size_t length) {
  while (name.size() < length) name += colliding_keys::kAlphabet[Next() % colliding_keys::kLetters];
  return name;
}

// The hash the tables' side index had before its key was drawn per run: a
// keyed pseudo-random function (one round per word, three to finish) under
// a key fixed in the source, which anyone could read.
uint64_t Rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }
uint32_t FormerSideIndexHash(std::string const& name) {
  const uint64_t k0 = 0x0706050403020100ull ^ 0x5bd1e9955bd1e995ull;
  const uint64_t k1 = 0x0f0e0d0c0b0a0908ull ^ 0xc6a4a7935bd1e995ull;
  uint64_t v0 = k0 ^ 0x736f6d6570736575ull, v1 = k1 ^ 0x646f72616e646f6dull, v2 = k0 ^ 0x6c7967656e657261ull,
           v3 = k1 ^ 0x7465646279746573ull;
  auto round = [&] {
    v0 += v1; v1 = Rotate(v1, 13); v1 ^= v0; v0 = Rotate(v0, 32);
    v2 += v3; v3 = Rotate(v3, 16); v3 ^= v2;
    v0 += v3; v3 = Rotate(v3, 21); v3 ^= v0;
    v2 += v1; v1 = Rotate(v1, 17); v1 ^= v2; v2 = Rotate(v2, 32);
  };
  auto absorb = [&](uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  };
  size_t length = name.size(), whole = length & ~size_t{7};
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t word;
    memcpy(&word, name.data() + i, sizeof word);
    absorb(word);
  }
  uint64_t last = 0;
  if (length > whole) memcpy(&last, name.data() + whole, length - whole);
  absorb(last | (static_cast<uint64_t>(length) << 56));
  v2 ^= 0xff;
  round();
  round();
  round();
  uint64_t h = v0 ^ v1 ^ v2 ^ v3;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// Names that share the low bits of that hash (lower-case, so folding case
// changes nothing): a few tens of thousands of tries each.
std::vector<std::string> SideNames(long count) {
  const uint32_t kMask = (1u << 15) - 1;
  std::vector<std::string> names;
  for (long tried = 0; static_cast<long>(names.size()) < count; tried++) {
    std::string name = colliding_keys::Numbered('s', tried);
    if ((FormerSideIndexHash(name) & kMask) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  long count = argc == 4 ? strtol(argv[2], nullptr, 10) : 0;
  std::string kind = argc == 4 ? argv[3] : "";
  bool script = kind == "colliding" || kind == "side" || kind == "random";
  bool functions = kind == "functions" || kind == "functions-random";
  if (count <= 0 || (!script && !functions) || (kind == "colliding" && count > (1L << kStages)) || count > (1L << 22)) {
    fprintf(stderr, "Usage: %s file count colliding|side|random|functions|functions-random\n", argv[0]);
    return 1;
  }
  std::vector<std::string> names;
  if (kind == "colliding") {
    names = colliding_keys::CollidingKeys(kStages);
    names.resize(static_cast<size_t>(count));
  } else if (kind == "side") {
    names = SideNames(count);
  } else if (kind == "functions") {
    names = colliding_keys::FnvLowBitsKeys(count);
  } else {
    size_t length = kind == "random" ? 12 + 24 * kStages : 12;
    for (long i = 0; i < count; i++) names.push_back(RandomName(colliding_keys::Numbered(kind == "random" ? 'r' : 'f', i) + "_", length));
  }
  FILE* file = fopen(argv[1], "w");
  if (!file) {
    perror(argv[1]);
    return 1;
  }
  if (functions) fputs(".version\t1.12\n", file);
  for (std::string const& name : names) {
    if (functions)
      fprintf(file, ".function %s\n\tret\n.endfunction\n", name.c_str());
    else
      fprintf(file, "<ZtASSIGN NAME=\"g.%s\" VALUE=\"%s\">\n", name.c_str(), name.c_str());
  }
  if (fclose(file) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
