#include "program/dictionary.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "core/strings/string_test_support.h"
#include "program/replayable_random_test_support.h"
#include "program/section_test_support.h"
#include "program/tagged_file.h"

namespace {

std::string EntryText(Dictionary& d, int i) {
  int length = -1;
  const char* p = d.Entry(i, &length);
  return p ? std::string(p, length) : "<null>";
}

int Offset(Dictionary& d, int i) { return static_cast<int>(d.Entry(i, nullptr) - d.Entry(0, nullptr)); }

// Adds the texts as the assembler does, then rebuilds the pool.
void Rebuild(Dictionary& d, std::vector<std::string> const& texts) {
  d.AppendUntilCompress();
  for (std::string const& t : texts) d.Entry_Add(t.data(), static_cast<int>(t.size()));
  d.Compress();
}

// The same texts rebuilt again take the same offsets as in d.
void ExpectTheSameOffsetsAgain(Dictionary& d, std::vector<std::string> const& texts) {
  Dictionary again;
  Rebuild(again, texts);
  for (size_t i = 0; i < texts.size(); i++) ASSERT_EQ(Offset(again, static_cast<int>(i)), Offset(d, static_cast<int>(i))) << i;
}

TEST(DictionaryTest, SharesBytesOfTheCurrentBlock) {
  Dictionary d;
  EXPECT_EQ(d.Entry_Add("abc", 3), 0);
  EXPECT_EQ(d.Entry_Add("bc", 2), 1);
  EXPECT_EQ(Offset(d, 1), 1);
  EXPECT_EQ(d.Entry_Add("abc", -1), 2);  // every add is a new index
  EXPECT_EQ(Offset(d, 2), 0);
  EXPECT_EQ(d.Entry_Add("", 0), 3);
  EXPECT_EQ(Offset(d, 3), 0);

  Dictionary across;
  across.Entry_Add("ab", 2);
  across.Entry_Add("cd", 2);
  across.Entry_Add("bc", 2);  // spans the first two
  EXPECT_EQ(Offset(across, 2), 1);
  EXPECT_EQ(EntryText(across, 2), "bc");

  Dictionary exact;  // sharing compares bytes exactly
  exact.Entry_Add("Name", 4);
  exact.Entry_Add("name", 4);
  EXPECT_EQ(Offset(exact, 1), 4);

  int length = 7;
  EXPECT_EQ(d.Entry(-1, &length), nullptr);
  EXPECT_EQ(length, 0);
  length = 7;
  EXPECT_EQ(d.Entry(d.Entries(), &length), nullptr);
  EXPECT_EQ(length, 0);
}

TEST(DictionaryTest, BlocksAndCompress) {
  Dictionary d;
  std::string big(8192, 'q');
  big[0] = 'B';
  d.Entry_Add("head", 4);
  d.Entry_Add(big.data(), 8192);  // does not fit the first block: a block of 16384
  d.Entry_Add("ead", 3);          // only the current block is searched
  EXPECT_EQ(d.Entry(2, nullptr) - d.Entry(1, nullptr), 8192);
  d.Entry_Add("qqB", 3);
  Dictionary copy(d);
  d.Compress();
  for (int i = 0; i < 4; i++) EXPECT_EQ(EntryText(d, i), EntryText(copy, i)) << i;
  // One block now: "ead" is found inside "head".
  EXPECT_EQ(Offset(d, 2), 1);
  EXPECT_EQ(Offset(d, 1), 4);
  EXPECT_EQ(d.Entry_Add("qqqq", 4), 4);
  EXPECT_EQ(Offset(d, 4), 5);
}

TEST(DictionaryTest, CompressGrowsWhenItMustAndKeepsEveryEntry) {
  // In the old blocks "bc" spans "b" and "c"; rebuilt, "b" is found inside
  // "ab", so "bc" needs bytes the old blocks never held.
  Dictionary d;
  std::string big(8192, 'z');
  // Texts seen before the block grew are still found afterwards.
  const std::vector<std::string> texts = {"ab", big, "b", "c", "bc", "b", "bc"};
  for (std::string const& t : texts) d.Entry_Add(t.data(), static_cast<int>(t.size()));
  d.Compress();
  for (int i = 0; i < 7; i++) EXPECT_EQ(EntryText(d, i), texts[i]) << i;
  EXPECT_EQ(Offset(d, 2), 1);
  EXPECT_EQ(Offset(d, 4), 2 + 8192 + 1);
  EXPECT_EQ(Offset(d, 5), 1);
  EXPECT_EQ(Offset(d, 6), 2 + 8192 + 1);
}

TEST(DictionaryTest, CompressFindsWhatTheSearchWouldFind) {
  // "aa" is appended after "xa" ("xaaa"), and from then on occurs first at
  // 1, across the two: a later "aa" is found there, before and after Compress.
  Dictionary d;
  for (const char* t : {"xa", "aa", "aa", "ab", "xa", "aa"}) d.Entry_Add(t, -1);
  const int offsets[] = {0, 2, 1, 4, 0, 1};  // "xaaaab"
  for (int i = 0; i < 6; i++) EXPECT_EQ(Offset(d, i), offsets[i]) << i;
  d.Compress();
  for (int i = 0; i < 6; i++) EXPECT_EQ(Offset(d, i), offsets[i]) << i;
}

// The pool as the sharing rules define it, with plain searches: per entry
// its block and its offset in the block; and the offsets after Compress.
struct ReferencePool {
  std::vector<std::string> blocks;
  std::vector<int> sizes;
  std::vector<std::pair<int, int>> entries;
  void Add(std::string const& t) {
    int n = static_cast<int>(t.size());
    if (!blocks.empty()) {
      std::string& b = blocks.back();
      size_t at = b.find(t);
      if (at != std::string::npos) {
        entries.emplace_back(blocks.size() - 1, static_cast<int>(at));
        return;
      }
      if (static_cast<int>(b.size()) + n <= sizes.back()) {
        entries.emplace_back(blocks.size() - 1, static_cast<int>(b.size()));
        b += t;
        return;
      }
    }
    blocks.push_back(t);
    sizes.push_back(n / 8192 * 8192 + 8192);
    entries.emplace_back(blocks.size() - 1, 0);
  }
  static std::vector<int> Compressed(std::vector<std::string> const& texts) {
    std::string all;
    std::vector<int> offsets;
    for (std::string const& t : texts) {
      size_t at = all.find(t);
      if (at == std::string::npos) {
        at = all.size();
        all += t;
      }
      offsets.push_back(static_cast<int>(at));
    }
    return offsets;
  }
};

// The same offsets in linear time, for pools too large for the plain
// search: the leftmost occurrence of a text is where it first ends, which a
// suffix automaton of the text placed so far keeps for each of its states.
std::vector<int> ExactOffsets(std::vector<std::string> const& texts) {
  struct State {
    int length, link, first_end;
    std::map<unsigned char, int> next;
  };
  std::vector<State> states = {{0, -1, -1, {}}};
  int last = 0;
  long placed = 0;
  auto extend = [&](unsigned char c) {
    int current = static_cast<int>(states.size());
    states.push_back({states[static_cast<size_t>(last)].length + 1, -1, static_cast<int>(placed), {}});
    int p = last;
    while (p != -1 && !states[static_cast<size_t>(p)].next.count(c)) {
      states[static_cast<size_t>(p)].next[c] = current;
      p = states[static_cast<size_t>(p)].link;
    }
    if (p == -1) {
      states[static_cast<size_t>(current)].link = 0;
    } else {
      int q = states[static_cast<size_t>(p)].next[c];
      if (states[static_cast<size_t>(p)].length + 1 == states[static_cast<size_t>(q)].length) {
        states[static_cast<size_t>(current)].link = q;
      } else {
        State clone = states[static_cast<size_t>(q)];
        clone.length = states[static_cast<size_t>(p)].length + 1;
        int c_index = static_cast<int>(states.size());
        states.push_back(clone);
        while (p != -1 && states[static_cast<size_t>(p)].next.count(c) && states[static_cast<size_t>(p)].next[c] == q) {
          states[static_cast<size_t>(p)].next[c] = c_index;
          p = states[static_cast<size_t>(p)].link;
        }
        states[static_cast<size_t>(q)].link = states[static_cast<size_t>(current)].link = c_index;
      }
    }
    last = current;
    placed++;
  };
  std::vector<int> offsets;
  for (std::string const& t : texts) {
    int state = 0;
    size_t i = 0;
    for (; i < t.size(); i++) {
      auto found = states[static_cast<size_t>(state)].next.find(static_cast<unsigned char>(t[i]));
      if (found == states[static_cast<size_t>(state)].next.end()) break;
      state = found->second;
    }
    if (t.empty()) {
      offsets.push_back(0);
    } else if (i == t.size()) {
      offsets.push_back(states[static_cast<size_t>(state)].first_end - static_cast<int>(t.size()) + 1);
    } else {
      offsets.push_back(static_cast<int>(placed));
      for (char c : t) extend(static_cast<unsigned char>(c));
    }
  }
  return offsets;
}

// Rebuilds a pool of the texts as the assembler fills it: every entry keeps
// its text, and the offsets are the rule's.
void ExpectTheExactOffsets(std::vector<std::string> const& texts) {
  Dictionary d;
  Rebuild(d, texts);
  std::vector<int> offsets = ExactOffsets(texts);
  for (size_t i = 0; i < texts.size(); i++) {
    ASSERT_EQ(EntryText(d, static_cast<int>(i)), texts[i]) << i;
    ASSERT_EQ(Offset(d, static_cast<int>(i)), offsets[i]) << i << " " << texts[i];
  }
}

// Compresses a pool holding the texts in order: every entry keeps its text
// and takes the offset of the plain search.
void CompressToTheReferenceOffsets(Dictionary& d, std::vector<std::string> const& texts) {
  d.Compress();
  std::vector<int> offsets = ReferencePool::Compressed(texts);
  for (size_t i = 0; i < texts.size(); i++) {
    ASSERT_EQ(Offset(d, static_cast<int>(i)), offsets[i]) << i;
    ASSERT_EQ(EntryText(d, static_cast<int>(i)), texts[i]) << i;
  }
}

// The same, for the texts added as the assembler adds them.
void ExpectTheReferenceOffsets(std::vector<std::string> const& texts) {
  Dictionary d;
  d.AppendUntilCompress();
  for (std::string const& t : texts) d.Entry_Add(t.data(), static_cast<int>(t.size()));
  CompressToTheReferenceOffsets(d, texts);
}

// Large blocks are searched through an index; it must find what a plain
// search of the block finds, before and after Compress.
TEST(DictionaryTest, LargeBlocksFindTheLeftmostOccurrence) {
  unsigned seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::vector<std::string> texts;
  std::string big;
  for (int i = 0; i < 70000; i++) big += static_cast<char>('a' + next() % 3);
  texts.push_back("head");
  texts.push_back(big);
  for (int i = 0; i < 3000; i++) {
    std::string t;
    int n = 1 + static_cast<int>(next() % 30);
    for (int j = 0; j < n; j++) t += static_cast<char>('a' + next() % (i % 2 ? 3 : 4));
    texts.push_back(t);
  }
  Dictionary d;
  ReferencePool reference;
  for (std::string const& t : texts) {
    d.Entry_Add(t.data(), static_cast<int>(t.size()));
    reference.Add(t);
  }
  for (size_t i = 1; i < texts.size(); i++) {
    if (reference.entries[i].first != reference.entries[1].first) continue;
    EXPECT_EQ(d.Entry(static_cast<int>(i), nullptr) - d.Entry(1, nullptr),
              reference.entries[i].second - reference.entries[1].second)
        << i;
  }
  CompressToTheReferenceOffsets(d, texts);
}

TEST(DictionaryTest, AppendingUntilCompressKeepsEveryText) {
  // No sharing before Compress: every text is readable and takes its own
  // bytes; Compress then shares as ever.
  Dictionary d;
  d.AppendUntilCompress();
  const std::vector<std::string> texts = {"abc", "bc", "abc", "", std::string(9000, 'q'), "qq", "cq"};
  for (std::string const& t : texts) d.Entry_Add(t.data(), static_cast<int>(t.size()));
  for (size_t i = 0; i < texts.size(); i++) EXPECT_EQ(EntryText(d, static_cast<int>(i)), texts[i]) << i;
  EXPECT_EQ(d.Entry(1, nullptr) - d.Entry(0, nullptr), 3);
  d.Compress();
  std::vector<int> offsets = ReferencePool::Compressed(texts);
  for (size_t i = 0; i < texts.size(); i++) {
    EXPECT_EQ(EntryText(d, static_cast<int>(i)), texts[i]) << i;
    EXPECT_EQ(Offset(d, static_cast<int>(i)), offsets[i]) << i;
  }
  // Added after Compress, a text is shared again at once.
  EXPECT_EQ(d.Entry_Add("bcq", 3), 7);
  EXPECT_EQ(Offset(d, 7), 1);
}

// A text that arrives again before Compress shares the first copy's bytes,
// so that thousands of copies of a page take the room of one; texts that
// differ in their last byte, their length or only past a NUL stay apart.
TEST(DictionaryTest, AppendingKeepsOneCopyOfATextThatArrivesAgain) {
  Dictionary d;
  d.AppendUntilCompress();
  std::string page(4096, 'p');
  for (size_t i = 0; i < page.size(); i += 7) page[i] = static_cast<char>('a' + i % 26);
  std::string last_differs = page;
  last_differs.back() = 'Z';
  std::string nul = std::string(40, 'n') + std::string(1, '\0') + "x";
  std::string nul_other = std::string(40, 'n') + std::string(1, '\0') + "y";
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; i++) {
    texts.push_back(page);
    texts.push_back("n" + std::to_string(i));
    if (i % 500 == 0) {
      for (std::string const& other :
           {last_differs, page.substr(1), page.substr(0, 4095), nul, nul_other, std::string(32, 'k')})
        texts.push_back(other);
    }
  }
  for (std::string const& t : texts) d.Entry_Add(t.data(), static_cast<int>(t.size()));
  std::set<const char*> starts;
  for (size_t i = 0; i < texts.size(); i++) {
    ASSERT_EQ(EntryText(d, static_cast<int>(i)), texts[i]) << i;
    if (texts[i].size() >= 32) starts.insert(d.Entry(static_cast<int>(i), nullptr));
  }
  // The page, its four variants and the 32-byte text, once each.
  EXPECT_EQ(starts.size(), 7u);
  CompressToTheReferenceOffsets(d, texts);
}

