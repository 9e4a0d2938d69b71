#include "program/pool_search.h"

#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program/replayable_random_test_support.h"

namespace {

using Random = ReplayableRandom;

long Leftmost(std::string const& text, std::string const& pattern) {
  size_t at = text.find(pattern);
  return at == std::string::npos ? -1 : static_cast<long>(at);
}

TEST(PoolSuffixArrayTest, SortsEverySuffix) {
  Random random{7};
  std::vector<std::string> texts = {"", "a", "aaaaaaaa", "abababab", "mississippi", std::string("a\0b\xff\x01", 5)};
  for (int i = 0; i < 300; i++)
    texts.push_back(random.Text(1 + static_cast<int>(random.Next(120)), 1 + static_cast<int>(random.Next(4))));
  for (std::string const& text : texts) {
    int n = static_cast<int>(text.size());
    std::vector<int> sa(static_cast<size_t>(n) + 1);
    PoolSuffixArray(reinterpret_cast<const unsigned char*>(text.data()), n, sa.data());
    std::vector<int> expected(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; i++) expected[static_cast<size_t>(i)] = i;
    std::sort(expected.begin(), expected.end(), [&text](int a, int b) {
      return text.compare(static_cast<size_t>(a), std::string::npos, text, static_cast<size_t>(b), std::string::npos) < 0;
    });
    EXPECT_EQ(sa, expected) << text;
  }
}

// Texts grow piece by piece; every search is held against a plain one, with
// pieces small enough that seams between them are crossed often, sorting
// every suffix or only those at multiples of a step.
TEST(SuffixSegmentsTest, FindsTheLeftmostOccurrenceAsTheTextGrows) {
  Random random{11};
  for (int round = 0; round < 90; round++) {
    int letters = 1 + round % 3;
    SuffixSegments segments(1 + round % 9, round < 30 ? 1 : round < 60 ? 3 : 8);
    std::string text;
    for (int step = 0; step < 80; step++) {
      text += random.Text(1 + static_cast<int>(random.Next(24)), letters);
      for (int q = 0; q < 4; q++) {
        std::string pattern = random.Text(1 + static_cast<int>(random.Next(30)), letters);
        // Now and then a piece of the text itself, so that most are found.
        if (q == 0) {
          size_t from = random.Next(static_cast<unsigned>(text.size()));
          pattern = text.substr(from, 1 + random.Next(40));
        }
        ASSERT_EQ(segments.Leftmost(text.data(), static_cast<long>(text.size()), pattern.data(),
                                    static_cast<int>(pattern.size())),
                  Leftmost(text, pattern))
            << "text " << text << " pattern " << pattern;
      }
    }
  }
  SuffixSegments empty;
  EXPECT_EQ(empty.Leftmost("", 0, "a", 1), -1);
  EXPECT_EQ(empty.Leftmost("ab", 2, "", 0), 0);
}

// A large text of many distinct eight-byte symbols, sorted every eighth
// suffix: found where a plain search finds it, with every byte value, and
// with symbols that differ only in their last bytes or only in their first.
TEST(SuffixSegmentsTest, ManyDistinctSymbols) {
  for (int shape = 0; shape < 3; shape++) {
    Random random{17};
    std::string text;
    for (int i = 0; i < (1 << 20); i++) {
      int in_symbol = i % 8;
      bool varies = shape == 0 || (shape == 1 ? in_symbol >= 6 : in_symbol < 2);
      text += static_cast<char>(varies ? random.Next(256) : 'a' + in_symbol);
    }
    SuffixSegments segments(4096, 8);
    for (int q = 0; q < 60; q++) {
      size_t from = random.Next(static_cast<unsigned>(text.size() - 64));
      std::string pattern = text.substr(from, 8 + random.Next(40));
      if (q % 3 == 0) pattern[pattern.size() / 2] = static_cast<char>(pattern[pattern.size() / 2] ^ 1);
      ASSERT_EQ(segments.Leftmost(text.data(), static_cast<long>(text.size()), pattern.data(),
                                  static_cast<int>(pattern.size())),
                Leftmost(text, pattern))
          << shape << " " << q;
    }
  }
}

// Sorting every eighth suffix, a pattern whose rest follows other bytes at
// most starts costs a check per start: with too small a budget the search
// gives up, and otherwise it is exact.
TEST(SuffixSegmentsTest, GivesUpPastItsBudgetAndOtherwiseIsExact) {
  std::string text = std::string(4000, 'A') + "B" + std::string(100, 'A');
  std::string pattern = "B" + std::string(40, 'A');
  SuffixSegments segments(64, 8);
  long budget = 20;
  EXPECT_EQ(segments.Leftmost(text.data(), static_cast<long>(text.size()), pattern.data(),
                              static_cast<int>(pattern.size()), &budget),
            -2);
  budget = 100000;
  EXPECT_EQ(segments.Leftmost(text.data(), static_cast<long>(text.size()), pattern.data(),
                              static_cast<int>(pattern.size()), &budget),
            4000);
  EXPECT_LT(budget, 100000 - 20);
  // Found at once where the first suffix of the range is an occurrence.
  budget = 0;
  EXPECT_EQ(segments.Leftmost(text.data(), static_cast<long>(text.size()), text.data(), 30, &budget), 0);
}

// Sorting a text of many distinct symbols takes more than its array: past
// the memory given, the search says so and keeps nothing.
TEST(SuffixSegmentsTest, StopsWhereSortingWouldTakeMoreMemoryThanGiven) {
  Random random{19};
  std::string text = random.Text(1 << 20, 26);
  std::string pattern = text.substr(500000, 40);
  for (int step : {1, 8}) {
    SuffixSegments small(4096, step, 1 << 20);
    EXPECT_EQ(small.Leftmost(text.data(), static_cast<long>(text.size()), pattern.data(), 40), -3) << step;
    SuffixSegments enough(4096, step, 64 << 20);
    EXPECT_EQ(enough.Leftmost(text.data(), static_cast<long>(text.size()), pattern.data(), 40), 500000) << step;
  }
}

// Through the automaton, and through the table of whole texts once texts
// would take more nodes than it may have.
TEST(ShortTextMatcherTest, KeepsTheFirstStartOfEachText) {
  Random random{13};
  for (int round = 0; round < 80; round++) {
    int letters = 1 + round % 4;
    ShortTextMatcher matcher(round < 40 ? 1L << 30 : round % 40);
    std::vector<std::string> texts;
    for (int i = 0; i < 60; i++) {
      texts.push_back(random.Text(1 + static_cast<int>(random.Next(ShortTextMatcher::kLongest)), letters));
      matcher.Add(texts.back().data(), static_cast<int>(texts.back().size()));
    }
    matcher.Link();
    // The same bytes, the same number, before and after they are seen.
    std::vector<int> numbers;
    for (std::string const& t : texts) numbers.push_back(matcher.Number(t.data(), static_cast<int>(t.size())));
    std::string text;
    for (int step = 0; step < 40; step++) {
      std::string piece = random.Text(static_cast<int>(random.Next(12)), letters);
      matcher.Feed(piece.data(), static_cast<int>(piece.size()), static_cast<long>(text.size()));
      text += piece;
      for (size_t i = 0; i < texts.size(); i++) {
        ASSERT_EQ(matcher.Number(texts[i].data(), static_cast<int>(texts[i].size())), numbers[i]);
        if (texts[i] == texts[0]) {
          ASSERT_EQ(numbers[i], numbers[0]);
        }
        ASSERT_EQ(matcher.First(numbers[i]), Leftmost(text, texts[i])) << "text " << text << " short " << texts[i];
      }
    }
  }
}

TEST(ShortTextMatcherTest, NumbersTheTextsAddedAndNoOthers) {
  // Before and after the first Feed: only whole texts added have a number.
  for (long most_nodes : {1L << 30, 0L}) {
    ShortTextMatcher matcher(most_nodes);
    for (const char* t : {"abc", "ab", "x"}) matcher.Add(t, static_cast<int>(strlen(t)));
    matcher.Link();
    int ab = matcher.Number("ab", 2);
    std::set<int> numbers = {matcher.Number("abc", 3), ab, matcher.Number("x", 1)};
    EXPECT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers.count(-1), 0u);
    for (int fed = 0; fed < 2; fed++) {
      EXPECT_EQ(matcher.Number("ab", 2), ab);
      EXPECT_EQ(matcher.Number("a", 1), -1);    // only a prefix of texts
      EXPECT_EQ(matcher.Number("abcd", 4), -1);  // runs past every text
      EXPECT_EQ(matcher.Number("xb", 2), -1);
      EXPECT_EQ(matcher.Number("", 0), -1);
      EXPECT_EQ(matcher.First(matcher.Number("q", 1)), -1);
      matcher.Feed("zab", 3, 0);
    }
    EXPECT_EQ(matcher.First(ab), 1);
  }
}

