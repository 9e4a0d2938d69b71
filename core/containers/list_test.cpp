#include "core/containers/list.h"

#include "core/containers/tracked_test_element.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Runs a script of list operations, one token each:
//   iFx iCx iLx  insert x at the front, the cursor, the back
//   rF:x rC:x rL:x  remove at the front, cursor, back; expect x ('-' null)
//   sx:y  seek x, expect y;  f: l: c: n: p:  First Last Current Next Previous
//   e:N  expect Entries() == N
// and returns the first mismatch, or "" when every expectation holds.
std::string RunList(List<Tracked>& list, Elements& el, std::string const& script) {
  std::istringstream in(script);
  std::string tok;
  while (in >> tok) {
    Tracked* got = nullptr;
    std::string want;
    auto expect = [&](size_t at) { want = tok.substr(at); };
    auto pos = [](char c) { return c == 'F' ? LIST_FIRST : c == 'C' ? LIST_CURRENT : LIST_LAST; };
    switch (tok[0]) {
      case 'i':
        list.Insert(el.get(tok[2]), pos(tok[1]));
        continue;
      case 'r': got = list.Remove(pos(tok[1])); expect(3); break;
      case 's': got = list.Seek(el.get(tok[1])); expect(3); break;
      case 'f': got = list.First(); expect(2); break;
      case 'l': got = list.Last(); expect(2); break;
      case 'c': got = list.Current(); expect(2); break;
      case 'n': got = list.Next(); expect(2); break;
      case 'p': got = list.Previous(); expect(2); break;
      case 'e':
        if (std::to_string(list.Entries()) != tok.substr(2))
          return tok + " got " + std::to_string(list.Entries());
        continue;
    }
    if (Name(got) != want) return tok + " got " + Name(got);
  }
  return "";
}

// The contents front to back, and back to front reversed: both walks must agree.
std::string Contents(List<Tracked>& list) {
  std::string forward, backward;
  for (Tracked* t = list.First(); t; t = list.Next()) forward += t->name;
  for (Tracked* t = list.Last(); t; t = list.Previous()) backward.insert(0, 1, t->name);
  return forward == backward ? forward : forward + "!=" + backward;
}

struct ListCase {
  const char* script;
  const char* contents;
};

TEST(List, CursorSemantics) {
  const ListCase cases[] = {
      // Insert on an empty list ignores where; the new node is the cursor.
      {"iCa c:a e:1", "a"},
      {"iFa c:a e:1", "a"},
      // A forward walk ends in null and stays there; so does a backward one.
      {"iLa iLb iLc f:a n:b n:c n:- n:- c:-", "abc"},
      {"iLa iLb iLc l:c p:b p:a p:- p:- c:-", "abc"},
      // Every insert moves the cursor to the new node.
      {"iLa iLb c:b iFc c:c", "cab"},
      // Insert at the cursor goes directly before it, also at the front.
      {"iLa iLc sc:c iCb c:b n:c", "abc"},
      {"iLb iLc sb:b iCa p:- ", "abc"},
      // Removing at the cursor moves it to the following node, null at the end.
      {"iLa iLb iLc sb:b rC:b c:c e:2", "ac"},
      {"iLa iLb iLc sc:c rC:c c:- e:2", "ab"},
      {"iLa rC:a c:- e:0", ""},
      // Removing an end moves the cursor only when it was on that node.
      {"iLa iLb iLc f:a rF:a c:b", "bc"},
      {"iLa iLb iLc sb:b rF:a c:b", "bc"},
      {"iLa iLb iLc l:c rL:c c:b", "ab"},
      {"iLa iLb iLc f:a rL:c c:a", "ab"},
      {"iLa rF:a c:- e:0 iLb", "b"},
      {"iLa rL:a c:- e:0", ""},
      // An empty list hands back null and stays empty.
      {"rF:- rC:- rL:- e:0 f:- l:- c:- n:- p:-", ""},
      // Seek compares pointers; a miss leaves the cursor null.
      {"iLa iLb sz:- c:- sb:b c:b", "ab"},
      // The most-recently-used move: seek, remove at the cursor, insert at the front.
      {"iLa iLb iLc sc:c rC:c iFc c:c", "cab"},
      // A cursor run off the back stands after the last node.
      {"iLa iLb f:a n:b n:- iCc", "abc"},
      // Removing at a null cursor hands back null and changes nothing.
      {"iLa iLb sz:- rC:- e:2", "ab"},
  };
  for (auto const& tc : cases) {
    Elements el;
    List<Tracked> list(0);
    EXPECT_EQ(RunList(list, el, tc.script), "") << tc.script;
    EXPECT_EQ(Contents(list), tc.contents) << tc.script;
    EXPECT_EQ(el.deleted, 0) << tc.script;
  }
}

TEST(List, OwnershipDeletesOnlyWhenEmptyingOrDestroying) {
  int deleted = 0;
  Tracked* kept;
  {
    List<Tracked> list(1);
    for (char c : std::string("abcd")) list.Insert(new Tracked(c, &deleted), LIST_LAST);
    list.Insert(nullptr, LIST_LAST);  // a null element is skipped by Purge
    kept = list.Remove(LIST_FIRST);
    EXPECT_EQ(deleted, 0);
    list.Dump();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(list.Entries(), 0);
    EXPECT_EQ(list.First(), nullptr);
    list.Insert(new Tracked('e', &deleted), LIST_LAST);
  }
  EXPECT_EQ(deleted, 4);  // the destructor dumps
  delete kept;

  Elements el;
  {
    List<Tracked> list(1);
    list.Insert(el.get('a'), LIST_LAST);
    list.Insert(el.get('b'), LIST_LAST);
    list.RemoveAll();
    EXPECT_EQ(list.Entries(), 0);
    EXPECT_EQ(list.Current(), nullptr);
  }
  EXPECT_EQ(el.deleted, 0);
}

}  // namespace
