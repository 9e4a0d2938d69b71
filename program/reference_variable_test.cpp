#include "program/reference_variable.h"

#include <string>

#include <gtest/gtest.h>

#include "core/strings/string_test_support.h"
#include "program/aggregate_element_tree.h"
#include "program/dictionary.h"
#include "program/variable_hash.h"
#include "program/variable_list.h"

namespace {

TEST(ReferenceVariableTest, ChainsReachTheRealVariable) {
  Variable* real = new Variable("real", 4, "a", 1);
  Variable* inner = new ReferenceVariable("inner", 5, real);
  Variable* outer = new ReferenceVariable("outer", 5, inner);
  EXPECT_EQ(outer->type(), 1);
  EXPECT_EQ(outer->NextIdentity(), inner);
  EXPECT_EQ(outer->RealIdentity(), real);
  EXPECT_EQ(static_cast<ReferenceVariable*>(outer)->TypeReferredTo(), 1);
  EXPECT_EQ(Text(outer->name()), "outer");

  outer->SetValue_Integer(9);
  EXPECT_EQ(real->value_integer(), 9);
  outer->Element(AggregateIndex("m", 1), 1)->SetValue("x", 1);
  EXPECT_EQ(real->aggregatetype(), AGGREGATE_STRUCTURE);
  EXPECT_EQ(Text(outer->value()), "x");
  EXPECT_EQ(outer->ElementsUsed(), 1);

  // A clone is a plain copy of the real value under the reference's name.
  Variable* clone = outer->Clone(nullptr);
  EXPECT_EQ(clone->type(), 0);
  EXPECT_EQ(Text(clone->name()), "outer");
  EXPECT_EQ(Text(clone->value()), "x");
  real->Element(AggregateIndex("m", 1), 0)->SetValue("y", 1);
  EXPECT_EQ(Text(clone->value()), "x");
  clone->DecRefCount();

  // Counts: each count on a reference is held on its target too.
  // (outer's count on inner is passed on to real as well).
  EXPECT_EQ(real->refcount(), 3);
  outer->IncRefCount();
  EXPECT_EQ(inner->refcount(), 3);
  EXPECT_EQ(real->refcount(), 4);
  outer->DecRefCount();
  outer->DecRefCount();  // outer goes, and with it its counts on inner and real
  EXPECT_EQ(real->refcount(), 2);
  inner->DecRefCount();
  EXPECT_EQ(real->refcount(), 1);
  real->DecRefCount();
}

TEST(ReferenceVariableTest, TargetHeldOnlyByTheReferenceGoesWithIt) {
  Variable* target = new Variable("t", 1, 5);
  Variable* reference = new ReferenceVariable("r", 1, target);
  target->DecRefCount();  // only the reference holds it now
  EXPECT_EQ(reference->value_integer(), 5);
  reference->DecRefCount();  // the sanitizer would report a leak or a reuse
}

TEST(ReferenceVariableTest, RetargetingMovesEveryCount) {
  Variable* a = new Variable("a", 1, 1);
  Variable* b = new Variable("b", 1, 2);
  ReferenceVariable* r = new ReferenceVariable("r", 1, a);
  r->IncRefCount();  // two holders
  EXPECT_EQ(a->refcount(), 3);
  r->Make_Reference(b);
  EXPECT_EQ(a->refcount(), 1);
  EXPECT_EQ(b->refcount(), 3);
  EXPECT_EQ(r->value_integer(), 2);
  // Itself, its target or something of the same real identity: no change.
  Variable* to_b = new ReferenceVariable("s", 1, b);
  r->Make_Reference(r);
  r->Make_Reference(to_b);
  EXPECT_EQ(r->NextIdentity(), b);
  EXPECT_EQ(b->refcount(), 4);
  to_b->DecRefCount();
  r->DecRefCount();
  r->DecRefCount();
  EXPECT_EQ(b->refcount(), 1);
  a->DecRefCount();
  b->DecRefCount();
}

TEST(ReferenceVariableTest, PlainVariableBecomesAReferenceInPlace) {
  Dictionary pool;
  VariableHash first(&pool, 4, 8, 0), second(&pool, 4, 8, 0);
  Variable* v = new Variable("v", 1, "old", 3);
  v->Element(AggregateIndex(1), 1)->SetValue("e", 1);
  first.Insert(v);
  v->IncRefCount();
  second.Insert(v);
  Variable* target = new Variable("t", 1, "new", 3);

  v->Make_Reference(target);
  EXPECT_EQ(target->refcount(), 3);
  Variable* seen = nullptr;
  ASSERT_TRUE(second.Find(&seen, "v", 1, 0));
  EXPECT_EQ(seen, v);
  EXPECT_EQ(seen->type(), 1);
  EXPECT_EQ(Text(seen->name()), "v");
  EXPECT_EQ(seen->refcount(), 2);
  EXPECT_EQ(Text(seen->value()), "new");
  first.Index(0, 0)->SetValue("both", 4);
  EXPECT_EQ(Text(target->value()), "both");

  // A target that lives only in the variable's own elements survives the change.
  Variable* holder = new Variable("h", 1);
  Variable* element = holder->Element(AggregateIndex("e", 1), 1);
  element->SetValue("inner", 5);
  holder->Make_Reference(element);
  EXPECT_EQ(Text(holder->value()), "inner");
  EXPECT_EQ(element->refcount(), 1);
  holder->DecRefCount();

  // A target that is the variable itself, or leads back to it, changes nothing.
  Variable* back = new ReferenceVariable("b", 1, target);
  target->Make_Reference(back);
  EXPECT_EQ(target->type(), 0);
  back->DecRefCount();

  first.Dump();
  second.Dump();
  EXPECT_EQ(target->refcount(), 1);
  target->DecRefCount();
}

// A kind of the engine's own, larger than a plain variable.
class EngineVariable : public Variable {
 public:
  EngineVariable() : Variable("e", 1, 3) {}
  char extra[64] = {};
};

TEST(ReferenceVariableTest, OnlyPlainVariablesChangeKindInPlace) {
  Variable* target = new Variable("t", 1);
  EngineVariable* engine = new EngineVariable();
  engine->Make_Reference(target);
  EXPECT_EQ(engine->type(), 0);
  EXPECT_EQ(engine->value_integer(), 3);
  EXPECT_EQ(target->refcount(), 1);
  delete engine;  // still its own kind: the sanitizer checks the size
  target->DecRefCount();
}

TEST(ReferenceVariableTest, TablesShareAndListVariables) {
  Dictionary pool;
  VariableHash table(&pool, 4, 8, 0);
  table.Insert("a", 1);
  table.SetVariable("b", 1, "2", 1);
  Variable* target = new Variable("t", 1, "shared", 6);
  table.SetVariable_Reference(0, target);
  table.SetVariable_Reference(7, target);  // no such entry
  Variable* a = table.Index(0, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type(), 1);
  EXPECT_EQ(Text(a->name()), "a");
  EXPECT_EQ(Text(a->value()), "shared");
  EXPECT_EQ(target->refcount(), 2);
  table.SetVariable_Reference(0, a);  // already holds it
  EXPECT_EQ(table.Index(0, 0), a);

  VariableList* list = new VariableList();
  table.AllocatedVars(list);
  ASSERT_EQ(list->Entries(), 2);
  EXPECT_EQ(list->First(), a);
  EXPECT_EQ(Text(list->Next()->value()), "2");
  EXPECT_EQ(target->refcount(), 3);
  // A member added without a count is still released by the list.
  Variable* loose = new Variable("x", 1);
  list->Insert(loose, LIST_FIRST, 0);
  table.Dump();
  EXPECT_EQ(target->refcount(), 2);
  list->Destroy();
  EXPECT_EQ(target->refcount(), 1);
  target->DecRefCount();
}

}  // namespace
