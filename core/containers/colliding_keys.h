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

// A distinct key numbered i: first, then i in the alphabet's letters.
inline std::string Numbered(char first, long i) {
  std::string key(1, first);
  do {
    key += kAlphabet[i % kLetters];
    i /= kLetters;
  } while (i > 0);
  return key;
}

// count distinct keys whose 32-bit FNV-1a hashes share their low 20 bits, as
// a table of up to 2^20 slots that probes from those bits would place them
// in one run. Those bits depend on the low bits of the state only, and each
// step can be undone: the states from which each four-letter tail leads to
// the target are tabled, and a numbered head is kept when its state is one
// of them (most are).
inline std::vector<std::string> FnvLowBitsKeys(long count) {
  const uint32_t kPrime = 16777619u, kMask = (1u << 20) - 1;
  uint32_t inverse = kPrime;  // Newton's iteration for the inverse mod 2^32
  for (int i = 0; i < 5; i++) inverse *= 2 - kPrime * inverse;
  const int kTail = 4;
  long tails = static_cast<long>(kLetters) * kLetters * kLetters * kLetters;
  auto tail = [](long t) {
    std::string text;
    for (int i = 0; i < kTail; i++, t /= kLetters) text += kAlphabet[t % kLetters];
    return text;
  };
  std::vector<int> tail_to(kMask + 1, -1);
  for (long t = 0; t < tails; t++) {
    std::string text = tail(t);
    uint32_t h = 0;  // the target
    for (int i = kTail - 1; i >= 0; i--) h = (h * inverse) ^ static_cast<unsigned char>(text[static_cast<size_t>(i)]);
    tail_to[h & kMask] = static_cast<int>(t);
  }
  std::vector<std::string> keys;
  for (long tried = 0; static_cast<long>(keys.size()) < count; tried++) {
    std::string head = Numbered('f', tried) + "_";
    uint32_t h = 2166136261u;
    for (char c : head) h = (h ^ static_cast<unsigned char>(c)) * kPrime;
    if (tail_to[h & kMask] >= 0) keys.push_back(head + tail(tail_to[h & kMask]));
  }
  return keys;
}

}  // namespace colliding_keys

#endif  // OXEL_CORE_CONTAINERS_COLLIDING_KEYS_H_
