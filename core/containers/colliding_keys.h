#ifndef OXEL_CORE_CONTAINERS_COLLIDING_KEYS_H_
#define OXEL_CORE_CONTAINERS_COLLIDING_KEYS_H_

// Keys of lower-case letters and digits that all share one table hash, for
// the tests and benchmarks of tables whose keys collide.

#include <stdint.h>

#include "core/strings/hashing.h"

#include <string>
#include <vector>

namespace colliding_keys {

struct State {
  uint32_t w[3];
  // The state after one 12-byte block.
  State After(const char* block) const {
    State s = *this;
    for (int i = 0; i < 3; i++)
      for (int k = 0; k < 4; k++) s.w[i] += static_cast<uint32_t>(static_cast<unsigned char>(block[4 * i + k])) << (8 * k);
    lookup2_mix(s.w[0], s.w[1], s.w[2]);
    return s;
  }
};

constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kLetters = 36;

// Bytes x and y of the alphabet with x - y = d, when there are any.
inline bool SplitByte(int d, char* x, char* y) {
  struct Pairs {
    char x[511], y[511];
    Pairs() {
      for (int d = 0; d < 511; d++) x[d] = 0;
      for (int i = 0; i < kLetters; i++)
        for (int j = 0; j < kLetters; j++) {
          int d = kAlphabet[i] - kAlphabet[j] + 255;
          if (!x[d]) {
            x[d] = kAlphabet[i];
            y[d] = kAlphabet[j];
          }
        }
    }
  };
  static const Pairs pairs;
  if (d < -255 || d > 255 || !pairs.x[d + 255]) return false;
  *x = pairs.x[d + 255];
  *y = pairs.y[d + 255];
  return true;
}

// Little-endian words x and y of the alphabet's bytes with x - y = d modulo
// 2^32, written to x[0..3] and y[0..3].
inline bool SplitWord(uint32_t d, char* x, char* y) {
  for (int i = 0; i < 4; i++) {
    int low = static_cast<int>(d & 0xFF);
    int diff = low;
    if (!SplitByte(diff, &x[i], &y[i])) {
      diff = low - 256;
      if (!SplitByte(diff, &x[i], &y[i])) return false;
    }
    d = (d - static_cast<uint32_t>(diff)) >> 8;
  }
  return true;
}

// 2^stages distinct keys of 12 + 24 x stages bytes with one hash at the
// initial value 0, as the tables hash, and, being lower case, one
// case-insensitive hash: from a common first block, each stage offers two
// 24-byte pieces after which the whole state of the hash is the same, so any
// choice of pieces ends in one state. The same stages and seed give the same
// keys.
inline std::vector<std::string> CollidingKeys(int stages, uint64_t seed = 1) {
  auto random = [&seed] {
    uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  auto random_block = [&](char* block) {
    for (int i = 0; i < 12; i++) block[i] = kAlphabet[random() % kLetters];
  };
  const char first[] = "keycollision";
  State state{{0x9e3779b9u, 0x9e3779b9u, 0}};
  state = state.After(first);
  std::vector<std::string> pieces[2];
  for (int stage = 0; stage < stages; stage++) {
    char m1[12], m2[12], n1[12], n2[12];
    random_block(m1);
    State s = state.After(m1);
    for (;;) {
      random_block(n1);
      State t = state.After(n1);
      if (std::string(m1, 12) == std::string(n1, 12)) continue;
      // s + m2 = t + n2 word by word: n2 - m2 = s - t.
      bool split = true;
      for (int w = 0; w < 3 && split; w++) split = SplitWord(s.w[w] - t.w[w], n2 + 4 * w, m2 + 4 * w);
      if (split) break;
    }
    pieces[0].push_back(std::string(m1, 12) + std::string(m2, 12));
    pieces[1].push_back(std::string(n1, 12) + std::string(n2, 12));
    state = s.After(m2);
  }
  std::vector<std::string> keys;
  keys.reserve(size_t{1} << stages);
  for (uint64_t i = 0; i < (uint64_t{1} << stages); i++) {
    std::string key = first;
    for (int stage = 0; stage < stages; stage++) key += pieces[(i >> stage) & 1][stage];
    keys.push_back(key);
  }
  return keys;
}

}  // namespace colliding_keys

#endif  // OXEL_CORE_CONTAINERS_COLLIDING_KEYS_H_
