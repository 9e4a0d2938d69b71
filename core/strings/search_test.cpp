/*
 * Runs the search functions against fixed cases, random texts and long texts. The kAll table
 * records whether each function folds case and whether it wants the last match, so one loop can
 * drive them all and Naive can compute the matching answer. Fixed cases pin down edge results such
 * as empty patterns, where the functions differ. The long texts have a single match near the end,
 * so forward and reverse forms must agree.
 */
#include "core/strings/search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using SearchFn = int (*)(const char*, int, const char*, int);

struct Named {
  const char* name;
  SearchFn fn;
  bool fold;
  bool reverse;
};

const Named kAll[] = {
    {"bf_search", bf_search, false, false},
    {"bf_searchi", bf_searchi, true, false},
    {"bf_search_reverse", bf_search_reverse, false, true},
    {"bf_searchi_reverse", bf_searchi_reverse, true, true},
    {"bm_search", bm_search, false, false},
    {"bm_searchi", bm_searchi, true, false},
    {"bm_search_reverse", bm_search_reverse, false, true},
    {"bm_searchi_reverse", bm_searchi_reverse, true, true},
    {"rk_search", rk_search, false, false},
    {"rk_searchi", rk_searchi, true, false},
};

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// The plain definition: first (or last) start whose m bytes are equal.
int Naive(const std::string& p, const std::string& t, bool fold, bool reverse) {
  int m = p.size(), n = t.size();
  int found = -1;
  for (int s = 0; s + m <= n; ++s) {
    int j = 0;
    while (j < m && (fold ? Fold(p[j]) == Fold(t[s + j]) : p[j] == t[s + j])) ++j;
    if (j == m) {
      found = s;
      // A reverse search runs on, so found ends up holding the last match: "aa" in "aaa" gives 1,
      // and 0 when going forward.
      if (!reverse) break;
    }
  }
  return found;
}

TEST(Search, TableOfCases) {
  struct Case {
    const char* fn;
    std::string pattern;
    std::string text;
    int expected;
  } cases[] = {
      {"bm_searchi", "Ab", "xaB", 1},
      {"bm_searchi_reverse", "ab", "ABxAB", 3},
      {"bm_searchi_reverse", "ab", "ABx", 0},
      {"bf_search_reverse", "aa", "aaa", 1},
      {"bf_search", "aa", "aaa", 0},
      {"bm_search", "", "abc", 0},
      {"bm_searchi", "", "", 0},
      {"bm_search_reverse", "", "abc", -1},
      {"bm_searchi_reverse", "", "abc", -1},
      {"bf_search_reverse", "a", "", -1},
      {"bf_searchi", "a", "", -1},
      {"rk_search", "ab", "abxx", 0},
      {"rk_search", "xy", "abxy", 2},
      {"rk_searchi", "XY", "abxy", 2},
      {"rk_search", std::string("\xE9\xFF", 2), "ab\xE9\xFF", 2},
      {"bm_searchi", "</ztcomment>", "text </ZtCOMMENT> more", 5},
      {"bm_search", std::string("a\0b", 3), std::string("xa\0b", 4), 1},
  };
  for (const Case& c : cases) {
    for (const Named& f : kAll) {
      // A row applies only to the function it names, since the expected index can depend on the
      // algorithm.
      if (std::string(f.name) != c.fn) continue;
      EXPECT_EQ(f.fn(c.pattern.data(), c.pattern.size(), c.text.data(), c.text.size()),
                c.expected)
          << c.fn << " '" << c.pattern << "' in '" << c.text << "'";
    }
  }
  for (const Named& f : kAll)
    EXPECT_EQ(f.fn("abcd", 4, "abc", 3), -1) << f.name << ": pattern longer than text";
}

// Random texts over a small alphabet with mixed case and high bytes, so that
// matches, near-misses and case-only differences are all frequent.
TEST(Search, AgreesWithNaiveOnRandomTexts) {
  const char alphabet[] = {'a', 'A', 'b', 'B', 'z', '[', '\0', '\x80', '\xC9', '\xE9', '\xFF'};
  // The fixed seed makes a failing round number reproducible.
  std::mt19937 rng(12345);
  auto pick = [&](int len) {
    std::string s(len, ' ');
    // A small width draws from the front of the alphabet only. Width 2 leaves 'a' and 'A', so
    // texts differ by case alone.
    int width = 2 + rng() % (sizeof alphabet - 2);
    for (char& c : s) c = alphabet[rng() % width];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string t = pick(rng() % 60);
    // Patterns have 1 to 6 bytes. An empty one is kept out because bm_ forward forms return 0 for
    // it and the others -1, which Naive does not model.
    std::string p = pick(1 + rng() % 6);
    if (round % 3 == 0 && t.size() >= p.size()) {  // plant an occurrence
      // The + 1 lets the pattern also end flush with the text: 10 bytes of text and 3 of pattern
      // give starts 0 to 7.
      size_t at = rng() % (t.size() - p.size() + 1);
      t.replace(at, p.size(), p);
    }
    for (const Named& f : kAll) {
      int expected = Naive(p, t, f.fold, f.reverse);
      ASSERT_EQ(f.fn(p.data(), p.size(), t.data(), t.size()), expected)
          << f.name << " round " << round;
    }
  }
}

// A long text with the match at the very end exercises the rolled hash.
TEST(Search, LongTextWithHighBytes) {
  std::string t(100000, '\xF0');
  // The filler matches only the first pattern byte, and 0xF1 occurs once in the whole text, so
  // 100000 is the only match.
  std::string p = "\xF0\xF1\xE9Z";
  t += p;
  for (const Named& f : kAll)
    EXPECT_EQ(f.fn(p.data(), p.size(), t.data(), t.size()), 100000) << f.name;
  // Long patterns make 32^(m-1) mod q large, so the rolled hash must stay a
  // true remainder for bytes up to 0xFF.
  for (int m : {8, 12, 16, 40}) {
    // The pattern is m - 1 filler bytes and a 'q'. Earlier windows differ in the last byte alone,
    // and the single 'q' in the text, at 5000 + m - 1, fixes the match at 5000.
    std::string lp(m, '\xFE');
    lp[m - 1] = 'q';
    std::string lt(5000, '\xFE');
    lt += lp;
    lt += "tail";
    for (const Named& f : kAll)
      EXPECT_EQ(f.fn(lp.data(), m, lt.data(), lt.size()), 5000)
          << f.name << " m " << m;
  }
}

}  // namespace
