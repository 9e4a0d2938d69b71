// Expression code as the assembly text it becomes: each case compiles one
// expression as the value of an attribute and places the value's code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler_output.h"
#include "compiler/file_compiler_parser.h"
#include "compiler/test_application.h"
#include "compiler/tokenizer.h"

namespace {

// The parser looks the attribute codes up in its attribute table, so these numbers must follow
// that table.
const int ZtEVAL = 6, EVAL_EXPR = 48;
const int ZtASSIGN = 5, ASSIGN_NAME = 8;

// A parser for one expression that can be placed inside an attribute. In_Attribute has to be
// called before Start, because the attribute code decides at the start of the expression where its
// code goes.
class Generator : public FileCompilerParser {
 public:
  Generator(Tokenizer* tokenizer, CompilerOutput* output, CompilerApplication* application)
      : FileCompilerParser(tokenizer, output, nullptr, application, -1, -1, PARSER_START_EXPRESSION, nullptr, nullptr,
                           nullptr) {}
  void In_Attribute(int tag, int code) {
    tag_id = tag;
    attribute_code = code;
  }
};

struct Compiled {
  // Directives and instructions as written, each item after a newline.
  std::string text;
  // The diagnostics joined in order of report, empty if there were none.
  std::string errors;
};

struct Options {
  // Above the 5.17 limit, so increments use the store instructions unless a test lowers it.
  double target = 5.51;
  // The piece size for long string literals; 0 leaves them whole.
  int obfuscation = 0;
  int tag = ZtEVAL;
  int code = EVAL_EXPR;
  // The index of the tag's element whose code is written after parsing. It has to suit the
  // attribute code, as for ASSIGN_NAME, which needs 1.
  int element = 0;  // -1: no value is placed
  // Switches to turn on, or null for none.
  const char* pedantic_errors = nullptr;
};

// Compiles {expression} into the attribute and writes the value's code.
Compiled Compile(std::string const& expression, Options options = Options()) {
  TestApplication application;
  application.target_version = options.target;
  application.obfuscation_bytes = options.obfuscation;
  if (options.pedantic_errors) application.CommandLine_Pedantic_Flags(options.pedantic_errors, 1);
  // The braces are part of the source, so an expression in a test is written without them.
  std::string source = "{" + expression + "}";
  StringOutput output;
  Compiled compiled;
  {
    // The inner block ends the generator's life before the output is read.
    Generator generator(new Tokenizer(source.data(), static_cast<int>(source.size()), 0), &output, &application);
    generator.In_Attribute(options.tag, options.code);
    generator.Start();
    // Directives reach the output while the expression is parsed, but its instructions are kept in
    // the attribute value until this call. That is why .local and .string lines stand ahead of the
    // first lineno in the expected texts.
    if (options.element >= 0) generator.Tag_Attributes()->Element(options.element)->Output(&generator, 0, 0, 0);
  }
  int length;
  const char* text = output.Contents(&length);
  // Text without contents comes back as null and is turned into an empty string.
  compiled.text.assign(text ? text : "", length);
  compiled.errors = application.errors;
  return compiled;
}

// Items of the assembly text, each after its newline.
std::string Items(std::vector<std::string> const& items) {
  std::string text;
  // The newline comes first, as in the compiler's own text, so an expected text has none at its
  // end.
  for (std::string const& item : items) text += "\n" + item;
  return text;
}

struct Case {
  // The source without its braces.
  const char* expression;
  // The lines expected, directives first.
  std::vector<std::string> items;
};

TEST(ExpressionCodeTest, OperatorsAndOperands) {
  // Locals are numbered in the order in which they first appear.
  const std::string a = ".local\tl_0\t\"a\"", b = ".local\tl_1\t\"b\"";
  // Precedence shows in the order of the instructions. In 8 / 4 mod 3 the mod is written before
  // the div although it comes later in the source, so it binds tighter; in 8 mod 4 / 3 it comes
  // first anyway. A row with three or more operators settles several such pairs at once.
  const Case cases[] = {
      {"l.a + 1", {a, "\tlineno\t1", "\tpushl\tl_0", "\tpushi\t1", "\tadd"}},
      {"l.a + 2 * l.b", {a, b, "\tlineno\t1", "\tpushl\tl_0", "\tpushi\t2", "\tpushl\tl_1", "\tmul", "\tadd"}},
      {"(l.a + 2) * l.b", {a, b, "\tlineno\t1", "\tpushl\tl_0", "\tpushi\t2", "\tadd", "\tpushl\tl_1", "\tmul"}},
      // Two-operand operators group from the left.
      {"1 - 2 - 3", {"\tlineno\t1", "\tpushi\t1", "\tpushi\t2", "\tsub", "\tpushi\t3", "\tsub"}},
      {"8 / 4 mod 3", {"\tlineno\t1", "\tpushi\t8", "\tpushi\t4", "\tpushi\t3", "\tmod", "\tdiv"}},
      {"8 mod 4 / 3", {"\tlineno\t1", "\tpushi\t8", "\tpushi\t4", "\tmod", "\tpushi\t3", "\tdiv"}},
      {"1 + 2 eq 3 and 4 lt 5",
       {"\tlineno\t1", "\tpushi\t1", "\tpushi\t2", "\tadd", "\tpushi\t3", "\teq", "\tpushi\t4", "\tpushi\t5", "\tlt",
        "\tand"}},
      {"not l.a or isnull l.b",
       {a, b, "\tlineno\t1", "\tpushl\tl_0", "\tnot", "\tpushl\tl_1", "\tisnull", "\tor"}},
      {"2 pow 3 round 1", {"\tlineno\t1", "\tpushi\t2", "\tpushi\t3", "\tpow", "\tpushi\t1", "\trounds"}},
      {"'x' in 'xyz' $ 'a'",
       {".string\ts_0\t\"x\"", ".string\ts_1\t\"xyz\"", ".string\ts_2\t\"a\"", "\tlineno\t1", "\tpushc\ts_0",
        "\tpushc\ts_1", "\tpushc\ts_2", "\tcat", "\tin"}},
      // A one-operand operator takes everything of its own precedence after it.
      {"bitoc 1 bitand 2 bitor 3 bitxor 4 bitsl 5 bitsr 6",
       {"\tlineno\t1", "\tpushi\t1", "\tpushi\t2", "\tbitand", "\tpushi\t3", "\tbitor", "\tpushi\t4",
        "\tbitxor", "\tpushi\t5", "\tbitsl", "\tpushi\t6", "\tbitsr", "\tbitoc"}},
      {"1 ne 2 ge 3 gt 4 le 5", {"\tlineno\t1", "\tpushi\t1", "\tpushi\t2", "\tne", "\tpushi\t3", "\tge",
                                 "\tpushi\t4", "\tgt", "\tpushi\t5", "\tle"}},
      {"'a' cin 'b' ein 'c' ecin 'd' crypt 'e'",
       {".string\ts_0\t\"a\"", ".string\ts_1\t\"b\"", ".string\ts_2\t\"c\"", ".string\ts_3\t\"d\"",
        ".string\ts_4\t\"e\"", "\tlineno\t1", "\tpushc\ts_0", "\tpushc\ts_1", "\tcin", "\tpushc\ts_2", "\tein",
        "\tpushc\ts_3", "\tpushc\ts_4", "\tcrypt", "\tecin"}},
      {"-2.5 * .5", {"\tlineno\t1", "\tpushf\t-2.5", "\tpushf\t0.5", "\tmul"}},
      {"g.x + s.y + z",
       {".global\tl_0\t\"x\"", ".system\tsys_0\t\"y\"", ".string\ts_0\t\"z\"", "\tlineno\t1", "\tpushg\tl_0",
        "\tpushs\tsys_0", "\tadd", "\tpushnc\ts_0", "\tadd"}},
      {"cust.d.f $ d.g",
       {".string\ts_0\t\"cust\"", ".string\ts_1\t\"f\"", ".string\ts_2\t\"d.g\"", "\tlineno\t1",
        "\tpushdc\ts_0, s_1", "\tpushnc\ts_2", "\tcat"}},
      // Escapes of literals: a doubled backslash is one backslash.
      {"'a\\\\b' $ 'c\\'d'",
       {".string\ts_0\t\"a\\5cb\"", ".string\ts_1\t\"c'd\"", "\tlineno\t1", "\tpushc\ts_0", "\tpushc\ts_1",
        "\tcat"}},
  };
  for (const Case& c : cases) {
    Compiled compiled = Compile(c.expression);
    // The whole text is compared, so a superfluous directive or line mark fails the row as well.
    EXPECT_EQ(compiled.text, Items(c.items)) << c.expression;
    EXPECT_EQ(compiled.errors, "") << c.expression;
  }
}

TEST(ExpressionCodeTest, ElementsMembersAndIncrements) {
  const std::string x = ".local\tl_0\t\"x\"";
  const std::string name = ".string\ts_0\t\"name\"";
  // Reading an element gives elem_ro with its version line, while an element that is incremented
  // or passed to a function gives elem. Each call is followed by sourcefile and lineno, even when
  // the next instruction is another call. F comes out as f, since call names are written in lower
  // case.
  const Case cases[] = {
      {"l.x[1]:name", {x, name, "\tlineno\t1", "\tpushl\tl_0", "\tpushi\t1", "\telem_ro", ".version\t1.3",
                       "\tpushc\ts_0", "\tmemb_ro", ".version\t1.3"}},
      {"l.x[1] - 1", {x, "\tlineno\t1", "\tpushl\tl_0", "\tpushi\t1", "\telem_ro", ".version\t1.3", "\tpushi\t1",
                      "\tsub"}},
      // Postfix increment of an element: the element is written, the old value left.
      {"l.x[1]++", {x, ".version\t1.9", "\tlineno\t1", "\tpushl\tl_0", "\tpushi\t1", "\telem", "\tdup", "\tpushi\t0",
                    "\tadd", "\tswap", "\tdup", "\tpushi\t1", "\tadd", "\tswap", "\tstore"}},
      {"--l.x", {x, ".version\t1.9", "\tlineno\t1", "\tpushl\tl_0", "\tdup", "\tpushi\t1", "\tsub", "\tdup",
                 "\tswapn\t0, 2", "\tstore"}},
      // Inside a call's arguments an element is writable.
      {"f(l.x[1], 2)",
       {x, ".string\ts_0\t\"\"", "\tlineno\t1", "\tpushl\tl_0", "\tpushi\t1", "\telem", "\tpushi\t2", "\tcall\tf",
        "\tsourcefile\ts_0", "\tlineno\t1"}},
      {"F(g(1), h())",
       {".string\ts_0\t\"\"", "\tlineno\t1", "\tpushi\t1", "\tcall\tg", "\tsourcefile\ts_0", "\tlineno\t1",
        "\tcall\th", "\tsourcefile\ts_0", "\tlineno\t1", "\tcall\tf", "\tsourcefile\ts_0", "\tlineno\t1"}},
      {"f(1,)", {".string\ts_0\t\"\"", "\tlineno\t1", "\tpushi\t1", "\tcall\tf", "\tsourcefile\ts_0", "\tlineno\t1"}},
      // The inline call: the file's value stays for the call, whose text the engine evaluates.
      {"[g.f].fn(l.x, 1)",
       {".global\tl_0\t\"f\"", ".string\ts_0\t\"fn(l.x, 1)\"", "\tlineno\t1", "\tpushg\tl_0", "\tpushc\ts_0",
        "\tdo_function"}},
  };
  for (const Case& c : cases) {
    Compiled compiled = Compile(c.expression);
    EXPECT_EQ(compiled.text, Items(c.items)) << c.expression;
    EXPECT_EQ(compiled.errors, "") << c.expression;
  }
}

TEST(ExpressionCodeTest, IncrementBeforeTheStoreInstructionsUsesAScratchReference) {
  Options old;
  // Just below the limit of 5.17, so the form without store is chosen.
  old.target = 5.16;
  Compiled compiled = Compile("l.i++", old);
  // A second local, the scratch, is made a reference to l.i, and the final popl stores the new
  // value through it. The sum with 0 stays on the stack as the old value.
  EXPECT_EQ(compiled.text,
            Items({".local\tl_0\t\"i\"", ".local\tl_1\t\"__scratch:incdec_0:d41d8cd98f00b204e9800998ecf8427e\"",
                   "\tlineno\t1", "\tpushl\tl_0", "\tdup", "\tpushl\tl_1", "\trefer", "\tpushi\t0", "\tadd", "\tdup",
                   "\tpushi\t1", "\tadd", "\tpopl\tl_1"}));
  EXPECT_EQ(compiled.errors, "");
}

TEST(ExpressionCodeTest, ComputedVariableNameWritesElements) {
  Options name;
  name.tag = ZtASSIGN;
  name.code = ASSIGN_NAME;
  // The code of a computed name is kept in element 1, not in the default 0.
  name.element = 1;
  Compiled compiled = Compile("l.x[1]", name);
  // The element is written to, so it is elem although no call surrounds it, and the code ends in
  // pushn, which turns the name into the variable.
  EXPECT_EQ(compiled.text,
            Items({".local\tl_0\t\"x\"", "\tlineno\t1", "\tpushl\tl_0", "\tpushi\t1", "\telem", "\tpushn"}));
}

TEST(ExpressionCodeTest, CodeKeepsTheLinesOfItsTokens) {
  Compiled compiled = Compile("l.a +\n\n 1 *\n 2");
  EXPECT_EQ(compiled.text, Items({".local\tl_0\t\"a\"", "\tlineno\t1", "\tpushl\tl_0", "\tlineno\t3", "\tpushi\t1",
                                  "\tlineno\t4", "\tpushi\t2", "\tmul", "\tadd"}));
}

TEST(ExpressionCodeTest, LiteralsSplitIntoPiecesWhenObfuscating) {
  Options split;
  // The ten characters of the literal make two full pieces and a rest of two.
  split.obfuscation = 4;
  Compiled compiled = Compile("'abcdefghij'", split);
  EXPECT_EQ(compiled.text,
            Items({".string\ts_0\t\"abcd\"", ".string\ts_1\t\"efgh\"", ".string\ts_2\t\"ij\"", "\tlineno\t1",
                   "\tpushc\ts_0", "\tpushc\ts_1", "\tcat", "\tpushc\ts_2", "\tcat"}));
  // A piece never ends between a backslash and what it escapes.
  compiled = Compile("'abc\\'defgh'", split);
  // The first piece covers five source bytes, since the escaped quote takes two, yet holds four
  // characters. The pieces after it shift by that one byte.
  EXPECT_EQ(compiled.text,
            Items({".string\ts_0\t\"abc'\"", ".string\ts_1\t\"defg\"", ".string\ts_2\t\"h\"", "\tlineno\t1",
                   "\tpushc\ts_0", "\tpushc\ts_1", "\tcat", "\tpushc\ts_2", "\tcat"}));
}

// Here just the messages are compared; the code that a faulty expression leaves behind is not
// checked.
struct ErrorCase {
  const char* expression;
  const char* errors;
};

TEST(ExpressionCodeTest, MalformedExpressions) {
  // Each row fixes how many messages one mistake causes as well as their text. An open parenthesis
  // gets one, because its value is counted in the level still open, while l.a[1) gets two, one for
  // the wrong closer and one for the bracket that stays open. After the obsolete operator substr,
  // two values remain with nothing to join them, which gives the second message.
  const ErrorCase cases[] = {
      {"", ":1: CE_183: Expression is empty\n:1: CE_178: Expression has too many operators\n"},
      {"l.a l.b", ":1: CE_178: Expression has too few operators\n"},
      {"l.a +", ":1: CE_178: Expression has too many operators\n"},
      {"f(,1)", ":1: CE_178: Expression has too many operators\n"},
      {"f(1, l.a +)", ":1: CE_178: Expression has too many operators\n"},
      {"f(not)", ":1: CE_178: Expression has too many operators\n"},
      // What an unclosed level holds is counted there: no empty expression.
      {"(l.a", ":1: CE_112: Too many open parentheses\n"},
      {"f(1", ":1: CE_112: Too many open parentheses\n"},
      {"(l.a +", ":1: CE_112: Too many open parentheses\n:1: CE_178: Expression has too many operators\n"},
      {"l.a)", ":1: CE_112: Too many close parentheses\n"},
      {"l.a]", ":1: CE_168: Found \"]\" with no matching \"[\" \n"},
      {"l.a[1", ":1: CE_112: Too many open square brackets\n"},
      {"l.a[1)", ":1: CE_179: Found \")\" when expecting \"]\"\n:1: CE_112: Too many open square brackets\n"},
      {"'a' + 1", ":1: CW_3: Operator type does not match constant type; inefficiency or unexpected rounding may "
                  "occur\n"},
      {"1, 2", ":1: CE_114: Comma outside of function call in expression\n"},
      {"1.2.3", ":1: CE_212: Invalid float value \"1.2.3\"\n"},
      // One diagnostic for a call whose argument count differs from an earlier call.
      {"f(1) + f(1, 2)", ":1: CE_191: Function \"f\" called here with 2 parameters but with 1 parameters at line 1\n"},
      {"l.a substr 2", ":1: CE_177: Operator \"substr\" is obsolete\n:1: CE_178: Expression has too few operators\n"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(Compile(c.expression).errors, c.errors) << c.expression;
}

TEST(ExpressionCodeTest, AttributesThatRefuseExpressions) {
  struct Refusal {
    int tag, code;
    const char* errors;
  };
  // All but the last row are turned away because the attribute takes no expression. The last one
  // fails because no array block is open around the tag.
  const Refusal cases[] = {
      {75, 10, ":1: CE_117: Expression not valid for that OXEL attribute\n"},  // ZtASYNCHRONOUS ISOLATION
      {16, 62, ":1: CE_117: Expression not valid for that OXEL attribute\n"},  // ZtFUNCTION PARAMETERS
      {16, 61, ":1: CE_116: Function name cannot be an expression\n"},
      {47, 55, ":1: CE_117: Expression not valid for that OXEL attribute\n"},  // ZtFILTER FILTER_TYPE
      {2, 77, ":1: CE_115: FILTER_TYPE and EXPRESSION_TYPE are compiler directives, and cannot be expressions\n"},
      {60, 71, ":1: CE_114: Expression not valid for ZtIFDEF or ZtIFNDEF NAME attribute\n"},
      {56, 126, ":1: CE_115: Expression not valid for COPY in ZtREFERENCE or ZtREFERENCEARRAY\n"},
      {59, 26, ":1: CE_223: ZtCAPTURE: The STANDARDOUTPUTLEVEL attribute does not support expressions\n"},
      {50, 43, ":1: CE_146: ZtDIMENSION found outside of <ZtASSIGNARRAY> or <ZtREFERENCEARRAY> block\n"},
  };
  for (const Refusal& c : cases) {
    Options options;
    options.tag = c.tag;
    options.code = c.code;
    // The expression itself is valid, so the single message can only come from the attribute.
    EXPECT_EQ(Compile("l.a", options).errors, c.errors) << c.code;
  }
}

TEST(ExpressionCodeTest, UnknownAttributeIsCheckedAndDiscarded) {
  Options unknown;
  // No attribute has this code, so the parser compiles into its scratch value.
  unknown.code = 1;
  // There is no element to write out, so the text holds only what parsing itself produced.
  unknown.element = -1;
  Compiled compiled = Compile("l.a +", unknown);
  EXPECT_EQ(compiled.errors, ":1: CE_178: Expression has too many operators\n");
  // The directive for l.a was already written when the variable was met; the push went to the
  // scratch value and is absent.
  EXPECT_EQ(compiled.text, Items({".local\tl_0\t\"a\""}));
}

TEST(ExpressionCodeTest, UnscopedVariablesUnderThePedanticSwitch) {
  // The same source passes without the switch, so the message below is due to the switch alone.
  EXPECT_EQ(Compile("x + l.y").errors, "");
  Options pedantic;
  pedantic.pedantic_errors = "scope";
  EXPECT_EQ(Compile("x + l.y", pedantic).errors, ":1: CE_189: Unscoped variable \"x\"\n");
}

TEST(ExpressionCodeTest, NoMixedTypeWarningForStringsOrComparisons) {
  // The first two rows keep to one type, l.a has no type of its own, and in 'a' eq 1 the
  // comparison separates the string from the number. 'a' + 1 in the table of malformed expressions
  // is the counterpart that does warn.
  for (const char* expression : {"'a' $ 'b'", "1 + 2", "l.a eq 'x'", "'a' eq 1"})
    EXPECT_EQ(Compile(expression).errors, "") << expression;
}

}  // namespace
