#include "program/callback_variable.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/strings/string_test_support.h"
#include "program/aggregate_element_tree.h"
#include "program/reference_variable.h"

namespace {

// Answers every member with its own name in capitals, and logs the calls.
class Upper : public CallbackVariableCallback {
 public:
  Upper(std::vector<std::string>* calls, int* discarded) : calls_(calls), discarded_(discarded) {}
  void Discard() override {
    ++*discarded_;
    CallbackVariableCallback::Discard();
  }
  void Member(CallbackStructVariable*, AggregateIndex const& key) override {
    std::string name = Text(key.name());
    calls_->push_back(name);
    for (char& c : name) c = static_cast<char>(toupper(c));
    // A fresh variable per member, so that kept members stay apart.
    return_value_->DecRefCount();
    return_value_ = new Variable("", 0, name.c_str(), static_cast<int>(name.size()));
  }

 private:
  std::vector<std::string>* calls_;
  int* discarded_;
};

TEST(CallbackVariableTest, MembersComeFromTheCallback) {
  std::vector<std::string> calls;
  int discarded = 0;
  Upper* callback = new Upper(&calls, &discarded);
  CallbackStructVariable v(callback);

  // Without create the member is only looked at.
  Variable* peek = v.Element(AggregateIndex("abc", 3), 0);
  EXPECT_EQ(Text(peek->value()), "ABC");
  EXPECT_EQ(v.ElementsUsed(), 0);
  // With create it is kept as a member and answered from there afterwards.
  Variable* kept = v.Element(AggregateIndex("xy", 2), 1);
  EXPECT_EQ(Text(kept->value()), "XY");
  EXPECT_EQ(v.aggregatetype(), AGGREGATE_STRUCTURE);
  EXPECT_EQ(v.Element(AggregateIndex("XY", 2), 0), kept);
  EXPECT_EQ(calls, (std::vector<std::string>{"abc", "xy"}));
  // Array indexes are the plain variable's.
  EXPECT_EQ(v.Element(AggregateIndex(1), 0), nullptr);

  // A new callback replaces the old one, which is discarded.
  Upper* second = new Upper(&calls, &discarded);
  v.Make_CallbackStruct(second);
  v.Make_CallbackStruct(second);
  EXPECT_EQ(discarded, 1);
  EXPECT_EQ(v.callback(), second);
  second->Discard();  // the variable does not delete its callback
}

TEST(CallbackVariableTest, PlainVariableBecomesACallbackStructureInPlace) {
  std::vector<std::string> calls;
  int discarded = 0;
  Variable* v = new Variable("v", 1);
  v->Element(AggregateIndex("a", 1), 1)->SetValue("1", 1);
  v->IncRefCount();
  Variable* reference = new ReferenceVariable("r", 1, v);
  Upper* callback = new Upper(&calls, &discarded);
  reference->Make_CallbackStruct(callback);  // reaches the target
  auto* callback_struct = dynamic_cast<CallbackStructVariable*>(v);
  ASSERT_NE(callback_struct, nullptr);
  EXPECT_EQ(Text(v->name()), "v");
  EXPECT_EQ(v->refcount(), 3);
  EXPECT_EQ(Text(v->Element(AggregateIndex("a", 1), 0)->value()), "1");
  EXPECT_EQ(Text(reference->Element(AggregateIndex("b", 1), 1)->value()), "B");
  EXPECT_EQ(Text(v->value()), "1,B");
  EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
  reference->DecRefCount();
  v->DecRefCount();
  v->DecRefCount();
  callback->Discard();
}

}  // namespace