// Far more distinct short texts than the automaton may take nodes for: past
// it, short texts are looked up whole, and every one is still shared exactly.
TEST(DictionaryTest, ShortTextsPastTheAutomatonsMemoryAreStillFound) {
  unsigned long state = 5;
  auto letters = [&state](int n) {
    std::string t;
    for (int i = 0; i < n; i++) {
      state = state * 6364136223846793005ul + 1442695040888963407ul;
      t += static_cast<char>('a' + (state >> 33) % 26);
    }
    return t;
  };
  std::vector<std::string> texts = {"hello, page of words", "llo,", "page"};
  // About eight nodes each: well past the least number the automaton may take.
  for (int i = 0; i < 20000; i++) texts.push_back(letters(1 + i % 10));
  texts.insert(texts.end(), {"hello", "ge of", "hello", "x", std::string(1, '\0')});
  ExpectTheReferenceOffsets(texts);
}

// Texts of one repeating unit, whose samples are all common and whose ends
// all texts share: a few are watched by their ends and found; past those,
// sorting the random text before them would take more memory than the pool
// allows, and the rest are appended, in the same way every time.
TEST(DictionaryTest, LongTextsPastEverySearchesMemoryAreAppended) {
  unsigned long state = 3;
  std::string random;
  for (int i = 0; i < 6 << 20; i++) {
    state = state * 6364136223846793005ul + 1442695040888963407ul;
    random += static_cast<char>('a' + (state >> 33) % 26);
  }
  const std::string unit = "abcdefgh";
  std::string run;
  for (int i = 0; i < (1 << 20) / 8; i++) run += unit;
  std::vector<std::string> texts = {random, run};
  for (int k = 2; k < 60; k++) {
    std::string text;
    for (int n = 0; n < k; n++) text += unit;
    texts.push_back(text);
  }
  Dictionary d;
  Rebuild(d, texts);
  int found = 0;
  for (size_t i = 0; i < texts.size(); i++) {
    ASSERT_EQ(EntryText(d, static_cast<int>(i)), texts[i]) << i;
    if (i > 1 && Offset(d, static_cast<int>(i)) == 6 << 20) found++;
  }
  EXPECT_GT(found, 0);
  int last = static_cast<int>(texts.size()) - 1;
  EXPECT_EQ(Offset(d, last), Offset(d, last - 1) + static_cast<int>(texts[last - 1].size()));
  ExpectTheSameOffsetsAgain(d, texts);
}

