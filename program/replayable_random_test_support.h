#pragma once
// A small generator for the tests that always gives the same sequence from
// the same seed, so that a failure can be replayed.
#include <string>

struct ReplayableRandom {
  unsigned long state;
  // A number in 0..range-1.
  unsigned Next(unsigned range) {
    state = state * 6364136223846793005ul + 1442695040888963407ul;
    return static_cast<unsigned>((state >> 33) % range);
  }
  // A text of the first `letters` lowercase letters.
  std::string Text(int length, int letters) {
    std::string text;
    for (int i = 0; i < length; i++) text += static_cast<char>('a' + Next(static_cast<unsigned>(letters)));
    return text;
  }
  // A word of shortest..longest lowercase letters.
  std::string Word(int shortest, int longest) {
    return Text(shortest + static_cast<int>(Next(static_cast<unsigned>(longest - shortest + 1))), 26);
  }
};
