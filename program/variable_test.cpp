/*
 * Checks how a Variable converts between its text, integer and decimal forms, and how null, truth,
 * assignment, copying, reference counts and hash table lookup behave. The conversion cases set one
 * form, read another and compare the result with a literal. Decimals enter through Decimal and are
 * compared as text through DecimalText, so a mismatch prints readably.
 */
#include "program/variable.h"

#include <string>

#include <gtest/gtest.h>

#include "core/strings/decimal_context.h"
#include "core/strings/string_test_support.h"

namespace {

// The caller owns the result: it must either be released with mpd_del or handed over through
// SetValue_mpd_Nocopy. The status is not looked at, so a mistyped literal shows up as NaN in the
// comparison.
mpd_t* Decimal(const char* text) {
  mpd_t* d = mpd_new(&Oxel_MPD_Context);
  uint32_t status = 0;
  mpd_qset_string(d, text, &Oxel_MPD_Context, &status);
  return d;
}

// The library allocates the string, so it is copied before mpd_free takes it back. The 0 asks for
// a lower-case exponent, which is why 1e3 is expected as "1e+3".
std::string DecimalText(mpd_t* d) {
  char* s = mpd_to_sci(d, 0);
  std::string out(s);
  mpd_free(s);
  return out;
}

TEST(VariableTest, TextConvertsToNumbers) {
  struct Case {
    const char* text;
    int integer;
    const char* compare;  // the comparison number's text
    int not_numeric;
  };
  // 4294967297 is 2^32 + 1, so its low 32 bits leave 1 as the integer while the comparison number
  // keeps the full value. Empty text counts as a numeric 0, whereas "12abc" also gives 0 but
  // raises the flag.
  const Case cases[] = {
      {"42", 42, "42", 0},
      {"-7", -7, "-7", 0},
      {"0x1F", 31, "31", 0},
      {"12abc", 0, "0", 1},  // stoi refuses it and so does the decimal
      {"1.9", 1, "1.9", 0},   // through the decimal, truncated
      {"-1.9", -1, "-1.9", 0},
      {"1e3", 1000, "1e+3", 0},
      {"+3", 3, "3", 0},
      {"4294967297", 1, "4294967297", 0},  // stoi wraps and reports nothing
      {"", 0, "0", 0},
  };
  for (Case const& c : cases) {
    Variable v("v", 1, c.text, -1);
    EXPECT_EQ(v.primary_type(), VARIABLE_PRIMARY_TEXT);
    EXPECT_EQ(v.value_integer(), c.integer) << c.text;
    // Starts at a value no case expects, so the check also proves that value_compare writes the
    // flag when the text is numeric.
    int not_numeric = -1;
    mpd_t* d = v.value_compare(&not_numeric);
    EXPECT_EQ(not_numeric, c.not_numeric) << c.text;
    EXPECT_EQ(DecimalText(d), c.compare) << c.text;
    EXPECT_EQ(Text(v.value()), c.text);  // the text stays what was set
  }
}

TEST(VariableTest, NumbersConvertToText) {
  Variable v("v", 1, 5);
  EXPECT_EQ(v.primary_type(), VARIABLE_PRIMARY_INTEGER);
  EXPECT_EQ(Text(v.value()), "5");
  EXPECT_EQ(v.value_integer(), 5);  // both forms valid now
  // The text "5" is cached by now; a setter that left it in place would make the next read return
  // the old value.
  v.SetValue_Integer(6);
  EXPECT_EQ(Text(v.value()), "6");

  mpd_t* d = Decimal("1.50");
  v.SetValue_mpd(d);
  // Released before the reads below, so they pass only if SetValue_mpd took a copy.
  mpd_del(d);
  EXPECT_EQ(v.primary_type(), VARIABLE_PRIMARY_DECIMAL);
  EXPECT_EQ(Text(v.value()), "1.5");
  EXPECT_EQ(v.value_integer(), 1);

  // 3000000000 lies above the largest int, 2147483647, so the integer read is clamped to that
  // limit while the text keeps every digit.
  Variable u("u", 1, 3000000000u);  // unsigned makes a decimal
  EXPECT_EQ(u.primary_type(), VARIABLE_PRIMARY_DECIMAL);
  EXPECT_EQ(Text(u.value()), "3000000000");
  EXPECT_EQ(u.value_integer(), 2147483647);

  Variable n("n", 1);
  // The variable takes over the number, so there is no mpd_del here. The negative limit is
  // -2147483647, one short of the smallest int.
  n.SetValue_mpd_Nocopy(Decimal("-3E9"));
  EXPECT_EQ(n.value_integer(), -2147483647);  // saturates by sign

  // The decimal is taken from the text before the integer.
  Variable t("t", 1, "2.5", -1);
  // Reading the integer first yields 2; a decimal built from that instead of from the text would
  // have lost the .5.
  t.value_integer();
  EXPECT_EQ(DecimalText(t.value_mpd()), "2.5");
}

TEST(VariableTest, EmptyVariable) {
  Variable v;
  EXPECT_TRUE(v.IsNULL());
  EXPECT_FALSE(v.IsTrue());
  EXPECT_EQ(v.value_integer(), 0);
  EXPECT_EQ(DecimalText(v.value_mpd()), "0");
  // Neither read made a form valid: it is still null.
  v.SetValue("", 0);
  EXPECT_TRUE(v.IsNULL());
  // Null means holding no value, not holding zero: the integer 0 and the text "0" both count as
  // values, while the empty text above does not.
  EXPECT_FALSE(Variable("i", 1, 0).IsNULL());
  EXPECT_FALSE(Variable("t", 1, "0", 1).IsNULL());
}

// A text is false when it is empty or consists of zeros with at most one dot, a lone dot included.
// A blank, a sign, a letter or a second dot makes it true, even where the number would be zero.
// The static and the member function must agree.
TEST(VariableTest, TruthOfTexts) {
  const struct {
    const char* text;
    bool truth;
  } cases[] = {
      {"", false},   {"0", false},   {"000", false}, {"0.", false},   {".", false},
      {".0", false}, {"0.00", false}, {"1", true},   {" 0", true},    {"0 ", true},
      {"0.0.0", true}, {"00.0.0", true}, {"-0", true}, {"+0", true}, {"0x0", true},
      {"abc", true},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(Variable::IsTrue(c.text, -1), c.truth) << '"' << c.text << '"';
    Variable v("v", 1, c.text, -1);
    EXPECT_EQ(v.IsTrue(), c.truth) << '"' << c.text << '"';
  }
}

// As a text "-0" is true, yet a decimal negative zero is false. Truth must therefore still come
// from the decimal once value() has cached its text, or merely reading a variable would change a
// condition.
TEST(VariableTest, TruthOfNumbersDoesNotChangeWhenRead) {
  EXPECT_FALSE(Variable("i", 1, 0).IsTrue());
  EXPECT_TRUE(Variable("i", 1, -3).IsTrue());
  for (const char* text : {"0.000", "-0", "0E+5"}) {
    Variable v("d", 1);
    v.SetValue_mpd_Nocopy(Decimal(text));
    EXPECT_FALSE(v.IsTrue()) << text;
    v.value();  // caches the text ("-0" for the negative zero)
    EXPECT_FALSE(v.IsTrue()) << text;
  }
}

TEST(VariableTest, SetNullEmptiesEverything) {
  Variable v("v", 1, "abc", 3);
  v.value_integer();
  v.SetNULL();
  EXPECT_TRUE(v.IsNULL());
  EXPECT_EQ(v.primary_type(), VARIABLE_PRIMARY_NONE);
  EXPECT_EQ(Text(v.value()), "");
}

// A stand-in for the engine's own variable kinds, which answer type() 3 to 5.
class EngineVariable : public Variable {
 public:
  // Both answers are fixed here, so each case can pair a kind with a preferred form independently
  // of the value set later.
  EngineVariable(int type, int preferred) : Variable("e", 1), type_(type), preferred_(preferred) {}
  int type() override { return type_; }
  int preferred_type() override { return preferred_; }
  int type_, preferred_;
};

// The source's type() picks the form that is handed over: 3 gives an integer, so "12.7" arrives as
// 12, and 4 gives text even though the source holds an integer. Type 5 hands over the form that is
// held. The target keeps its own name throughout.
TEST(VariableTest, AssignmentByKind) {
  Variable seven("seven", 5, 7);
  Variable target("target", 6, "old", 3);
  target.SetValue(seven);
  EXPECT_EQ(target.primary_type(), VARIABLE_PRIMARY_INTEGER);
  EXPECT_EQ(target.value_integer(), 7);
  EXPECT_EQ(Text(target.name()), "target");

  // An empty source is given an empty text first.
  Variable empty("empty", 5);
  target.SetValue(empty);
  EXPECT_TRUE(target.IsNULL());
  EXPECT_EQ(target.primary_type(), VARIABLE_PRIMARY_NONE);

  EngineVariable as_integer(3, 1);
  as_integer.SetValue("12.7", -1);
  target.SetValue(as_integer);
  EXPECT_EQ(target.primary_type(), VARIABLE_PRIMARY_INTEGER);
  EXPECT_EQ(target.value_integer(), 12);

  EngineVariable as_text(4, 1);
  as_text.SetValue_Integer(9);
  target.SetValue(as_text);
  EXPECT_EQ(target.primary_type(), VARIABLE_PRIMARY_TEXT);
  EXPECT_EQ(Text(target.value()), "9");

  EngineVariable own(5, 1);
  own.SetValue_Integer(4);
  target.SetValue(own);
  EXPECT_EQ(target.primary_type(), VARIABLE_PRIMARY_INTEGER);
  EXPECT_EQ(target.value_integer(), 4);

  // Nothing valid: the preferred form decides.
  EngineVariable prefers_decimal(5, 3);
  target.SetValue(prefers_decimal);
  EXPECT_EQ(target.primary_type(), VARIABLE_PRIMARY_DECIMAL);
  EXPECT_EQ(Text(target.value()), "0");
}

TEST(VariableTest, CopyAndReferenceCounting) {
  Variable* v = new Variable("n", 1, "x", 1);
  Variable copy(*v);
  EXPECT_EQ(Text(copy.name()), "n");
  EXPECT_EQ(Text(copy.value()), "x");
  Variable* clone = v->Clone(nullptr);
  EXPECT_EQ(clone->refcount(), 1);
  // A clone starts with a single reference of its own, so one call releases it without touching v.
  clone->DecRefCount();
  v->IncRefCount();
  EXPECT_EQ(v->refcount(), 2);
  v->DecRefCount();
  v->DecRefCount();  // deletes it; the sanitizer would see a leak otherwise
}

// The tables differ only in their second argument, which makes lookup ignore case when it is 1.
// Length counts as well: "ab " with its trailing blank does not find "ab".
TEST(VariableTest, TableHooksOrderByLengthThenBytes) {
  HashTable<Variable> nocase(1, 1, 12, 512);
  nocase.Insert(new Variable("Abc", 3));
  nocase.Insert(new Variable("ab", 2));
  EXPECT_NE(nocase.Find("ABC", 3), nullptr);
  EXPECT_EQ(nocase.Find("ab ", 3), nullptr);
  HashTable<Variable> exact(1, 0, 12, 512);
  exact.Insert(new Variable("Abc", 3));
  EXPECT_EQ(exact.Find("abc", 3), nullptr);
  EXPECT_NE(exact.Find("Abc", 3), nullptr);
}

}  // namespace