TEST(DictionaryTest, CompressMatchesThePlainSearchOnHardShapes) {
  unsigned long state = 99;
  auto next = [&state](unsigned range) {
    state = state * 6364136223846793005ul + 1442695040888963407ul;
    return static_cast<unsigned>((state >> 33) % range);
  };
  auto letters = [&next](int n, int alphabet) {
    std::string t;
    for (int i = 0; i < n; i++) t += static_cast<char>('a' + next(static_cast<unsigned>(alphabet)));
    return t;
  };
  const std::vector<std::string> words = {"the ", "price ", "of ", "stock ", "item", "s", " and ", "label"};
  // Each shape makes the texts of one pool.
  std::vector<std::function<std::vector<std::string>()>> shapes = {
      // Short texts over few letters: most are found, late or across entries.
      [&] {
        std::vector<std::string> texts;
        for (int i = 0; i < 300; i++) texts.push_back(letters(1 + static_cast<int>(next(12)), 2 + i % 3));
        return texts;
      },
      // Texts made of a few frequent words, some repeated whole.
      [&] {
        std::vector<std::string> texts;
        for (int i = 0; i < 300; i++) {
          std::string t;
          for (int k = 1 + static_cast<int>(next(6)); k > 0; k--) t += words[next(static_cast<unsigned>(words.size()))];
          texts.push_back(next(4) == 0 && !texts.empty() ? texts[next(static_cast<unsigned>(texts.size()))] : t);
        }
        return texts;
      },
      // One long text with distinct short tails, and with distinct heads.
      [&] {
        std::vector<std::string> texts;
        std::string common = letters(60, 3);
        for (int i = 0; i < 200; i++)
          texts.push_back(i % 2 ? common + letters(1 + i % 3, 4) : letters(1 + i % 3, 4) + common);
        return texts;
      },
      // Random picks of two long runs: every gram is common.
      [&] {
        std::vector<std::string> texts;
        for (int i = 0; i < 250; i++) {
          std::string t;
          for (int k = 0; k < 12; k++) t += next(2) ? "AAAAAAAA" : "BBBBBBBB";
          texts.push_back(t.substr(next(8)));
        }
        return texts;
      },
      // Texts that occur only across two neighbouring entries.
      [&] {
        std::vector<std::string> texts;
        for (int i = 0; i < 150; i++) {
          std::string a = letters(3 + static_cast<int>(next(20)), 5), b = letters(3 + static_cast<int>(next(20)), 5);
          texts.push_back(a);
          texts.push_back(b);
          texts.push_back(a.substr(a.size() / 2) + b.substr(0, b.size() / 2 + 1));
          texts.push_back("");
        }
        return texts;
      },
  };
  for (int round = 0; round < 4; round++) {
    for (size_t shape = 0; shape < shapes.size(); shape++) {
      std::vector<std::string> texts = shapes[shape]();
      std::vector<int> offsets = ReferencePool::Compressed(texts);
      ASSERT_EQ(ExactOffsets(texts), offsets) << shape;
      long size = 0;
      for (size_t i = 0; i < texts.size(); i++) size = std::max(size, static_cast<long>(offsets[i] + texts[i].size()));
      for (bool assembler : {false, true}) {
        Dictionary d;
        if (assembler) d.AppendUntilCompress();
        for (std::string const& t : texts) d.Entry_Add(t.data(), static_cast<int>(t.size()));
        d.Compress();
        long compressed = 0;
        for (size_t i = 0; i < texts.size(); i++) {
          int length = 0;
          const char* bytes = d.Entry(static_cast<int>(i), &length);
          ASSERT_EQ(std::string(bytes, static_cast<size_t>(length)), texts[i]) << shape << " " << i;
          ASSERT_EQ(Offset(d, static_cast<int>(i)), offsets[i]) << shape << " " << i << " " << texts[i];
          compressed = std::max(compressed, static_cast<long>(Offset(d, static_cast<int>(i)) + length));
        }
        EXPECT_EQ(compressed, size) << shape;
      }
    }
  }
}

