// generate_pool SHAPE COUNT FILE: writes assembly text for ztasm whose string
// pool has one of the shapes that make sharing texts hard, with COUNT items:
//   localized  COUNT localized texts, ids "id1".. and texts "t1"..
//   names      one page text of COUNT x 100 bytes of words, then COUNT
//              random 5-letter names
//   similar    COUNT strings, each 20 random picks of "AAAAAAAA" and "BBBBBBBB"
//   tail       COUNT strings of one 190-byte text and a distinct 3-byte tail
//   distinct   COUNT distinct random 10-letter strings
//   pages      COUNT distinct 200 kB pages of words
//   binary     COUNT texts of 2 MB over two letters
//   large      a text of COUNT x 10 bytes, then COUNT texts of 1-10 letters
//   copies     COUNT copies of one 4 kB text
//   budgets    a text of COUNT x 8 bytes that repeats 8 letters, then COUNT
//              texts of 3 other letters and 2-17 repeats of the 8: every
//              search of the pool finds the repeats everywhere and the text
//              nowhere, so each way of searching runs out of its budget
//   placed     COUNT texts of 16 bytes whose hashes under the standard
//              library's string hash share their low 24 bits: the table of
//              placed texts once took its slots from those bits
//   letters    COUNT distinct random 11-letter strings
//   cuts       a random text of COUNT x 64 letters, then COUNT random cuts
//              of it, 12-20 bytes each
//   phrases    COUNT pages of 200 kB of words, then COUNT x 200 phrases of
//              11-55 bytes cut from them
//   template   300 fixed sentences, COUNT pages of 15 kB built from them,
//              then COUNT x 20 cuts of 12-40 bytes from the pages
//   words      COUNT distinct words of 3-10 letters, then COUNT / 4 phrases
//              of 2-6 of them
//   crafted    a random text of COUNT x 100 letters that ends in "b", a run
//              of COUNT x 20 "a", COUNT texts of 20-59 "a" and three other
//              letters, COUNT / 10 texts of "b" and 30-129 "a", 100 random
//              40-letter texts: long runs and texts that share them
//   symbols    a text of COUNT blocks of 8 bytes, three that differ and five
//              that do not, a run of "abcdefgh", COUNT / 2 cuts of the
//              first text, then texts of the run's unit that every way of
//              watching gives up on: the suffix arrays sort the blocks, whose
//              symbols a fixed hash would place in one run
// The same arguments always give the same file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

unsigned long state = 12345;

unsigned Next(unsigned range) {
  state = state * 6364136223846793005ul + 1442695040888963407ul;
  return static_cast<unsigned>((state >> 33) % range);
}

std::string Letters(int n) {
  std::string text;
  for (int i = 0; i < n; i++) text += static_cast<char>('a' + Next(26));
  return text;
}

// One string constant, written out as the page would write it.
void String(FILE* out, long number, std::string const& text) {
  fprintf(out, ".string\ts_%ld\t\"%s\"\n\tpushc\ts_%ld\n\tout\n", number, text.c_str(), number);
}

// A string constant alone, as a pool of many small texts is measured.
void Constant(FILE* out, long number, std::string const& text) {
  fprintf(out, ".string\ts_%ld\t\"%s\"\n", number, text.c_str());
}

// The standard library's string hash of 16 bytes (two 8-byte words) undone:
// the second word that gives the wanted hash after the first.
const uint64_t kMul = 0xc6a4a7935bd1e995ull;
const uint64_t kSeed = 0xc70f6907ull;
uint64_t ShiftMix(uint64_t v) { return v ^ (v >> 47); }  // its own inverse
uint64_t Inverse(uint64_t odd) {
  uint64_t x = odd;  // Newton's iteration, three bits more right each time
  for (int i = 0; i < 6; i++) x *= 2 - odd * x;
  return x;
}
uint64_t SecondWord(uint64_t first, uint64_t hash) {
  const uint64_t inverse = Inverse(kMul);
  uint64_t h1 = ((kSeed ^ (16 * kMul)) ^ (ShiftMix(first * kMul) * kMul)) * kMul;
  uint64_t before_last = ShiftMix(ShiftMix(hash) * inverse) * inverse;  // h1 ^ the second word mixed
  return ShiftMix((before_last ^ h1) * inverse) * inverse;
}