TEST(ShortTextMatcherTest, TextsThatEndInsideOthers) {
  // "b" ends inside "ab" and "abc", "bc" inside "abc": each is seen where it first ends.
  for (long most_nodes : {1L << 30, 0L}) {
    ShortTextMatcher matcher(most_nodes);
    std::string zero(1, '\0');
    for (std::string const& t : {std::string("abc"), std::string("bc"), std::string("b"), std::string("x"), zero})
      matcher.Add(t.data(), static_cast<int>(t.size()));
    matcher.Link();
    auto first = [&matcher](std::string const& t) { return matcher.First(matcher.Number(t.data(), static_cast<int>(t.size()))); };
    matcher.Feed("xab", 3, 0);
    EXPECT_EQ(first("b"), 2);
    EXPECT_EQ(first("x"), 0);
    EXPECT_EQ(first("abc"), -1);
    matcher.Feed("c", 1, 3);
    EXPECT_EQ(first("abc"), 1);
    EXPECT_EQ(first("bc"), 2);
    EXPECT_EQ(first(zero), -1);
    matcher.Feed(std::string(2, '\0').data(), 2, 4);
    EXPECT_EQ(first(zero), 4);
  }
}

}  // namespace

namespace {

// Texts kept by the test, handed out by their number.
struct Texts : TextSource {
  std::vector<std::string> all;
  const char* Text(int handle, int* length) const override {
    *length = static_cast<int>(all[static_cast<size_t>(handle)].size());
    return all[static_cast<size_t>(handle)].data();
  }
};

// Feeds the pieces one after another to a matcher of the texts and holds
// every answer it gives against a plain search; returns how many times a
// text was left to the caller.
long FeedAndCheck(Texts const& texts, std::vector<std::string> const& pieces, int round) {
  LongTextMatcher matcher(&texts, static_cast<long>(texts.all.size()));
  std::vector<int> numbers;
  for (size_t i = 0; i < texts.all.size(); i++) numbers.push_back(matcher.Add(static_cast<int>(i)));
  matcher.Start();
  std::string fed;
  long left = 0;
  for (std::string const& piece : pieces) {
    fed += piece;
    matcher.Feed(fed.data(), static_cast<long>(fed.size()));
    for (size_t i = 0; i < texts.all.size(); i++) {
      long first = matcher.First(numbers[i]);
      if (first == -2) {
        left++;
        continue;
      }
      long expected = Leftmost(fed, texts.all[i]);
      EXPECT_EQ(first, expected) << round << " text " << texts.all[i];
      if (first != expected) return left;
    }
  }
  return left;
}

TEST(LongTextMatcherTest, KeepsTheFirstStartOfEachText) {
  Random random{23};
  for (int round = 0; round < 60; round++) {
    int letters = 2 + round % 5;
    Texts texts;
    // The growing text, made first so that texts can be cut from it.
    std::string text;
    std::vector<std::string> pieces;
    for (int step = 0; step < 60; step++) {
      pieces.push_back(random.Text(static_cast<int>(random.Next(round % 2 ? 40 : 300)), letters));
      text += pieces.back();
    }
    for (int i = 0; i < 80; i++) {
      int length = LongTextMatcher::kShortest + static_cast<int>(random.Next(i % 3 ? 20 : 200));
      std::string t = random.Text(length, letters);
      if (i % 2 && static_cast<int>(text.size()) > length)
        t = text.substr(random.Next(static_cast<unsigned>(text.size()) - static_cast<unsigned>(length)), static_cast<size_t>(length));
      texts.all.push_back(t);
    }
    FeedAndCheck(texts, pieces, round);
    if (HasFailure()) return;
  }
}

}  // namespace