// Long texts whose every sample is common: they are left to the suffix
// arrays, which the pool is large enough for.
TEST(DictionaryTest, CompressStaysExactWhereSamplesAreAllCommon) {
  unsigned long state = 5;
  std::vector<std::string> texts;
  for (int i = 0; i < 1500; i++) {
    std::string t;
    for (int k = 0; k < 20; k++) {
      state = state * 6364136223846793005ul + 1442695040888963407ul;
      t += (state >> 40) & 1 ? "AAAAAAAA" : "BBBBBBBB";
    }
    texts.push_back(t.substr(0, 40 + i % 120));
  }
  ExpectTheReferenceOffsets(texts);
}

// Texts that differ from a long run only in their first bytes, and texts
// inside the run: the run has no samples, the rest of such a text after
// those bytes occurs at every start of the run, and the rebuild stays exact.
TEST(DictionaryTest, CompressStaysExactBesideALongRun) {
  std::vector<std::string> texts = {std::string(20000, 'A')};
  const std::string heads[] = {"B", "CD", "EFG", "H", "IJ"};
  for (int i = 0; i < 120; i++) {
    std::string text = heads[i % 5] + std::to_string(i % 7) + std::string(30 + i % 50, 'A');
    // Now and then a text that does occur, inside the run or behind a head.
    if (i % 9 == 4) text = std::string(40 + i % 30, 'A') + (i % 2 ? "" : "B");
    texts.push_back(text);
  }
  ExpectTheReferenceOffsets(texts);
}

