/*
 * Tests the lock on immutable variables, their element copies, values refreshed on read, and the
 * empty variable. A refused write returns 1 just as a stored one does, so the tests read the value
 * back to tell the two apart. Heap variables start with one reference, which the test gives up
 * with DecRefCount at its end.
 */
#include "program/immutable_variable.h"

#include <string>

#include <gtest/gtest.h>

#include "core/strings/decimal_context.h"
#include "core/strings/string_test_support.h"
#include "program/aggregate_element_tree.h"
#include "program/callback_variable.h"

namespace {

// The counter lives in the test, so it can be read without touching the callback after Discard.
class CountingCallback : public CallbackVariableCallback {
 public:
  explicit CountingCallback(int* discarded) : discarded_(discarded) {}
  void Discard() override {
    ++*discarded_;
    CallbackVariableCallback::Discard();
  }
  void Member(CallbackStructVariable*, AggregateIndex const&) override {}

 private:
  int* discarded_;
};

TEST(ImmutableVariableTest, LockedValueNeverChanges) {
  ImmutableVariable* v = new ImmutableVariable("v", 1, "keep", 4, true);
  EXPECT_EQ(v->SetValue_Integer(5), 1);
  EXPECT_EQ(v->SetValue("x", 1), 1);
  Variable other("o", 1, 3);
  EXPECT_EQ(v->SetValue(other), 1);
  EXPECT_EQ(v->SetNULL(), 1);
  mpd_t* d = mpd_new(&Oxel_MPD_Context);
  // SetValue_mpd refuses without taking d, so the test can pass it on; the next call frees it, and
  // it must not be used after that.
  EXPECT_EQ(v->SetValue_mpd(d), 1);
  EXPECT_EQ(v->SetValue_mpd_Nocopy(d), 1);  // taken and freed
  EXPECT_EQ(v->SetValue_Nocopy(new char[8], 0, 8), 1);
  v->Convert_Aggregate(AGGREGATE_ARRAY);
  v->SetElement(AggregateIndex(1), &other);
  EXPECT_EQ(Text(v->value()), "keep");
  EXPECT_EQ(v->aggregatetype(), AGGREGATE_SCALAR);

  // A missing element with create is the NULL variable, which writes ignore.
  Variable* missing = v->Element(AggregateIndex("m", 1), 1);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->type(), 2);
  // Another missing name gives the same pointer, since the variable keeps a single NULLVariable.
  EXPECT_EQ(v->Element(AggregateIndex("n", 1), 1), missing);
  missing->SetValue("z", 1);
  EXPECT_TRUE(missing->IsNULL());
  EXPECT_EQ(v->Element(AggregateIndex("m", 1), 0), nullptr);

  // Structure changes and kind changes are refused even unlocked.
  v->Unlock();
  Variable* target = new Variable("t", 1);
  v->Make_Reference(target);
  EXPECT_EQ(v->type(), 0);
  // Still 1: the refused call has not taken a reference to target.
  EXPECT_EQ(target->refcount(), 1);
  int discarded = 0;
  v->Make_CallbackStruct(new CountingCallback(&discarded));
  EXPECT_EQ(discarded, 1);
  v->InsertElement(0, target);
  v->MergeElements(target, 1, 1, 1, true);
  EXPECT_EQ(v->aggregatetype(), AGGREGATE_SCALAR);
  target->DecRefCount();
  EXPECT_EQ(v->SetValue_Integer(5), 1);
  EXPECT_EQ(v->value_integer(), 5);
  v->DecRefCount();
}