namespace {

// Texts made of a few fixed pieces: every sample is frequent, so texts are
// watched by their ends too, and some only by them.
TEST(LongTextMatcherTest, TextsOfCommonPieces) {
  Random random{29};
  for (int round = 0; round < 20; round++) {
    std::vector<std::string> units;
    for (int k = 0; k < 6 + round; k++) units.push_back(random.Text(6 + static_cast<int>(random.Next(20)), 26) + ". ");
    std::string text;
    std::vector<std::string> pieces;
    for (int step = 0; step < 200; step++) {
      std::string piece;
      for (int k = static_cast<int>(random.Next(4)); k >= 0; k--) piece += units[random.Next(static_cast<unsigned>(units.size()))];
      pieces.push_back(piece);
      text += piece;
    }
    Texts texts;
    for (int i = 0; i < 300; i++) {
      int length = LongTextMatcher::kShortest + static_cast<int>(random.Next(30));
      std::string t = text.substr(random.Next(static_cast<unsigned>(text.size()) - static_cast<unsigned>(length)),
                                  static_cast<size_t>(length));
      if (i % 5 == 0) t[random.Next(static_cast<unsigned>(t.size()))] = 'Z';
      texts.all.push_back(t);
    }
    EXPECT_LT(FeedAndCheck(texts, pieces, round), 20 * 200) << round;
    if (HasFailure()) return;
  }
}

// Texts that repeat a unit of 1 to 4 bytes, found in runs of their unit
// that start at any offset and break off; and long texts of two blocks that
// agree in their heads and samples and differ only further on.
TEST(LongTextMatcherTest, RunsOfShortUnitsAndTextsAlikeInTheirHeads) {
  Random random{31};
  const std::string units[] = {"a", "ab", "ba", "abc", "cab", "abcd", "dabc", "x"};
  const std::string blocks[] = {"AAAAAAAA", "BBBBBBBB"};
  for (int round = 0; round < 12; round++) {
    Texts texts;
    for (std::string const& unit : units)
      for (int length : {11, 12, 17, 40, 41}) {
        std::string t;
        while (static_cast<int>(t.size()) < length) t += unit;
        texts.all.push_back(t.substr(0, static_cast<size_t>(length)));
      }
    for (int i = 0; i < 60; i++) {
      std::string t;
      for (int k = 8 + static_cast<int>(random.Next(6)); k > 0; k--) t += blocks[random.Next(2)];
      texts.all.push_back(t);
    }
    std::vector<std::string> pieces;
    for (int step = 0; step < 80; step++) {
      std::string piece;
      if (random.Next(2)) {
        std::string const& unit = units[random.Next(8)];
        int length = static_cast<int>(random.Next(50));
        for (int k = static_cast<int>(random.Next(static_cast<unsigned>(unit.size()))); static_cast<int>(piece.size()) < length; k++)
          piece += unit[static_cast<size_t>(k) % unit.size()];
      } else {
        for (int k = static_cast<int>(random.Next(10)); k > 0; k--) piece += blocks[random.Next(2)];
        if (random.Next(3) == 0) piece += random.Text(3, 4);
      }
      pieces.push_back(piece);
    }
    FeedAndCheck(texts, pieces, round);
    if (HasFailure()) return;
  }
}

}  // namespace

namespace {

// Symbols that differ only in their first bytes, as a text crafted against a
// fixed hash would have them: each still takes a few looks to place.
TEST(FewSymbolsTest, SymbolsThatShareTheirLastBytesDoNotShareARun) {
  const long kCount = 20000;
  auto symbol = [](long j) { return static_cast<uint64_t>(j) << 40 | 0x6261747874ull; };
  FewSymbols few;
  ASSERT_TRUE(few.Collect(symbol, kCount, kCount));
  EXPECT_EQ(few.distinct(), kCount);
  EXPECT_LT(few.Probes(), 8 * kCount);
  for (long j = 0; j < kCount; j++) ASSERT_EQ(few.Name(symbol(j)), j + 1);
}

}  // namespace