// Texts of many lengths cut from a pool of over 2 MB over four letters,
// where they occur, and changed so that they do not: each is found where
// the plain search finds it.
TEST(DictionaryTest, CutsOfALargePoolAreFoundWhereTheyOccur) {
  unsigned long state = 77;
  auto next = [&state](unsigned range) {
    state = state * 6364136223846793005ul + 1442695040888963407ul;
    return static_cast<unsigned>((state >> 33) % range);
  };
  auto letters = [&next](int n) {
    std::string t;
    for (int i = 0; i < n; i++) t += static_cast<char>('a' + next(4));
    return t;
  };
  std::vector<std::string> texts;
  std::string placed;
  auto add = [&](std::string const& t) {
    texts.push_back(t);
    if (t.size() > 100000) placed += t;
  };
  auto cut = [&](int length, bool occurs) {
    std::string t = placed.substr(next(static_cast<unsigned>(placed.size()) - 1500), static_cast<size_t>(length));
    if (!occurs) t[static_cast<size_t>(length) / 2] = 'z';
    return t;
  };
  auto long_texts = [&] {
    for (int i = 0; i < 48; i++) add(cut(56 + i * 29, i % 6 != 5));
  };
  add(letters(3 << 19));
  long_texts();
  add(cut(20, true));
  long_texts();
  add(letters(1 << 20));
  add(cut(30, false));
  long_texts();
  add(cut(11, true));
  add(cut(40, true));
  ExpectTheReferenceOffsets(texts);
}