TEST(ImmutableVariableTest, ElementsAreImmutableCopies) {
  ImmutableVariable* v = new ImmutableVariable(false);
  Variable* plain = new Variable("p", 1, "before", 6);
  v->SetElement(AggregateIndex("a", 1), plain);
  // Written after the store: the element keeps "before" because SetElement copied the plain
  // variable.
  plain->SetValue("after", 5);
  Variable* a = v->Element(AggregateIndex("a", 1), 0);
  ASSERT_NE(a, plain);
  EXPECT_EQ(Text(a->value()), "before");
  EXPECT_NE(dynamic_cast<ImmutableVariable*>(a), nullptr);
  // An immutable variable is shared, not copied.
  ImmutableVariable* shared = new ImmutableVariable("s", 1, 7, false);
  v->SetElement(AggregateIndex("b", 1), shared);
  EXPECT_EQ(v->Element(AggregateIndex("b", 1), 0), shared);
  Variable* created = v->Element(AggregateIndex("c", 1), 1);
  EXPECT_NE(dynamic_cast<ImmutableVariable*>(created), nullptr);

  // Locking reaches every depth; Unlock undoes it.
  created->Element(AggregateIndex("deep", 4), 1)->SetValue("d", 1);
  v->Lock();
  EXPECT_TRUE(shared->locked());
  // With create 0 the lookup still finds the existing element, whose own lock refuses the write.
  created->Element(AggregateIndex("deep", 4), 0)->SetValue("changed", 7);
  EXPECT_EQ(Text(created->Element(AggregateIndex("deep", 4), 0)->value()), "d");
  v->Unlock();
  EXPECT_FALSE(shared->locked());

  // Assigning an aggregate copies it deeply into unlocked immutable copies.
  Variable source;
  source.Element(AggregateIndex(1), 1)->Element(AggregateIndex("x", 1), 1)->SetValue("1", 1);
  source.Element(AggregateIndex(2), 1)->SetValue("2", 1);
  ImmutableVariable copy(&source);
  EXPECT_EQ(copy.aggregatetype(), AGGREGATE_ARRAY);
  Variable* inner = copy.Element(AggregateIndex(1), 0)->Element(AggregateIndex("x", 1), 0);
  EXPECT_NE(dynamic_cast<ImmutableVariable*>(inner), nullptr);
  EXPECT_NE(inner, source.Element(AggregateIndex(1), 0)->Element(AggregateIndex("x", 1), 0));
  // Element 1 reads as its only member x, "1", and is joined with "2" from element 2.
  EXPECT_EQ(Text(copy.value()), "1,2");

  // A locked clone; a locked array does not renumber.
  copy.DeleteElement(AggregateIndex(1), true);
  // Both elements remain although copy is still unlocked, because DeleteElement has no effect in
  // either state.
  EXPECT_EQ(copy.ElementsUsed(), 2);
  copy.Lock();
  Variable* clone = copy.Clone(nullptr);
  EXPECT_EQ(clone->SetValue_Integer(1), 1);
  EXPECT_EQ(Text(clone->value()), "1,2");
  clone->DecRefCount();

  // An element that holds its own parent does not trap Lock.
  v->SetElement(AggregateIndex("self", 4), v);
  v->Lock();
  EXPECT_TRUE(v->locked());
  v->Unlock();
  v->DeleteElement(AggregateIndex("self", 4), false);  // refused: the cycle stays
  Variable* self = v->Element(AggregateIndex("self", 4), 0);
  EXPECT_EQ(self, v);
  // v has two references, the test's and its own element's. SetNULL drops the elements and leaves
  // one for the last DecRefCount; it works only because v was unlocked above.
  v->SetNULL();  // breaks the cycle
  plain->DecRefCount();
  shared->DecRefCount();
  v->DecRefCount();
}

class Clock : public DynamicImmutableVariable {
 public:
  Clock() : DynamicImmutableVariable("clock", 5) {}
  bool IsCurrent() override { return current_; }
  // The value is written between Unlock and Lock, since the setter would refuse it otherwise.
  // ticks_ grows by one per update, so the value shows how many updates have run.
  void Update() override {
    Unlock();
    SetValue_Integer(++ticks_);
    Lock();
    current_ = true;
  }
  void Invalidate() override { current_ = false; }
  int ticks_ = 0;
  bool current_ = false;
};

TEST(ImmutableVariableTest, DynamicValueIsBroughtUpToDateBeforeReads) {
  Clock clock;
  // The first read finds current_ false and updates to 1; the next finds it true and leaves the
  // tick alone.
  EXPECT_EQ(clock.value_integer(), 1);
  EXPECT_EQ(Text(clock.value()), "1");
  // Refused, because Update locked the value again.
  clock.SetValue_Integer(50);
  EXPECT_EQ(clock.value_integer(), 1);
  clock.Invalidate();
  // IsNULL already refreshes, taking the tick from 1 to 2, so the read after it finds the value
  // current and does not tick again.
  EXPECT_FALSE(clock.IsNULL());
  EXPECT_EQ(clock.value_integer(), 2);
  Clock fresh;
  EXPECT_TRUE(fresh.IsTrue());  // the first tick, not the empty value before it
}

TEST(ImmutableVariableTest, NullVariable) {
  NULLVariable* null = new NULLVariable();
  EXPECT_EQ(null->type(), 2);
  EXPECT_EQ(Text(null->value()), "");
  EXPECT_EQ(null->value_integer(), 0);
  // Starts at 7 so that the 0 written by value_compare can be told from an untouched variable.
  int not_numeric = 7;
  EXPECT_TRUE(mpd_iszero(null->value_compare(&not_numeric)));
  EXPECT_EQ(not_numeric, 0);
  EXPECT_FALSE(null->IsTrue());
  EXPECT_TRUE(null->IsNULL());
  EXPECT_EQ(null->Element(AggregateIndex("a", 1), 1), null);
  EXPECT_EQ(null->Element(AggregateIndex(3), 0), nullptr);
  // The path overload never looks at the keys, so the list needs none.
  List<AggregateIndex> path(1);
  EXPECT_EQ(null->Element(&path, 1), null);
  EXPECT_EQ(null->Element(&path, 0), nullptr);
  null->Unlock();
  null->SetValue("x", 1);
  EXPECT_TRUE(null->IsNULL());
  EXPECT_EQ(null->CollapseElements(), 0);
  // Assigning it gives the empty text.
  Variable v("v", 1, 4);
  v.SetValue(*null);
  EXPECT_TRUE(v.IsNULL());
  EXPECT_EQ(v.primary_type(), VARIABLE_PRIMARY_NONE);
  Variable* clone = null->Clone(nullptr);
  EXPECT_EQ(clone->type(), 2);
  clone->DecRefCount();
  null->DecRefCount();
}

}  // namespace
