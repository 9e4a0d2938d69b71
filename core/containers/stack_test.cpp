#include "core/containers/stack.h"

#include "core/containers/tracked_test_element.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Stack script tokens: ux push x, o:x Pop, t:x Top, k:x Peek, e:N Entries.
std::string RunStack(Stack<Tracked>& stack, Elements& el, std::string const& script) {
  std::istringstream in(script);
  std::string tok;
  while (in >> tok) {
    Tracked* got = nullptr;
    switch (tok[0]) {
      case 'u': stack.Push(el.get(tok[1])); continue;
      case 'o': got = stack.Pop(); break;
      case 't': got = stack.Top(); break;
      case 'k': got = stack.Peek(); break;
      case 'e':
        if (std::to_string(stack.Entries()) != tok.substr(2))
          return tok + " got " + std::to_string(stack.Entries());
        continue;
    }
    if (Name(got) != tok.substr(2)) return tok + " got " + Name(got);
  }
  return "";
}

TEST(Stack, CursorSemantics) {
  const char* scripts[] = {
      "ua ub uc t:c k:b k:a k:- k:-",
      // Pop after Peek discards what lies above the cursor.
      "ua ub uc t:c k:b o:b e:1 k:- t:a",
      // The cursor follows the top after Push and Pop.
      "ua ub o:b o:a o:- e:0 k:- t:-",
      "ua ub t:b k:a uc o:c o:b o:a e:0",
      // A cursor run past the bottom pops the bottom node.
      "ua ub uc t:c k:b k:a k:- o:a e:0 t:-",
      "o:- t:- k:- e:0",
      // Nodes given back and taken again keep the order and the cursor.
      "ua ub uc o:c o:b ud ue t:e k:d k:a o:a e:0 uf ub uc t:c k:b k:f o:f e:0",
  };
  for (const char* script : scripts) {
    Elements el;
    Stack<Tracked> stack(0);
    EXPECT_EQ(RunStack(stack, el, script), "") << script;
    EXPECT_EQ(el.deleted, 0) << script;
  }
}

TEST(Stack, OwnershipDeletesDiscardedNodesButNotThePoppedOne) {
  int deleted = 0;
  Tracked* popped;
  {
    Stack<Tracked> stack(1);
    for (char c : std::string("abcd")) stack.Push(new Tracked(c, &deleted));
    stack.Top();
    stack.Peek();
    stack.Peek();  // cursor on b
    popped = stack.Pop();
    EXPECT_EQ(popped->name, 'b');
    EXPECT_EQ(deleted, 2);  // c and d
    EXPECT_EQ(stack.Entries(), 1);
    stack.Push(new Tracked('e', &deleted));
    stack.Push(nullptr);
  }
  EXPECT_EQ(deleted, 4);  // the destructor dumps a and e
  delete popped;

  Elements el;
  {
    Stack<Tracked> stack(0);
    stack.Push(el.get('a'));
    stack.Dump();
    EXPECT_EQ(stack.Entries(), 0);
    EXPECT_EQ(stack.Top(), nullptr);
  }
  EXPECT_EQ(el.deleted, 0);
}

}  // namespace