using Words = ReplayableRandom;

// Ordinary inputs take the rule's bytes, however many short texts they hold:
// distinct words, more than the automaton of short texts may take nodes for,
// then phrases of them.
TEST(DictionaryTest, DistinctWordsThenPhrasesTakeTheRulesBytes) {
  Words random{41};
  std::set<std::string> seen;
  std::vector<std::string> texts;
  while (texts.size() < 20000) {
    std::string word = random.Word(3, 10);
    if (seen.insert(word).second) texts.push_back(word);
  }
  for (int i = 0; i < 5000; i++) {
    std::string phrase = texts[random.Next(20000)];
    for (int k = 1 + static_cast<int>(random.Next(5)); k > 0; k--) phrase += " " + texts[random.Next(20000)];
    texts.push_back(phrase);
  }
  ExpectTheExactOffsets(texts);
}

// A document, then phrases of 11 to 55 bytes cut from it, some changed so
// that they are not in it.
TEST(DictionaryTest, ADocumentThenPhrasesTakeTheRulesBytes) {
  Words random{43};
  std::string document;
  while (document.size() < 200000) document += random.Word(2, 9) + " ";
  std::vector<std::string> texts = {document};
  for (int i = 0; i < 10000; i++) {
    size_t length = 11 + random.Next(45);
    std::string phrase = document.substr(random.Next(static_cast<unsigned>(document.size() - length)), length);
    if (i % 5 == 0) phrase[random.Next(static_cast<unsigned>(length))] = 'Q';
    texts.push_back(phrase);
  }
  ExpectTheReferenceOffsets(texts);
}

// Every text of two bytes, in an order of their own: most are found across
// the texts placed before them.
TEST(DictionaryTest, EveryTwoByteTextTakesTheRulesBytes) {
  std::vector<std::string> texts;
  for (unsigned i = 0; i < 65536; i++) {
    unsigned j = (i * 40503u) & 0xFFFF;  // an odd multiplier: each value once
    texts.push_back(std::string{static_cast<char>(j >> 8), static_cast<char>(j & 0xFF)});
  }
  ExpectTheExactOffsets(texts);
}

// Crafted against searches of the placed text: a run of one letter that a
// few texts ending in it are never found in, before many cuts of a document
// placed earlier. The cuts must still be shared: the pool stays well within
// half again the rule's, which is the document, the run and those texts.
TEST(DictionaryTest, CraftedTextsKeepThePoolWithinHalfAgainTheRules) {
  Words random{47};
  std::string document = random.Word(1 << 20, 1 << 20);
  std::vector<std::string> texts = {document, std::string(1600000, 'a')};
  long exact = static_cast<long>(document.size() + texts[1].size());
  for (int i = 0; i < 8; i++) {
    texts.push_back("X" + std::string(static_cast<size_t>(40 + i), 'a'));
    exact += static_cast<long>(texts.back().size());
  }
  size_t cuts = texts.size();
  for (int i = 0; i < 60000; i++) {
    size_t length = 20 + random.Next(30);
    texts.push_back(document.substr(random.Next(static_cast<unsigned>(document.size() - length)), length));
  }
  Dictionary d;
  Rebuild(d, texts);
  long size = 0;
  for (size_t i = 0; i < texts.size(); i++) {
    ASSERT_EQ(EntryText(d, static_cast<int>(i)), texts[i]) << i;
    size = std::max(size, static_cast<long>(Offset(d, static_cast<int>(i)) + texts[i].size()));
  }
  EXPECT_LE(size * 2, exact * 3);
  // Found where the document is.
  for (size_t i = cuts; i < texts.size(); i++) ASSERT_LT(Offset(d, static_cast<int>(i)), static_cast<int>(document.size())) << i;
}

