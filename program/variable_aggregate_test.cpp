// Structures and arrays: keys, element operations and renumbering.
#include <limits.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/strings/string_test_support.h"
#include "program/aggregate_element_tree.h"
#include "program/variable.h"

namespace {

// "index=value" for every element, in key order.
std::string Dump(Variable& v) {
  std::string out;
  int i = v.Min();
  // Min answers 0 for an empty array too, and the loop would then print an element that is not
  // there.
  if (!v.ElementsUsed()) return out;
  for (;;) {
    Variable* e = v.Element(AggregateIndex(i), 0);
    out += std::to_string(i) + "=" + (e ? Text(e->value()) : "?") + " ";
    int next = v.Next(i);
    // Next answers an index above i, so 0 can only mean the end, even when the array starts at
    // index 0.
    if (next == 0) break;
    i = next;
  }
  return out;
}

// An array holding the texts at 1, 2, 3 ...
void Fill(Variable& v, std::vector<const char*> texts) {
  int i = 1;
  for (const char* t : texts) v.Element(AggregateIndex(i++), 1)->SetValue(t, -1);
}

// Inserts an element holding x before n.
void InsertX(Variable& v, int n) {
  Variable* x = new Variable("x", 1, "x", 1);
  v.InsertElement(n, x);
  // Gives up the creator's count. After a refused insert this is the last one, so x is deleted
  // rather than leaked.
  x->DecRefCount();
}

TEST(AggregateIndexTest, OrderAndTexts) {
  // A negative number becomes index 0, the lowest an index goes.
  EXPECT_EQ(AggregateIndex(-5).index(), 0);
  EXPECT_EQ(AggregateIndex("Ab", 2).Compare(AggregateIndex("ab", 2)), 0);
  // A positive result means that the argument sorts after the object. Names compare by their
  // characters before their length, so "ab" precedes "b".
  EXPECT_GT(AggregateIndex("a", 1).Compare(AggregateIndex("ab", 2)), 0);   // a before ab
  EXPECT_LT(AggregateIndex("b", 1).Compare(AggregateIndex("AB", 2)), 0);   // b after ab
  // Indexes compare as numbers; as texts, "10" would come before "2".
  EXPECT_GT(AggregateIndex(2).Compare(AggregateIndex(10)), 0);
  AggregateIndex member("x", 1), index(12);
  EXPECT_EQ(Text(member.serialized()), ":x");
  EXPECT_EQ(Text(index.serialized()), "[12]");
  // The String part of an index holds the bare digits, without the brackets of the serialized
  // form.
  EXPECT_EQ(Text(static_cast<String&>(index)), "12");
}

TEST(AggregateTest, ElementCreatesAndConvertsKinds) {
  Variable v("v", 1, "scalar", -1);
  // Without create the lookup finds nothing and must leave the scalar a scalar.
  EXPECT_EQ(v.Element(AggregateIndex(1), 0), nullptr);
  EXPECT_EQ(v.aggregatetype(), AGGREGATE_SCALAR);
  Fill(v, {"a", "b", "c"});
  EXPECT_EQ(v.aggregatetype(), AGGREGATE_ARRAY);
  EXPECT_EQ(v.primary_type(), VARIABLE_PRIMARY_NONE);
  EXPECT_EQ(Dump(v), "1=a 2=b 3=c ");
  // Looking for a member in an array finds nothing and leaves the elements in place.
  EXPECT_EQ(v.Element(AggregateIndex("x", 1), 0), nullptr);
  // Asking an array for a member with create empties it into a structure.
  v.Element(AggregateIndex("x", 1), 1)->SetValue("m", 1);
  EXPECT_EQ(v.aggregatetype(), AGGREGATE_STRUCTURE);
  EXPECT_EQ(v.ElementsUsed(), 1);
  EXPECT_EQ(Text(v.Element(AggregateIndex("X", 1), 0)->value()), "m");
  EXPECT_EQ(v.Next(0), -1);  // not an array
  // Setting a scalar drops the elements.
  v.SetValue_Integer(3);
  EXPECT_EQ(v.aggregatetype(), AGGREGATE_SCALAR);
  EXPECT_EQ(v.aggregateelements(), nullptr);
}

TEST(AggregateTest, InsertAndDeleteRenumber) {
  Variable v("v", 1);
  Fill(v, {"a", "b", "c"});
  Variable* x = new Variable("x", 1, "x", 1);
  v.InsertElement(2, x);
  x->DecRefCount();  // the element keeps its own count
  EXPECT_EQ(Dump(v), "1=a 2=x 3=b 4=c ");
  v.InsertElement(0, new Variable("y", 1, "y", 1));  // appends
  // The variable was passed straight from new, so its creator's count is dropped through the
  // element, found at 5 behind the four others.
  v.Element(AggregateIndex(5), 0)->DecRefCount();
  EXPECT_EQ(Dump(v), "1=a 2=x 3=b 4=c 5=y ");

  Variable d("d", 1);
  Fill(d, {"a", "b", "c"});
  d.DeleteElement(AggregateIndex(2), true);
  EXPECT_EQ(Dump(d), "1=a 2=c ");
  Variable e("e", 1);
  Fill(e, {"a", "b", "c"});
  e.DeleteElement(AggregateIndex(2), false);
  EXPECT_EQ(Dump(e), "1=a 3=c ");
  // Without renumbering the hole at 2 stays, and Next and Previous step over it.
  EXPECT_EQ(e.Next(1), 3);
  EXPECT_EQ(e.Next(3), 0);
  EXPECT_EQ(e.Previous(1), 0);
  EXPECT_EQ(e.Previous(3), 1);
}

TEST(AggregateTest, DeleteRanges) {
  Variable v("v", 1);
  Fill(v, {"1", "2", "3", "4", "5"});
  v.DeleteElements(2, -1, true);
  EXPECT_EQ(Dump(v), "1=1 ");
  Variable w("w", 1);
  Fill(w, {"1", "2", "3", "4", "5"});
  // The range covers 2 and 3, so 4 and 5 move down by 2. The same call without renumbering, below,
  // leaves them at 4 and 5.
  w.DeleteElements(2, 2, true);
  EXPECT_EQ(Dump(w), "1=1 2=4 3=5 ");
  Variable u("u", 1);
  Fill(u, {"1", "2", "3", "4", "5"});
  u.DeleteElements(2, 2, false);
  EXPECT_EQ(Dump(u), "1=1 4=4 5=5 ");
  u.DeleteElements(0, 2, true);  // first below 1: nothing
  EXPECT_EQ(Dump(u), "1=1 4=4 5=5 ");
}

TEST(AggregateTest, MergeAndCopy) {
  Variable v("v", 1), src("s", 1);
  Fill(v, {"a", "b", "c"});
  Fill(src, {"x", "y"});
  // A gap of two opens at 2, moving b and c to 4 and 5, and x and y fill it.
  v.MergeElements(&src, 1, 2, 2, false);
  EXPECT_EQ(Dump(v), "1=a 2=x 3=y 4=b 5=c ");
  // Shared, not copied.
  EXPECT_EQ(v.Element(AggregateIndex(2), 0), src.Element(AggregateIndex(1), 0));
  Variable c("c", 1);
  // The defaults resolve to first 1, count 2 and, in an empty array, position 1.
  c.MergeElements(&src, 0, -1, 0, true);
  EXPECT_EQ(Dump(c), "1=x 2=y ");
  EXPECT_NE(c.Element(AggregateIndex(1), 0), src.Element(AggregateIndex(1), 0));

  Variable w("w", 1);
  Fill(w, {"a", "b", "c"});
  // The destination lies above the source, so the walk must run downwards: 3 to 4, 2 to 3, 1 to 2.
  // Upwards, a would overwrite b before b was read and end up everywhere.
  w.CopyElements(&w, 1, 3, 2, false);
  EXPECT_EQ(Dump(w), "1=a 2=a 3=b 4=c ");
  Variable z("z", 1);
  Fill(z, {"a", "b", "c", "d"});
  // Here the walk runs upwards. Position 4 is outside the destination range 1 to 3 and keeps its
  // d.
  z.CopyElements(&z, 2, 3, 1, true);
  EXPECT_EQ(Dump(z), "1=b 2=c 3=d 4=d ");
}

// Indexes reach INT_MAX and never pass it: an operation that would carry one
// beyond is refused and leaves the array as it was. Index 0 is the low end.
TEST(AggregateTest, IndexesStopAtTheHighestInt) {
  constexpr int kTop = INT_MAX;
  using Operation = void (*)(Variable& v, Variable& src);
  // Since an element's text is its starting index, "2=1" in an expected result reads as the
  // element from 1 now standing at 2.
  const struct {
    std::vector<int> indexes;  // each element holds its own index as text
    Operation operation;
    const char* expected;
  } cases[] = {
      {{1, kTop - 1}, [](Variable& v, Variable&) { InsertX(v, 0); }, "1=1 2147483646=2147483646 2147483647=x "},
      {{1, kTop}, [](Variable& v, Variable&) { InsertX(v, 0); }, "1=1 2147483647=2147483647 "},
      {{1, kTop - 1}, [](Variable& v, Variable&) { InsertX(v, 1); }, "1=x 2=1 2147483647=2147483646 "},
      {{1, kTop}, [](Variable& v, Variable&) { InsertX(v, 1); }, "1=1 2147483647=2147483647 "},
      {{1, kTop}, [](Variable& v, Variable&) { v.DeleteElement(AggregateIndex(kTop), true); }, "1=1 "},
      {{1, kTop}, [](Variable& v, Variable&) { v.DeleteElement(AggregateIndex(1), true); }, "2147483646=2147483647 "},
      {{0, 1, 2}, [](Variable& v, Variable&) { v.DeleteElement(AggregateIndex(0), true); }, "0=1 1=2 "},
      {{0, 1}, [](Variable& v, Variable&) { InsertX(v, 1); }, "0=0 1=x 2=1 "},
      {{kTop - 2}, [](Variable& v, Variable& src) { v.MergeElements(&src, 0, -1, 0, false); },
       "2147483645=2147483645 2147483646=x 2147483647=y "},
      {{kTop - 1}, [](Variable& v, Variable& src) { v.MergeElements(&src, 0, -1, 0, false); },
       "2147483646=2147483646 "},
      {{1, kTop - 2}, [](Variable& v, Variable& src) { v.MergeElements(&src, 1, 2, 1, false); },
       "1=x 2=y 3=1 2147483647=2147483645 "},
      {{1, kTop - 1}, [](Variable& v, Variable& src) { v.MergeElements(&src, 1, 2, 1, false); },
       "1=1 2147483646=2147483646 "},
      {{1}, [](Variable& v, Variable& src) { v.MergeElements(&src, 1, kTop, 2, false); }, "1=1 2=x 3=y "},
      {{kTop}, [](Variable& v, Variable& src) { v.MergeElements(&src, 0, -1, 0, false); }, "2147483647=2147483647 "},
      {{kTop}, [](Variable& v, Variable& src) { v.CopyElements(&src, 0, -1, 0, false); }, "2147483647=2147483647 "},
      {{1}, [](Variable& v, Variable& src) { v.CopyElements(&src, 1, 2, kTop - 1, false); },
       "1=1 2147483646=x 2147483647=y "},
      {{1}, [](Variable& v, Variable& src) { v.CopyElements(&src, 1, 2, kTop, false); }, "1=1 "},
      {{1, 5}, [](Variable& v, Variable&) { v.CopyElements(&v, 1, 5, kTop - 4, false); },
       "1=1 5=5 2147483643=1 2147483647=5 "},
  };
  Variable src("s", 1);
  // One source serves all the cases, as the operations only read it.
  Fill(src, {"x", "y"});
  for (auto const& c : cases) {
    Variable v("v", 1);
    for (int i : c.indexes) v.Element(AggregateIndex(i), 1)->SetValue(std::to_string(i).c_str(), -1);
    c.operation(v, src);
    EXPECT_EQ(Dump(v), c.expected) << c.expected;
  }
}

// Merging an array into itself gives what inserting a copy of the range as
// it was before the call gives, wherever the range lies.
TEST(AggregateTest, MergeIntoItselfInsertsTheOriginalRange) {
  const struct {
    int first, count, at;
    const char* expected;
  } cases[] = {
      {1, 2, 4, "1=a 2=b 3=c 4=a 5=b 6=d "},          // range below
      {3, 2, 1, "1=c 2=d 3=a 4=b 5=c 6=d "},          // range above
      {1, 3, 2, "1=a 2=a 3=b 4=c 5=b 6=c 7=d "},      // straddling
      {2, 3, 4, "1=a 2=b 3=c 4=b 5=c 6=d 7=d "},      // straddling at the end
  };
  for (auto const& c : cases) {
    Variable v("v", 1);
    Fill(v, {"a", "b", "c", "d"});
    // In the case 1, 3, 2 the range a, b, c is noted first, then b, c, d move to 5, 6, 7, and the
    // noted variables fill 2, 3, 4.
    v.MergeElements(&v, c.first, c.count, c.at, false);
    EXPECT_EQ(Dump(v), c.expected) << c.first << " " << c.count << " " << c.at;
  }
}

TEST(AggregateTest, CollapseRenumbersAndDropsCachedKeys) {
  Variable v("v", 1);
  for (int i : {3, 7, 9}) v.Element(AggregateIndex(i), 1)->SetValue_Integer(i);
  AggregateElement* last = v.aggregateelements()->Last();
  // Asking for the text before the collapse gives the index a chance to cache it; the same
  // question afterwards must not answer "[9]".
  EXPECT_EQ(Text(last->index().serialized()), "[9]");
  EXPECT_EQ(v.CollapseElements(), 3);
  EXPECT_EQ(Dump(v), "1=3 2=7 3=9 ");
  last = v.aggregateelements()->Last();
  EXPECT_EQ(Text(last->index().serialized()), "[3]");
  EXPECT_EQ(Text(static_cast<String&>(last->index())), "3");
}

TEST(AggregateTest, DisplaceDeepTreesWithoutRecursion) {
  Variable v("v", 1);
  const int n = 20000;  // appended in order: a long chain
  for (int i = 1; i <= n; i++) v.Element(AggregateIndex(i), 1)->SetValue_Integer(i);
  // Every one of the 20000 elements has to move up by one.
  v.InsertElement(1, new Variable());
  v.Element(AggregateIndex(1), 0)->DecRefCount();
  EXPECT_EQ(v.Max(), n + 1);
  // The values did not change with the indexes, so the element now at n + 1 still holds n.
  EXPECT_EQ(v.Element(AggregateIndex(n + 1), 0)->value_integer(), n);
  EXPECT_EQ(v.Min(), 1);
}

// Trees left as chains either way by ordered inserts, and one reshaped by a
// lookup in the middle: the text and the renumbering follow key order.
TEST(AggregateTest, SerializeAndCollapseFollowKeyOrderInAnyShape) {
  const int n = 3000;
  std::string expected;
  // Builds "2,4,6" and so on up to 6000.
  for (int i = 1; i <= n; i++) expected += (i > 1 ? "," : "") + std::to_string(i * 2);
  for (int shape = 0; shape < 3; shape++) {
    Variable v("v", 1);
    for (int k = 0; k < n; k++) {
      // Shape 1 inserts from the highest key down, the other two from the lowest up.
      int i = shape == 1 ? n - k : k + 1;
      v.Element(AggregateIndex(i * 2), 1)->SetValue_Integer(i * 2);
    }
    // Keys run from 2 to 6000, so n, 3000, is in the middle. The lookup is made for its effect on
    // the tree, not for its result.
    if (shape == 2) v.Element(AggregateIndex(n), 0);
    EXPECT_EQ(Text(v.value()), expected) << shape;
    EXPECT_EQ(v.CollapseElements(), n);
    // After the collapse, index 1500 belongs to the element that had key 3000, and its value is
    // still 3000.
    EXPECT_EQ(v.Element(AggregateIndex(n / 2), 0)->value_integer(), n) << shape;
    // The text is built from values, not indexes, so renumbering leaves it the same.
    EXPECT_EQ(Text(v.value()), expected) << shape;
  }
}

TEST(AggregateTest, SerializeAndTruth) {
  Variable v("v", 1);
  Fill(v, {"", "a", "b"});
  EXPECT_EQ(Text(v.value()), "a,b");  // a leading empty leaf vanishes
  Variable w("w", 1);
  Fill(w, {"a", "", "b"});
  Variable* inner = w.Element(AggregateIndex(4), 1);
  // Asking for a member turns the new, empty element 4 into a structure, so the array now holds an
  // aggregate.
  inner->Element(AggregateIndex("k", 1), 1)->SetValue("c", 1);
  EXPECT_EQ(Text(w.value()), "a,,b,c");
  EXPECT_TRUE(w.IsTrue());
  EXPECT_FALSE(w.IsNULL());
  Variable zero("z", 1);
  Fill(zero, {"0"});
  EXPECT_FALSE(zero.IsTrue());
  // Changes the element directly, without a call on the array, whose truth must nevertheless
  // follow.
  zero.Element(AggregateIndex(1), 0)->SetValue("1", 1);
  EXPECT_TRUE(zero.IsTrue());  // not the text cached by the first answer

  // Assignment copies the elements deeply.
  Variable copy("copy", 4);
  copy.SetValue(w);
  EXPECT_EQ(Text(copy.value()), "a,,b,c");
  // Equal texts alone would also fit shared elements, so the variables themselves are compared.
  EXPECT_NE(copy.Element(AggregateIndex(1), 0), w.Element(AggregateIndex(1), 0));
}

}  // namespace