// A text's bytes as escapes, for bytes that are not all letters.
std::string Escaped(std::string const& bytes) {
  std::string text;
  char hex[4];
  for (unsigned char c : bytes) {
    snprintf(hex, sizeof hex, "\\%02x", c);
    text += hex;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "Usage: %s localized|names|similar|tail|distinct|pages|binary|large|copies|budgets|placed|letters|cuts|phrases|template|words|crafted|symbols count file\n", argv[0]);
    return 1;
  }
  std::string shape = argv[1];
  long count = strtol(argv[2], nullptr, 10);
  const char* shapes[] = {"localized", "names", "similar", "tail", "distinct", "pages", "binary", "large", "copies", "budgets", "placed", "letters", "cuts", "phrases", "template", "words", "crafted", "symbols"};
  bool known = false;
  for (const char* name : shapes) known = known || shape == name;
  if (count <= 0 || !known) {
    fprintf(stderr, "%s: invalid shape or count\n", argv[0]);
    return 1;
  }
  FILE* out = fopen(argv[3], "w");
  if (!out) {
    perror(argv[3]);
    return 1;
  }
  fputs(".version\t1.12\n", out);
  if (shape == "localized") {
    for (long i = 1; i <= count; i++) {
      fprintf(out, ".localized\t\"en\"\t\"id%ld\"\t\"t%ld\"\n", i, i);
      fprintf(out, ".string\ts_%ld\t\"id%ld\"\n\tlocalize\ts_%ld\n", i, i, i);
    }
  } else if (shape == "names") {
    std::string page;
    while (static_cast<long>(page.size()) < count * 100) page += Letters(3 + static_cast<int>(Next(6))) + " ";
    String(out, 0, page);
    for (long i = 1; i <= count; i++) String(out, i, Letters(5));
  } else if (shape == "similar") {
    for (long i = 0; i < count; i++) {
      std::string text;
      for (int k = 0; k < 20; k++) text += Next(2) ? "AAAAAAAA" : "BBBBBBBB";
      String(out, i, text);
    }
  } else if (shape == "distinct") {
    for (long i = 0; i < count; i++) Constant(out, i, Letters(10));
  } else if (shape == "pages") {
    for (long i = 0; i < count; i++) {
      std::string page;
      while (page.size() < 200000) page += Letters(3 + static_cast<int>(Next(6))) + " ";
      String(out, i, page);
    }
  } else if (shape == "binary") {
    for (long i = 0; i < count; i++) {
      std::string text;
      for (int k = 0; k < 2000000; k++) text += static_cast<char>('a' + Next(2));
      String(out, i, text);
    }
  } else if (shape == "large") {
    std::string text;
    while (static_cast<long>(text.size()) < count * 10) text += Letters(3 + static_cast<int>(Next(6))) + " ";
    Constant(out, 0, text);
    for (long i = 1; i <= count; i++) Constant(out, i, Letters(1 + static_cast<int>(Next(10))));
  } else if (shape == "budgets") {
    const std::string unit = "abcdefgh";
    const char others[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ijklmnopqrstuvwxyz";
    const long kOthers = sizeof others - 1;
    std::string text;
    for (long i = 0; i < count; i++) text += unit;
    Constant(out, 0, text);
    for (long i = 0; i < count; i++) {
      // Distinct leads, so that no text holds another.
      std::string lead;
      for (long n = i, k = 0; k < 3; k++, n /= kOthers) lead += others[n % kOthers];
      text = lead;
      for (long k = 0; k < 2 + i % 16; k++) text += unit;
      Constant(out, i + 1, text);
    }
  } else if (shape == "placed") {
    for (long i = 0; i < count; i++) {
      uint64_t words[2];
      words[0] = 0x5041474500000000ull | static_cast<uint64_t>(i);
      words[1] = SecondWord(words[0], static_cast<uint64_t>(Next(1u << 30)) << 24 | 0xabcdef);
      std::string bytes(reinterpret_cast<const char*>(words), 16);
      if ((std::hash<std::string_view>()(bytes) & 0xffffff) != 0xabcdef) {
        fprintf(stderr, "%s: the string hash is not the one this shape undoes\n", argv[0]);
        return 1;
      }
      Constant(out, i, Escaped(bytes));
    }
  } else if (shape == "letters") {
    for (long i = 0; i < count; i++) Constant(out, i, Letters(11));
  } else if (shape == "cuts") {
    std::string text = Letters(static_cast<int>(count * 64));
    Constant(out, 0, text);
    for (long i = 1; i <= count; i++) {
      size_t length = 12 + Next(9);
      Constant(out, i, text.substr(Next(static_cast<unsigned>(text.size() - length)), length));
    }
  } else if (shape == "phrases" || shape == "template") {
    bool phrases = shape == "phrases";
    std::vector<std::string> sentences;
    for (int k = 0; !phrases && k < 300; k++) {
      std::string sentence = Letters(1 + static_cast<int>(Next(9)));
      sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
      for (int n = 4 + static_cast<int>(Next(12)); n > 0; n--) sentence += " " + Letters(1 + static_cast<int>(Next(9)));
      sentences.push_back(sentence + ". ");
    }
    std::string all;
    for (long i = 0; i < count; i++) {
      std::string page;
      size_t size = phrases ? 200000 : 15000;
      while (page.size() < size)
        page += phrases ? Letters(3 + static_cast<int>(Next(6))) + " " : sentences[Next(300)];
      String(out, i, page);
      all += page;
    }
    long cuts = count * (phrases ? 200 : 20);
    for (long i = 0; i < cuts; i++) {
      size_t length = phrases ? 11 + Next(45) : 12 + Next(29);
      String(out, count + i, all.substr(Next(static_cast<unsigned>(all.size() - length)), length));
    }
  } else if (shape == "words") {
    std::vector<std::string> words;
    std::unordered_set<std::string> seen;
    while (static_cast<long>(words.size()) < count) {
      std::string word = Letters(3 + static_cast<int>(Next(8)));
      if (seen.insert(word).second) words.push_back(word);
    }
    for (long i = 0; i < count; i++) Constant(out, i, words[static_cast<size_t>(i)]);
    for (long i = 0; i < count / 4; i++) {
      std::string phrase = words[Next(static_cast<unsigned>(count))];
      for (int n = 1 + static_cast<int>(Next(5)); n > 0; n--) phrase += " " + words[Next(static_cast<unsigned>(count))];
      Constant(out, count + i, phrase);
    }
  } else if (shape == "crafted") {
    std::string text = Letters(static_cast<int>(count * 100 - 1)) + "b";
    Constant(out, 0, text);
    Constant(out, 1, std::string(static_cast<size_t>(count) * 20, 'a'));
    long number = 2;
    for (long i = 0; i < count; i++) {
      std::string t(20 + i % 40, 'a');
      for (int k = 0; k < 3; k++) t += static_cast<char>('c' + Next(24));
      Constant(out, number++, t);
    }
    for (long i = 0; i < count / 10; i++) Constant(out, number++, "b" + std::string(30 + Next(100), 'a'));
    for (int i = 0; i < 100; i++) Constant(out, number++, Letters(40));
  } else if (shape == "symbols") {
    std::string text;
    for (long i = 0; i < count; i++) {
      for (long n = i, k = 0; k < 3; k++, n /= 64) text += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-"[n % 64];
      text += "qrstu";
    }
    Constant(out, 0, text);
    std::string unit = "abcdefgh", run;
    while (static_cast<long>(run.size()) < count) run += unit;
    Constant(out, 1, run);
    long number = 2;
    for (long i = 0; i < count / 2; i++) {
      size_t length = 24 + Next(40);
      Constant(out, number++, text.substr(Next(static_cast<unsigned>(text.size() - length)), length));
    }
    for (int k = 2; k < 200; k++) {
      std::string t;
      for (int n = 0; n < k; n++) t += unit;
      Constant(out, number++, t);
    }
  } else if (shape == "copies") {
    std::string page;
    while (page.size() < 4096) page += Letters(3 + static_cast<int>(Next(6))) + " ";
    page.resize(4096);
    for (long i = 0; i < count; i++) String(out, i, page);
  } else {
    std::string common;
    while (common.size() < 190) common += Letters(2 + static_cast<int>(Next(7))) + " ";
    common.resize(190);
    for (long i = 0; i < count; i++) {
      // Distinct tails: the item's number in base 36.
      std::string tail;
      for (long n = i, k = 0; k < 3; k++, n /= 36) tail += "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
      String(out, i, common + tail);
    }
  }
  if (fclose(out) != 0) {
    perror(argv[3]);
    return 1;
  }
  return 0;
}
