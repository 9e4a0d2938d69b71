// What the values of a tag emit when the tag's code is generated.

#include "compiler/attribute_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler_output.h"
#include "compiler/file_compiler_parser.h"
#include "compiler/test_application.h"
#include "compiler/tokenizer.h"

namespace {

// Both halves of a run, so that a test can check the emitted code and the diagnostics of the same
// compilation.
struct Compiled {
  std::string text;
  std::string errors;
};

// Compiles a whole source text as the last input file.
Compiled Compile(std::string const& source, double target = 5.51) {
  TestApplication application;
  application.target_version = target;
  StringOutput output;
  {
    FileCompilerParser generator(new Tokenizer(source.data(), static_cast<int>(source.size()), 0), &output, nullptr,
                                 &application, -1, -1, PARSER_START_SOURCE, nullptr, nullptr, nullptr);
    // The inner block ends the generator's life before the output is read: its destructor writes
    // what it still holds, and Contents called earlier could miss that part.
    generator.Start();
  }
  int length;
  const char* text = output.Contents(&length);
  return {std::string(text ? text : "", length), application.errors};
}

// The items of the text after the file's own sourcefile instruction.
std::string Items(std::vector<std::string> const& items) {
  // An item is put after a newline, so the result ends without one. s_0 is taken by the sourcefile
  // instruction, which is why the constants expected below start at s_1.
  std::string text = "\n.string\ts_0\t\"\"\n\tsourcefile\ts_0";
  for (std::string const& item : items) text += "\n" + item;
  return text;
}

// The value is computed first and stays on the stack while the target is built: variable, index
// with elem, member name with memb, then store. l.a is named twice but declared once, and the
// constant for b is declared in the middle of the code, just before its push.
TEST(AttributeValueTest, AssignmentToAnElementMember) {
  Compiled compiled = Compile("<ZtASSIGN NAME=\"l.a[1]:b\" VALUE=\"{l.a + 1}\">");
  EXPECT_EQ(compiled.text, Items({".local\tl_0\t\"a\"", "\tlineno\t1", "\tpushl\tl_0", "\tpushi\t1", "\tadd",
                                  "\tpushl\tl_0", "\tpushi\t1", "\telem", ".string\ts_1\t\"b\"", "\tpushc\ts_1", "\tmemb",
                                  "\tstore"}));
  EXPECT_EQ(compiled.errors, "");
}

TEST(AttributeValueTest, SimpleAssignmentPops) {
  // Outside functions a local is looked up in the global table.
  Compiled compiled = Compile("<ZtASSIGN NAME=\"g.a\" VALUE=\"{l.a + 1}\">");
  // Both names share the one declaration l_0, and the scope shows only in pushl and popg. A target
  // without qualifiers needs no store: a single popg takes the value.
  EXPECT_EQ(compiled.text, Items({".global\tl_0\t\"a\"", "\tlineno\t1", "\tpushl\tl_0", "\tpushi\t1", "\tadd",
                                  "\tpopg\tl_0"}));
}

// Covers a word, a word with a digit, zero, and a bad index followed by a good one. The last still
// gives one diagnostic, not one for each index.
TEST(AttributeValueTest, IndexQualifierMustBeAPositiveNumber) {
  for (const char* name : {"l.a[x]", "l.a[x1]", "l.a[0]", "l.a[x][2]"}) {
    Compiled compiled = Compile(std::string("<ZtASSIGN NAME=\"") + name + "\" VALUE=\"1\">");
    EXPECT_EQ(compiled.errors, ":1: CE_118: Array index is not a positive integer\n") << name;
    // A rejected name leaves no index push behind, not even for the valid 2 in l.a[x][2].
    EXPECT_EQ(compiled.text.find("pushi"), std::string::npos) << name;
  }
  // Blanks inside the brackets are accepted, and the indexes apply from left to right: push 12,
  // elem, push 3, elem, then store.
  Compiled compiled = Compile("<ZtASSIGN NAME=\"l.a[ 12 ][3]\" VALUE=\"1\">");
  EXPECT_EQ(compiled.errors, "");
  EXPECT_NE(compiled.text.find("\tpushi\t12\n\telem\n\tpushi\t3\n\telem\n\tstore"), std::string::npos);
}

// A repeated variable name gives fault 170, a repeated value 171. The second VALUE is an
// expression while the first is plain text, so a change of kind does not hide the repeat.
TEST(AttributeValueTest, SecondNameOrValue) {
  EXPECT_EQ(Compile("<ZtASSIGN NAME=\"l.a\" NAME=\"l.b\" VALUE=\"1\">").errors,
            ":1: CE_170: Too many NAME attributes\n");
  EXPECT_EQ(Compile("<ZtASSIGN NAME=\"l.a\" VALUE=\"1\" VALUE=\"{2}\">").errors,
            ":1: CE_171: Attribute is used more than once\n");
}

TEST(AttributeValueTest, References) {
  EXPECT_EQ(Compile("<ZtREFERENCE NAME=\"s.x\" VARIABLE=\"l.y\">").errors,
            ":1: CE_192: System and database variables cannot be made into references\n");
  // COPY lifts the ban on a system target, because the value is then moved with an ordinary push
  // and pop.
  Compiled copy = Compile("<ZtREFERENCE NAME=\"s.x\" VARIABLE=\"l.y\" COPY>");
  EXPECT_EQ(copy.errors, "");
  EXPECT_EQ(copy.text,
            Items({".system\tsys_0\t\"x\"", ".local\tl_0\t\"y\"", "\tlineno\t1", "\tpushl\tl_0", "\tpops\tsys_0"}));
  // Without COPY the pop becomes poprl, and the code is marked as needing version 1.5. The target
  // is declared first (l_0), yet the source l_1 is pushed first.
  Compiled reference = Compile("<ZtREFERENCE NAME=\"l.x\" VARIABLE=\"l.y\">");
  EXPECT_EQ(reference.text, Items({".local\tl_0\t\"x\"", ".local\tl_1\t\"y\"", "\tlineno\t1", "\tpushl\tl_1",
                                   "\tpoprl\tl_0", ".version\t1.5"}));
}

TEST(AttributeValueTest, MailWithAndWithoutTheLaterAttributes) {
  std::string head = "<ZtSMTP TO=\"t\" FROM=\"f\" MAILHOST=\"m\">";
  Compiled plain = Compile(head + "x</ZtSMTP>");
  EXPECT_NE(plain.text.find("\tsmtp\tL_end_1"), std::string::npos) << plain.text;
  EXPECT_EQ(plain.text.find("smtpn"), std::string::npos);
  // FLAGS switches to the longer smtpn with its count of 7. The source text has no 25, so that
  // constant comes from the generator itself.
  Compiled flags = Compile("<ZtSMTP TO=\"t\" FROM=\"f\" MAILHOST=\"m\" FLAGS=\"1\">x</ZtSMTP>");
  EXPECT_NE(flags.text.find(".string\ts_5\t\"25\"\n.version\t1.10\n\tlineno\t1\n\tpushc\ts_1"), std::string::npos) << flags.text;
  EXPECT_NE(flags.text.find("\tsmtpn\tL_end_1, 7"), std::string::npos) << flags.text;
  // 5.17 lies just below the 5.18 the code compares with, so both forms are emitted: an older
  // engine falls through to smtp and jumps on to L_start_1, a newer one jumps to the second label.
  Compiled old = Compile("<ZtSMTP TO=\"t\" FROM=\"f\" MAILHOST=\"m\" PORT=\"26\">x</ZtSMTP>", 5.17);
  EXPECT_NE(old.text.find("\tpushf\t5.18\n\tlt\n\tjmp_eq\tL_versiontest_a_new_1\n\tsmtp\tL_end_1\n\tjmp\tL_start_1\n"
                          "L_versiontest_a_new_1:"),
            std::string::npos)
      << old.text;
}

// For target 5.06 the loop relies on calls to array functions and reads oxelversion at run time.
// For the default target neither oxel_element_exists nor that variable may appear.
TEST(AttributeValueTest, ForeachWithoutCountUsesTheArrayFunctions) {
  Compiled compiled = Compile("<ZtFOREACH ITERATOR=\"l.i\" ARRAY=\"l.a\">x</ZtFOREACH>", 5.06);
  for (const char* call : {"oxel_array_max", "oxel_array_min", "oxel_array_next", "oxel_element_exists"})
    EXPECT_NE(compiled.text.find(std::string("\tcall\t") + call), std::string::npos) << call;
  EXPECT_NE(compiled.text.find(".system\tsys_0\t\"oxelversion\""), std::string::npos);
  Compiled current = Compile("<ZtFOREACH ITERATOR=\"l.i\" ARRAY=\"l.a\">x</ZtFOREACH>");
  EXPECT_EQ(current.text.find("oxel_element_exists"), std::string::npos);
  EXPECT_EQ(current.text.find("oxelversion"), std::string::npos);
}

TEST(AttributeValueArrayTest, CompletenessAndGrowth) {
  TestApplication application;
  StringOutput output;
  FileCompilerParser generator(new Tokenizer("", 0, 0), &output, nullptr, &application, -1, -1, PARSER_START_SOURCE,
                               nullptr, nullptr, nullptr);
  AttributeValueArray values(&generator, 2, 10);
  // Three elements are emptied although the capacity is 2, so a count past the end must be
  // accepted.
  values.Reset(3);
  EXPECT_EQ(values.Check_Complete(3), 1);
  values.Element(0)->Set_Literal(1, ATTREXPR_VALUE);
  values.Element(1)->Set_Simple_Text("x", 1, ATTREXPR_VALUE);
  EXPECT_EQ(values.Check_Complete(2), 0);
  EXPECT_EQ(values.Check_Complete(3), 1);
  // Index 25 lies beyond one growth step (2 + 10 = 12), so a single call has to grow far enough.
  values.Element(25)->Set_Literal(7, ATTREXPR_VALUE);  // grows, keeping what was stored
  EXPECT_EQ(values.highest, 25);
  EXPECT_EQ(values.Element(0)->ident, 1);
  EXPECT_EQ(values.Element(1)->text->length, 1);
  EXPECT_EQ(values.Check_Complete(0), 0);
  // Elements past the end of the array count as not given, while a count of 0 is complete.
  EXPECT_EQ(values.Check_Complete(40), 1);
  values.Reset(2);
  EXPECT_EQ(values.highest, -1);
  EXPECT_FALSE(values.Element(0)->Given());
  // Reset(2) empties only elements 0 and 1. Element 25 keeps its value even though highest is back
  // at -1.
  EXPECT_TRUE(values.Element(25)->Given());

  // Filled one element at a time (a long array block), the array is copied only a few times.
  AttributeValueArray dimensions(&generator, 10, 10);
  int copies = 0;
  for (int i = 0; i < 100000; i++) {
    int before = dimensions.Capacity();
    dimensions.Element(i)->Set_Literal(i, ATTREXPR_VALUE);
    if (dimensions.Capacity() != before) copies++;
  }
  // Growing by a fixed 10 would take nearly 10000 copies. The limit of 40 demands growth in
  // proportion to the size: doubling from 10 passes 100000 after 14 steps.
  EXPECT_LT(copies, 40);
  EXPECT_EQ(dimensions.Element(99999)->ident, 99999);
  EXPECT_EQ(dimensions.Element(5)->ident, 5);
}

}  // namespace