class DictionaryFileTest : public testing::Test {
 protected:
  // Writes one container holding a "dict" section of the given bytes.
  std::string Container(Bytes const& section) {
    return WriteSectionFile(&files_, dir_ / "dict.ztc", TaggedFile_Tag("dict"), section);
  }
  ScratchDirectory dir_;
  UNIXFileManager files_{nullptr};
};

// The "dict" section of a small pool, worked out by hand.
const Bytes kGoldenDict = {
    6, 0, 0, 0,   // entries
    10, 0, 0, 0,  // data_size: "Name" + "x" + "count"
    1, 0, 0, 0,   // flags: logging disabled
    0, 0, 0, 0, 4, 0, 0, 0,  // 0 "Name": appended at 0
    1, 0, 0, 0, 3, 0, 0, 0,  // 1 "ame": inside "Name"
    4, 0, 0, 0, 1, 0, 0, 0,  // 2 "x": appended at 4 ("Namex")
    3, 0, 0, 0, 2, 0, 0, 0,  // 3 "ex": across "Name" and "x"
    5, 0, 0, 0, 5, 0, 0, 0,  // 4 "count": appended at 5
    0, 0, 0, 0, 0, 0, 0, 0,  // 5 "": no bytes, offset 0
    'N', 'a', 'm', 'e', 'x', 'c', 'o', 'u', 'n', 't',
};

TEST_F(DictionaryFileTest, WritesTheGoldenSectionAndReadsItBack) {
  std::string path = dir_ / "golden.ztc";
  {
    Dictionary d;
    for (const char* t : {"Name", "ame", "x", "ex", "count", ""}) d.Entry_Add(t, -1);
    d.SetFlags(DICTIONARY_FLAG_NO_LOGGING);
    TaggedFile file(&files_);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    ASSERT_TRUE(d.Write(&file));
    ASSERT_TRUE(file.Section_Flush());
  }
  Bytes bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 32 + kGoldenDict.size() + 12);
  EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.begin() + 32 + kGoldenDict.size()), kGoldenDict);

  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
  Dictionary d;
  ASSERT_TRUE(d.Read(&in)) << Text(d.error());
  EXPECT_EQ(d.Entries(), 6);
  EXPECT_EQ(d.flags(), 1);
  EXPECT_EQ(EntryText(d, 3), "ex");
  EXPECT_EQ(EntryText(d, 5), "");
  // No block is current after a read: a new one takes the next text.
  EXPECT_EQ(d.Entry_Add("Name", 4), 6);
  EXPECT_NE(d.Entry(6, nullptr), d.Entry(0, nullptr));
}

TEST_F(DictionaryFileTest, SeveralBlocksReadBackAsOne) {
  Dictionary d;
  std::string big(9000, 'z');
  d.Entry_Add("first", 5);
  d.Entry_Add(big.data(), 9000);
  d.Entry_Add("zz", 2);
  std::string path = dir_ / "blocks.ztc";
  {
    TaggedFile file(&files_);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    ASSERT_TRUE(d.Write(&file));
    ASSERT_TRUE(file.Section_Flush());
  }
  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
  Dictionary r;
  ASSERT_TRUE(r.Read(&in));
  for (int i = 0; i < 3; i++) EXPECT_EQ(EntryText(r, i), EntryText(d, i));
  EXPECT_EQ(r.Entry(2, nullptr) - r.Entry(0, nullptr), 5);
}

// Enough entries to fill several pages of records and several pieces of the
// written section: each keeps its text through a copy, a write and a read.
TEST_F(DictionaryFileTest, ManyEntriesSurviveCopyWriteAndRead) {
  Dictionary d;
  std::vector<std::string> texts;
  for (int i = 0; i < 20000; i++) {
    texts.push_back("n" + std::to_string(i * 7919 % 20011));
    ASSERT_EQ(d.Entry_Add(texts.back().data(), static_cast<int>(texts.back().size())), i);
  }
  Dictionary copy(d);
  std::string path = dir_ / "many.ztc";
  {
    TaggedFile file(&files_);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    ASSERT_TRUE(copy.Write(&file));
    ASSERT_TRUE(file.Section_Flush());
  }
  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
  Dictionary r;
  ASSERT_TRUE(r.Read(&in));
  ASSERT_EQ(r.Entries(), 20000);
  for (int i = 0; i < 20000; i++) {
    ASSERT_EQ(EntryText(copy, i), texts[static_cast<size_t>(i)]) << i;
    ASSERT_EQ(EntryText(r, i), texts[static_cast<size_t>(i)]) << i;
  }
  EXPECT_EQ(r.Entry(20000, nullptr), nullptr);
}

TEST_F(DictionaryFileTest, PoolOfEmptyTextsReadsBack) {
  Dictionary d;
  d.Entry_Add("", 0);
  d.Entry_Add("", 0);
  std::string path = dir_ / "empty.ztc";
  {
    TaggedFile file(&files_);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0));
    ASSERT_TRUE(d.Write(&file));
    ASSERT_TRUE(file.Section_Flush());
  }
  const Bytes expected = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes bytes = ReadBytes(path);
  EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.begin() + 32 + expected.size()), expected);
  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
  Dictionary r;
  ASSERT_TRUE(r.Read(&in)) << Text(r.error());
  EXPECT_EQ(r.Entries(), 2);
  EXPECT_EQ(EntryText(r, 1), "");
}

TEST_F(DictionaryFileTest, RejectsBadFields) {
  auto with = [](std::vector<int> words, std::string text) {
    Bytes b;
    for (int w : words)
      for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(static_cast<unsigned>(w) >> (8 * i)));
    b.insert(b.end(), text.begin(), text.end());
    return b;
  };
  const struct {
    Bytes section;
    const char* error;
  } cases[] = {
      {with({0x8000000, 0, 0}, ""), "dictionary_header.entries out of range"},
      {with({-1, 0, 0}, ""), "dictionary_header.entries out of range"},
      {with({0, -1, 0}, ""), "( dictionary_header.data_size / TF_DATA_BLOCK_SIZE ) + 1 out of range"},
      {with({0, 0x3FFFF * 8192, 0}, ""),
       "( dictionary_header.data_size / TF_DATA_BLOCK_SIZE ) + 1 out of range"},
      {with({1, 3, 0, -1, 1}, "abc"), "dictionary_entry.offset out of range"},
      {with({1, 3, 0, 3, 1}, "abc"), "dictionary_entry.offset out of range"},
      {with({1, 3, 0, 1, 3}, "abc"), "dictionary_entry.offset + dictionary_entry.size out of range"},
      {with({1, 3, 0, 1, -1}, "abc"), "dictionary_entry.offset + dictionary_entry.size out of range"},
      // Counts the section cannot hold: nothing is allocated for them.
      {with({0x7FFFFFF, 0, 0}, ""), "Unexpected end of file"},
      {with({0, 0x3FFFE * 8192, 0}, ""), "Unexpected end of file"},
  };
  for (auto const& c : cases) {
    std::string path = Container(c.section);
    TaggedFile in(&files_);
    ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
    Dictionary d;
    d.Entry_Add("kept", 4);
    EXPECT_FALSE(d.Read(&in));
    EXPECT_EQ(Text(d.error()), c.error);
    EXPECT_EQ(d.Entries(), 1);
    EXPECT_EQ(EntryText(d, 0), "kept");
  }
}

TEST_F(DictionaryFileTest, EveryTruncatedPrefixFails) {
  for (size_t n = 0; n < kGoldenDict.size(); n++) {
    std::string path = Container(Bytes(kGoldenDict.begin(), kGoldenDict.begin() + n));
    TaggedFile in(&files_);
    ASSERT_TRUE(in.Open(path.c_str(), FILE_MODE_READ));
    Dictionary d;
    d.Entry_Add("kept", 4);
    d.SetFlags(0);
    EXPECT_FALSE(d.Read(&in)) << n;
    EXPECT_EQ(Text(d.error()), "Unexpected end of file") << n;
    EXPECT_EQ(d.Entries(), 1) << n;
    EXPECT_EQ(EntryText(d, 0), "kept") << n;
    EXPECT_EQ(d.flags(), 0) << n;
  }
  TaggedFile in(&files_);
  ASSERT_TRUE(in.Open(Container(kGoldenDict).c_str(), FILE_MODE_READ));
  Dictionary d;
  EXPECT_TRUE(d.Read(&in));

  Dictionary none;
  TaggedFile empty(&files_);
  std::string path = dir_ / "none.ztc";
  ASSERT_TRUE(empty.Create(path.c_str(), nullptr, 0));
  ASSERT_TRUE(empty.Section_Flush());
  EXPECT_FALSE(none.Read(&empty));
  EXPECT_EQ(Text(none.error()), "Invalid section");
}

}  // namespace
