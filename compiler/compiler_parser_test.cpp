/*
 * Compiles small page sources in memory and compares the generated assembly text, the error report
 * and the status with exact expected values. Each test passes a source to Compile, or a table of
 * sources to Check_Cases, and reads the code, errors and status of the result. Each Compile result
 * starts its own numbering of constants, locals and labels, so expected texts begin at s_1, l_0
 * and L_start_1 unless something earlier in that same source took a number. The expected texts
 * also fix the order of output and of reports, so a change that only reorders them fails here.
 */
#include "compiler/compiler_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/compile_test_support.h"

namespace {

using namespace compile_test;

// The whole text becomes one constant that is pushed and written with out_comp. The line number
// appears after that output because it stays pending until the end of the program asks for it.
TEST(CompilerParser, PageTextOnlyIsConstantsAndOutputs) {
  // Text emits no line of its own; the end of the program does.
  Compiled r = Compile("x y");
  EXPECT_EQ("\n.string s_1 \"x y\"\n pushc s_1\n out_comp\n lineno 1" + kEnd, r.code);
  EXPECT_EQ("", r.errors);
  EXPECT_EQ(0, r.status);
}

// With a split size of 4, the ten letters are cut into 4 + 4 + 2. Each piece gets its own constant
// and its own push and output, so a short last piece is kept as it is and not padded.
TEST(CompilerParser, PageTextIsCutIntoPiecesOfTheSplitSize) {
  Compiled r = Compile("abcdefghij", 5.51, {}, 4);
  EXPECT_EQ(
      "\n.string s_1 \"abcd\"\n pushc s_1\n out_comp\n.string s_2 \"efgh\"\n pushc s_2\n out_comp"
      "\n.string s_3 \"ij\"\n pushc s_3\n out_comp\n lineno 1" +
          kEnd,
      r.code);
}

// Three literals must give two constants: the third literal, 'A', finds s_1 again. The missing s_3
// is the proof, since a table that did not share would have numbered it so.
TEST(CompilerParser, StringConstantsAreSharedByExactText) {
  // The same text twice is one constant; a different case is another one.
  Compiled r = Compile("<ZtEVAL EXPR=\"{'A' $ 'a' $ 'A'}\">");
  EXPECT_NE(std::string::npos, r.code.find(".string s_1 \"A\""));
  EXPECT_NE(std::string::npos, r.code.find(".string s_2 \"a\""));
  EXPECT_EQ(std::string::npos, r.code.find("s_3"));
}

TEST(CompilerParser, EscapedAndRawTextsWithBackslashesStayApart) {
  // Page text keeps its two backslashes; the literal means one.
  Compiled r = Compile("a\\\\b<ZtEVAL EXPR=\"{'a\\\\b'}\">");
  // A backslash is written as \5c, its hexadecimal code. After the C++ escapes are removed, page
  // text and literal both read a, two backslashes, b. The text gives two \5c and the literal one,
  // so sharing by the source spelling instead of the resulting text would wrongly merge them.
  EXPECT_NE(std::string::npos, r.code.find(".string s_1 \"a\\5c\\5cb\""));
  EXPECT_NE(std::string::npos, r.code.find(".string s_2 \"a\\5cb\""));
}

// L_start_n is where a false condition lands and L_end_n is where a finished branch leaves. In the
// chain row, a false first test jumps to L_start_1, where the second test runs, and a false second
// test jumps to L_start_2. A ZtELSEIF takes a new label number, so the single closing tag has to
// write L_end_2 and then L_end_1. A comparison feeds jmp_eq directly, while a plain value is first
// compared with 0.
TEST(CompilerParser, IfChains) {
  // A row holds the source, the expected code and the expected errors. Rows about errors pass
  // nullptr as their code. The error texts start at the line number, without the "t.zt:" that the
  // direct Compile checks spell out.
  Check_Cases({
      {"<ZtIF EXPR=\"{l.a}\">x</ZtIF>",
       "\n.local l_0 \"a\"\n lineno 1\n pushl l_0\n pushi 0\n ne\n jmp_eq L_start_1"
       "\n.string s_1 \"x\"\n pushc s_1\n out_comp\nL_start_1:\nL_end_1:\n; end of compiled file\n",
       ""},
      // ZtIF c1, ZtELSEIF c2, ZtELSE: one closing tag ends the chain.
      {"<ZtIF EXPR=\"{l.a eq 1}\"><ZtELSEIF EXPR=\"{l.b or l.a}\"><ZtELSE></ZtIF>",
       "\n.local l_0 \"a\"\n lineno 1\n pushl l_0\n pushi 1\n eq\n jmp_eq L_start_1"
       "\n.local l_1 \"b\"\n jmp L_end_1\nL_start_1:\n pushl l_1\n pushl l_0\n or\n jmp_eq L_start_2"
       "\n jmp L_end_2\nL_start_2:\nL_end_2:\nL_end_1:\n; end of compiled file\n",
       ""},
      // A logical operator inside parentheses still compares with 0.
      {"<ZtIF EXPR=\"{(l.a eq 1)}\"></ZtIF>",
       "\n.local l_0 \"a\"\n lineno 1\n pushl l_0\n pushi 1\n eq\n pushi 0\n ne\n jmp_eq L_start_1"
       "\nL_start_1:\nL_end_1:\n; end of compiled file\n",
       ""},
      // A nested ZtIF is closed by its own closing tag.
      {"<ZtIF EXPR=\"1\"><ZtIF EXPR=\"2\"></ZtIF><ZtELSE></ZtIF>",
       "\n.string s_1 \"1\"\n lineno 1\n pushc s_1\n pushi 0\n ne\n jmp_eq L_start_1"
       "\n.string s_2 \"2\"\n pushc s_2\n pushi 0\n ne\n jmp_eq L_start_2\nL_start_2:\nL_end_2:"
       "\n jmp L_end_1\nL_start_1:\nL_end_1:\n; end of compiled file\n",
       ""},
      {"<ZtIF></ZtIF>", nullptr,
       "1: CE_155: ZtIF requires an EXPRESSION attribute\n1: CE_126: </ZtIF> found without matching ZtIF\n"},
      {"<ZtELSE>", nullptr, "1: CE_122: ZtELSE without ZtIF\n"},
      {"<ZtELSEIF EXPR=\"1\">", nullptr, "1: CE_122: ZtELSE without ZtIF\n"},
      {"<ZtIF EXPR=\"1\"><ZtELSE/>\n<ZtELSE></ZtIF>", nullptr, "2: CE_123: Too many ZtELSE clauses\n"},
      {"<ZtIF EXPR=\"1\"><ZtELSE>\n<ZtELSEIF EXPR=\"2\"></ZtIF>", nullptr, "2: CE_123: Too many ZtELSE clauses\n"},
      {"<ZtIF EXPR=\"1\"></ZtELSE></ZtIF>", nullptr,
       "1: CE_176: </ZtELSE> is not supported; use <ZtELSE> or <ZtELSE/>\n"},
  });
}

// L_start_1 stands before the condition, so that jumping back evaluates it again, and after
// lineno. The four jumps in the first row come from four tags in turn: the opening ZtWHILESTOP
// goes to L_end_1, ZtWHILECONTINUE to L_start_1, the closing ZtWHILESTOP to L_end_1 once more, and
// the closing ZtWHILE to L_start_1. The crossing row expects one report, with no second one for
// the ZtIF tag that follows.
TEST(CompilerParser, WhileLoops) {
  Check_Cases({
      {"<ZtWHILE EXPR=\"{l.a}\"><ZtWHILESTOP><ZtWHILECONTINUE/></ZtWHILESTOP></ZtWHILE>",
       "\n lineno 1\nL_start_1:\n.local l_0 \"a\"\n pushl l_0\n pushi 0\n ne\n jmp_eq L_end_1"
       "\n jmp L_end_1\n jmp L_start_1\n jmp L_end_1\n jmp L_start_1\nL_end_1:"
       "\n; end of compiled file\n",
       ""},
      // Blocks of different kinds must not cross either.
      {"<ZtWHILE EXPR=\"1\"><ZtIF EXPR=\"1\"></ZtWHILE></ZtIF>", nullptr,
       "1: CE_240: ZtWHILE blocks cannot cross the ZtIF block opened at t.zt:1\n"},
      {"<ZtWHILE></ZtWHILE>", nullptr, "1: CE_155: ZtWHILE requires an EXPRESSION attribute\n"},
      {"<ZtWHILESTOP>", nullptr, "1: CE_130: Found <ZtWHILESTOP> outside of a <ZtWHILE> block\n"},
      {"</ZtWHILECONTINUE>", nullptr, "1: CE_198: Found <ZtWHILECONTINUE> outside of a <ZtWHILE> block\n"},
      {"</ZtWHILE>", nullptr, "1: CE_143: Found closing ZtWHILE tag without matching start ZtWHILE\n"},
  });
}

// COUNT excludes FIRST, NEXT and LAST for ZtFOREACH, but for ZtFOR the choice is among COUNT, LAST
// and EXPR, and exactly one of them is needed. The message depends on which attribute is taken as
// the leading one: LAST with COUNT is reported as a LAST conflict, and EXPR with COUNT as an EXPR
// conflict.
TEST(CompilerParser, ForeachAndForFrames) {
  // The loop heads themselves belong to the attribute values; here the
  // frame around them: checks, jumps and the closing tag.
  Check_Cases({
      {"<ZtFOREACH ARRAY=\"l.a\"></ZtFOREACH>", nullptr, "1: CE_203: ZtFOREACH requires the ITERATOR attribute\n"},
      {"<ZtFOREACH ITERATOR=\"l.i\"></ZtFOREACH>", nullptr, "1: CE_204: ZtFOREACH requires the ARRAY attribute\n"},
      {"<ZtFOREACH ITERATOR=\"l.i\" ARRAY=\"l.a\" COUNT=\"3\" NEXT=\"2\"></ZtFOREACH>", nullptr,
       "1: CE_208: When the COUNT attribute is specified, FIRST, NEXT, and LAST may not be specified\n"},
      {"<ZtFOR INDEX=\"l.i\" LAST=\"3\" COUNT=\"3\"></ZtFOR>", nullptr,
       "1: CE_208: When the LAST attribute is specified, EXPR and COUNT may not be specified\n"},
      {"<ZtFOR INDEX=\"l.i\" EXPR=\"{1}\" COUNT=\"3\"></ZtFOR>", nullptr,
       "1: CE_208: When the EXPR attribute is specified, LAST and COUNT may not be specified\n"},
      {"<ZtFOR INDEX=\"l.i\"></ZtFOR>", nullptr, "1: CE_207: ZtFOR requires the COUNT, LAST, or EXPR attribute\n"},
      {"<ZtFOR INDEX=\"l.i\" COUNT=\"3\" FIRST=\"2\"></ZtFOR>", nullptr,
       "1: CE_208: When the COUNT attribute is specified, FIRST and NEXT may not be specified\n"},
      {"<ZtFOREACHSTOP>", nullptr, "1: CE_201: Found <ZtFOREACHSTOP> outside of a <ZtFOREACH> block\n"},
      {"<ZtFOREACHCONTINUE>", nullptr, "1: CE_202: Found <ZtFOREACHCONTINUE> outside of a <ZtFOREACH> block\n"},
      {"<ZtFORSTOP>", nullptr, "1: CE_205: Found <ZtFORSTOP> outside of a <ZtFOR> block\n"},
      {"<ZtFORCONTINUE>", nullptr, "1: CE_206: Found <ZtFORCONTINUE> outside of a <ZtFOR> block\n"},
      {"</ZtFOREACH>", nullptr, "1: CE_143: Found closing ZtFOREACH tag without matching start ZtFOREACH\n"},
      {"</ZtFOR>", nullptr, "1: CE_143: Found closing ZtFOR tag without matching start ZtFOR\n"},
  });

  // Unlike ZtWHILE, a counted loop continues at L_loop_1 and not at L_start_1.
  Compiled r = Compile("<ZtFOR INDEX=\"l.i\" LAST=\"3\"><ZtFORSTOP><ZtFORCONTINUE></ZtFOR>");
  size_t head = r.code.find("L_start_1:\n");
  ASSERT_NE(std::string::npos, head);
  // The tail is compared from the two tag jumps to the end of the code. ZtFORSTOP leaves through
  // L_end_1, ZtFORCONTINUE goes to L_loop_1, and the closing tag adds the second jump to L_loop_1
  // just before L_end_1. If the pair of jumps is absent, substr receives npos and throws
  // std::out_of_range.
  EXPECT_EQ(" jmp L_end_1\n jmp L_loop_1\n jmp L_loop_1\nL_end_1:" + kEnd,
            r.code.substr(r.code.find(" jmp L_end_1\n jmp L_loop_1")));
  EXPECT_EQ("", r.errors);
}

// The loop keeps its index and count in scratch locals. Their declarations must precede the first
// poprl, with the index declared before the count.
TEST(CompilerParser, LoopScratchLocalsComeBeforeTheHead) {
  Compiled r = Compile("<ZtFOR INDEX=\"l.i\" COUNT=\"3\"></ZtFOR>");
  size_t index = r.code.find("__scratch:for_index_1:");
  size_t count = r.code.find("__scratch:for_count_1:");
  // Presence is asserted before order because npos is the largest size_t: a missing count would
  // still satisfy index < count.
  ASSERT_NE(std::string::npos, index);
  ASSERT_NE(std::string::npos, count);
  EXPECT_LT(index, count);
  EXPECT_LT(count, r.code.find(" poprl"));
}

TEST(CompilerParser, ConditionalCompilation) {
  // The defined name is given as "x" and the page asks for "X", so names match without regard to
  // case. Y is not defined, which makes the inner ZtIFNDEF block true.
  Compiled r = Compile("<ZtIFDEF NAME=\"X\">a<ZtIFNDEF NAME=\"Y\">b</ZtIFNDEF>c</ZtIFDEF>d", 5.51, {"x"});
  EXPECT_NE(std::string::npos, r.code.find("\"a\""));
  EXPECT_NE(std::string::npos, r.code.find("\"b\""));
  // A true block inside a false one stays suppressed; closing the outer one resumes.
  r = Compile("<ZtIFDEF NAME=\"X\">a<ZtIFNDEF NAME=\"Y\">b</ZtIFNDEF>c</ZtIFDEF>d");
  // Here "d" is s_1: the suppressed a, b and c use up no constant numbers.
  EXPECT_EQ("\n.string s_1 \"d\"\n pushc s_1\n out_comp\n lineno 1" + kEnd, r.code);
  EXPECT_EQ("", r.errors);

  // Defining DEBUG_OXEL_COMPILER makes suspending and restarting visible as CW_14 messages. X
  // itself is still undefined, so the block is false. The two lines reported are those of the
  // opening and the closing tag.
  r = Compile("<ZtIFDEF NAME=\"X\">\n</ZtIFDEF>", 5.51, {"DEBUG_OXEL_COMPILER"});
  EXPECT_EQ(
      "t.zt:1: CW_14: Code generation suspending (entering false ZtIFDEF block)\n"
      "t.zt:2: CW_14: Code generation restarting\n",
      r.errors);

  // ZtIFDEF and ZtIFNDEF are not interchangeable when closing, though both use CE_113. A wrong
  // closing tag is expected to give that one message, without a further report of an unclosed
  // block.
  Check_Cases({
      {"</ZtIFDEF>", nullptr, "1: CE_113: </ZtIFDEF> found with no matching <ZtIFDEF>\n"},
      {"</ZtIFNDEF>", nullptr, "1: CE_113: </ZtIFNDEF> found with no matching <ZtIFNDEF>\n"},
      {"<ZtIFDEF NAME=\"X\"></ZtIFNDEF>", nullptr, "1: CE_113: </ZtIFNDEF> found when expecting </ZtIFDEF>\n"},
      {"<ZtIFNDEF NAME=\"X\"></ZtIFDEF>", nullptr, "1: CE_113: </ZtIFDEF> found when expecting </ZtIFNDEF>\n"},
  });
}

// Suppressed code is still parsed, so each thing it could define or record has to be held back
// separately. The cases cover a local, a function, the calls of a loop head and a filter variable.
// Labels are the exception, as they go on counting.
TEST(CompilerParser, SuspendedCodeDefinesNothing) {
  // The debug name is defined so that the discarded function is reported. The live call to f()
  // then has to fail, which shows that the definition was not kept.
  Compiled r = Compile("<ZtIFDEF NAME=\"X\"><ZtFUNCTION NAME=\"f\"></ZtFUNCTION>{l.v}</ZtIFDEF><ZtEVAL EXPR=\"{f()}\">",
                       5.51, {"DEBUG_OXEL_COMPILER"});
  EXPECT_EQ(std::string::npos, r.code.find("\"v\""));
  EXPECT_NE(std::string::npos, r.errors.find("t.zt:1: CW_14: Discarding function definition f\n"));
  EXPECT_NE(std::string::npos,
            r.errors.find("t.zt:1: CE_167: Function name 'f' not defined nor recognized as an external function.\n"));
  // The calls a loop head makes are not recorded either.
  r = Compile("<ZtIFDEF NAME=\"X\"><ZtFOREACH ITERATOR=\"l.i\" ARRAY=\"l.a\"></ZtFOREACH></ZtIFDEF>");
  EXPECT_EQ("", r.errors);
  // The labels keep counting inside suppressed code.
  r = Compile("<ZtIFDEF NAME=\"X\"><ZtIF EXPR=\"1\"></ZtIF></ZtIFDEF><ZtIF EXPR=\"1\"></ZtIF>");
  // The suppressed ZtIF takes number 1 without writing it, so the live one gets L_start_2.
  EXPECT_NE(std::string::npos, r.code.find("jmp_eq L_start_2"));
  EXPECT_EQ(std::string::npos, r.code.find("L_start_1"));
  // Nor the variable a filter names: it is declared where it is first used in live code.
  r = Compile("<ZtIFDEF NAME=\"X\"><ZtFILTER NAME=\"n\" FILTER=\"l.v\" FILTER_TYPE=\"variable\"></ZtIFDEF>"
              "<ZtEVAL EXPR=\"{l.v}\">");
  EXPECT_NE(std::string::npos, r.code.find(".local l_0 \"v\"\n lineno 1\n pushl l_0\n out")) << r.code;
}

TEST(CompilerParser, UnclosedBlocksAtTheEnd) {
  // Innermost first, ZtIF before ZtWHILE whatever the source order, each at its own line.
  Compiled r = Compile("<ZtWHILE EXPR=\"1\">\n<ZtIF EXPR=\"1\">\n<ZtIF EXPR=\"1\">\n<ZtIFNDEF NAME=\"A\">");
  EXPECT_EQ(
      "t.zt:3: CE_165: Found <ZtIF> without matching </ZtIF>\n"
      "t.zt:2: CE_165: Found <ZtIF> without matching </ZtIF>\n"
      "t.zt:4: CE_165: Found <ZtIFNDEF> without matching </ZtIFNDEF>\n"
      "t.zt:1: CE_165: Found <ZtWHILE> without matching </ZtWHILE>\n",
      r.errors);
  // With errors reported, the closing comment is left out of the code and the status becomes 1.
  EXPECT_EQ(std::string::npos, r.code.find("end of compiled file"));
  EXPECT_EQ(1, r.status);

  r = Compile("<ZtSMTP TO=\"a\" FROM=\"b\" MAILHOST=\"c\">\n<ZtASYNCHRONOUS>\n<ZtFUNCTION NAME=\"f\">\n<ZtLOCKFILE FILE=\"x\">"
              "<ZtCAPTURE VARIABLE=\"l.c\">");
  EXPECT_EQ(
      "t.zt:4: CE_165: Found <ZtLOCKFILE> without matching </ZtLOCKFILE>\n"
      "t.zt:4: CE_165: Found <ZtCAPTURE> without matching </ZtCAPTURE>\n"
      "t.zt:1: CE_165: <ZtSMTP> tag without matching </ZtSMTP>\n"
      "t.zt:2: CE_165: <ZtASYNCHRONOUS> tag without matching </ZtASYNCHRONOUS>\n"
      "t.zt:4: CE_166: Reached end of file without finding </ZtFUNCTION>\n",
      r.errors);
}

// Calls can only be judged once the whole source has been read, because a definition may follow
// its use. Names are matched without case, so f(1) finds F.
TEST(CompilerParser, CallsAreCheckedAtTheEnd) {
  // A call before the definition, in another case, compiles.
  Compiled r = Compile("<ZtEVAL EXPR=\"{f(1)}\"><ZtFUNCTION NAME=\"F\" PARAMETERS=\"a\"></ZtFUNCTION>");
  EXPECT_EQ("", r.errors);
  // Two calls of an undefined name: one declaration following the first call, one report.
  r = Compile("<ZtEVAL EXPR=\"{g(1, 2)}\">\n<ZtEVAL EXPR=\"{g(3, 4)}\">");
  EXPECT_EQ("t.zt:1: CE_167: Function name 'g' not defined nor recognized as an external function.\n", r.errors);
  // The unresolved declaration takes its shape from the first call: g(1, 2) has two arguments, so
  // two parameters are declared, with the made-up names param1 and param2.
  EXPECT_NE(std::string::npos,
            r.code.find("\n\n.function g unresolved stdoutinherit\n sourcefile s_0\n.parameter l_1 \"param1\""
                        "\n.parameter l_2 \"param2\"\n.endfunction"));
  r = Compile("<ZtFUNCTION NAME=\"f\" PARAMETERS=\"a,b\"></ZtFUNCTION>\n<ZtEVAL EXPR=\"{f(1)}\">");
  EXPECT_EQ("t.zt:2: CE_180: Function \"f\" takes 2 parameters, called with 1 parameters\n", r.errors);
  // After an earlier error the counts are not compared.
  r = Compile("<ZtIF>\n<ZtFUNCTION NAME=\"f\" PARAMETERS=\"a,b\"></ZtFUNCTION><ZtEVAL EXPR=\"{f(1)}\">");
  EXPECT_EQ("t.zt:1: CE_155: ZtIF requires an EXPRESSION attribute\n", r.errors);
}

TEST(CompilerParser, FunctionDefinitions) {
  Compiled r = Compile("<ZtFUNCTION NAME=\"Sum\" PARAMETERS=\" a , b VAR\"><ZtFUNCTIONRETURN\nVALUE=\"{l.a}\">"
                       "<ZtFUNCTIONRETURN/></ZtFUNCTION>");
  EXPECT_EQ(
      "\n\n.function sum stdoutinherit\n sourcefile s_0\n.parameter l_0 \"a\"\n.parameter l_1 \"b\" reference"
      "\n lineno 2\n pushl l_0\n ret\n retn\n.endfunction" +
          kEnd,
      r.code);
  EXPECT_EQ("", r.errors);

  // Duplicate function and parameter names are found without regard to case, but the message
  // quotes the name as written: F after f, and A after a.
  Check_Cases({
      {"<ZtFUNCTION></ZtFUNCTION>", nullptr, "1: CE_135: ZtFUNCTION requires the NAME attribute\n"},
      {"<ZtFUNCTION NAME=\"1f\"></ZtFUNCTION>", nullptr,
       "1: CE_181: Function name \"1f\" must start with an underscore or letter\n"},
      {"<ZtFUNCTION NAME=\"a-b\"></ZtFUNCTION>", nullptr,
       "1: CE_181: Function name \"a-b\" must contain only letters, numbers, or underscores\n"},
      {"<ZtFUNCTION NAME=\"f\"></ZtFUNCTION><ZtFUNCTION NAME=\"F\"></ZtFUNCTION>", nullptr,
       "1: CE_136: Function name \"F\" already defined\n"},
      {"<ZtFUNCTION NAME=\"f\"><ZtFUNCTION NAME=\"g\"></ZtFUNCTION>", nullptr,
       "1: CE_125: Nested ZtFUNCTION declarations not supported\n"},
      {"</ZtFUNCTION>", nullptr, "1: CE_124: </ZtFUNCTION> found without matching <ZtFUNCTION>\n"},
      {"<ZtFUNCTION NAME=\"f\" PARAMETERS=\"a b\"></ZtFUNCTION>", nullptr,
       "1: CE_213: Parameter name 'a b' cannot contain spaces\n"},
      {"<ZtFUNCTION NAME=\"f\" PARAMETERS=\"a,\"></ZtFUNCTION>", nullptr, "1: CE_215: Parameter cannot be blank\n"},
      {"<ZtFUNCTION NAME=\"f\" PARAMETERS=\"a-b\"></ZtFUNCTION>", nullptr,
       "1: CE_216: Parameter name \"a-b\" must contain only letters, numbers, or underscores\n"},
      {"<ZtFUNCTION NAME=\"f\" PARAMETERS=\"a,A\"></ZtFUNCTION>", nullptr,
       "1: CE_144: A is already used as a parameter name\n"},
      {"<ZtFUNCTION NAME=\"f\" ACCESS=\"both\"></ZtFUNCTION>", nullptr,
       "1: CE_228: ZtFUNCTION ACCESS must be \"public\" or \"private\", not \"both\".\n"},
      {"<ZtFUNCTIONRETURN>", nullptr, "1: CE_153: ZtFUNCTIONRETURN outside of a ZtFUNCTION block\n"},
      {"<ZtFUNCTION NAME=\"f\"></ZtFUNCTIONRETURN></ZtFUNCTION>", nullptr,
       "1: CE_176: </ZtFUNCTIONRETURN> is not supported; use <ZtFUNCTIONRETURN> or <ZtFUNCTIONRETURN/>\n"},
  });

  // A trailing comma counts an empty last parameter.
  r = Compile("<ZtFUNCTION NAME=\"f\" PARAMETERS=\"a,\"></ZtFUNCTION><ZtEVAL EXPR=\"{f(1, 2)}\">");
  EXPECT_EQ("t.zt:1: CE_215: Parameter cannot be blank\n", r.errors);
  // The ACCESS value is accepted with blanks around it and in any case. It also makes the output
  // ask for version 1.12. Engine version 5.35 is the lowest one shown to accept it, and 5.34 just
  // below is refused.
  r = Compile("<ZtFUNCTION NAME=\"f\" ACCESS=\" PRIVATE \"></ZtFUNCTION>", 5.35);
  EXPECT_NE(std::string::npos, r.code.find(".function f stdoutinherit private\n.version 1.12"));
  r = Compile("<ZtFUNCTION NAME=\"f\" ACCESS=\"private\"></ZtFUNCTION>", 5.34);
  EXPECT_EQ("t.zt:1: CE_229: Engine version 5.34 does not support the ACCESS attribute to ZtFUNCTION\n", r.errors);
  // A whole engine version is printed as "5", without decimals.
  r = Compile("<ZtFUNCTION NAME=\"f\" ACCESS=\"private\"></ZtFUNCTION>", 5);
  EXPECT_EQ("t.zt:1: CE_229: Engine version 5 does not support the ACCESS attribute to ZtFUNCTION\n", r.errors);
}

TEST(CompilerParser, FunctionReturnPedanticChecks) {
  char const* source =
      "<ZtFUNCTION NAME=\"f\"><ZtLOCKFILE FILE=\"x\"><ZtFUNCTIONRETURN></ZtLOCKFILE>"
      "<ZtCAPTURE VARIABLE=\"l.c\"><ZtFUNCTIONRETURN></ZtCAPTURE>"
      "<ZtASYNCHRONOUS><ZtFUNCTIONRETURN></ZtASYNCHRONOUS></ZtFUNCTION>";
  // With both of the last arguments at 14, a return inside ZtLOCKFILE or ZtCAPTURE gives a warning
  // and an error, warning first, while one inside ZtASYNCHRONOUS gives only its warning.
  Compiled r = Compile(source, 5.51, {}, 0, 14, 14);
  EXPECT_EQ(
      "t.zt:1: CW_7: ZtFUNCTIONRETURN found within a ZtLOCKFILE block\n"
      "t.zt:1: CE_190: ZtFUNCTIONRETURN found within a ZtLOCKFILE block\n"
      "t.zt:1: CW_12: ZtFUNCTIONRETURN found within a ZtCAPTURE block\n"
      "t.zt:1: CE_194: ZtFUNCTIONRETURN found within a ZtCAPTURE block\n"
      "t.zt:1: CW_19: ZtFUNCTIONRETURN found within a ZtASYNC block\n",
      r.errors);
  r = Compile(source, 5.51, {}, 0, 0, 14);
  // Once the fifth argument is 0, the ZtASYNCHRONOUS case changes from the warning CW_19 to the
  // error CE_227. With the default arguments the same source reports nothing.
  EXPECT_NE(std::string::npos, r.errors.find("CE_227: ZtFUNCTIONRETURN found within a ZtASYNC block"));
  EXPECT_EQ("", Compile(source).errors);
}

// Several missing attributes are reported together, as for ZtASSIGN, where VALUE comes before
// NAME. The short tags ZtEVAL and ZtASYNC are named in messages by their long forms. In an array
// block, a wrong closing tag leaves the block open, so the right one can still close it without a
// second report.
TEST(CompilerParser, StatementTags) {
  // In the ZtDO row with a VALUE, the expression is not compiled into instructions: its text,
  // without the braces, is pushed as the constant "f" for do_function, and popl stores the result.
  // Its syntax is still checked, as the {1 +} row shows. Without a NAME there is nowhere to store
  // the result, which is only a warning. The async instruction carries L_end_1, the label placed
  // right after async_end.
  Check_Cases({
      {"<ZtDO FILE=\"a\">", "\n.string s_1 \"a\"\n lineno 1\n pushc s_1\n do_file" "\n; end of compiled file\n", ""},
      {"<ZtDO FILE=\"a\" VALUE=\"{f}\" NAME=\"l.r\">",
       "\n.string s_1 \"a\"\n.local l_0 \"r\"\n lineno 1\n pushc s_1\n.string s_2 \"f\"\n pushc s_2"
       "\n do_function\n popl l_0\n; end of compiled file\n",
       ""},
      {"<ZtDO FILE=\"a\" VALUE=\"{f}\">", nullptr,
       "1: CW_2: ZtDO has a VALUE attribute with no NAME attribute; discarding result\n"},
      {"<ZtDO NAME=\"l.a\">", nullptr, "1: CE_133: ZtDO requires FILE attribute\n"},
      {"<ZtDO FILE=\"a\" VALUE=\"{1 +}\" NAME=\"l.r\">", nullptr,
       "1: CE_145: Error in ZtDO value expression: Expression has too many operators\n"},
      {"<ZtASSIGN>", nullptr,
       "1: CE_187: ZtASSIGN requires the VALUE attribute\n1: CE_187: ZtASSIGN requires the NAME attribute\n"},
      {"<ZtEVAL>", nullptr, "1: CE_151: ZtEVALUATE requires the EXPRESSION attribute\n"},
      {"<ZtHIDE>", nullptr, "1: CE_154: ZtHIDE requires the FIELDS attribute\n"},
      {"<ZtHIDE FIELDS=\"a\">", "\n.string s_1 \"a\"\n lineno 1\n pushc s_1\n hide" "\n; end of compiled file\n",
       ""},
      {"<ZtEXIT>", "\n lineno 1\n exit\n; end of compiled file\n", ""},
      {"<ZtREFERENCE>", nullptr,
       "1: CE_187: ZtREFERENCE requires the VARIABLE attribute\n1: CE_187: ZtREFERENCE requires the NAME "
       "attribute\n"},
      {"<ZtLOCKFILE>", nullptr, "1: CE_156: ZtLOCKFILE requires the FILE attribute\n"},
      {"</ZtLOCKFILE>", nullptr, "1: CE_128: Found end ZtLOCKFILE without matching start ZtLOCKFILE\n"},
      {"<ZtLOCKFILE FILE=\"f\"></ZtLOCKFILE>",
       "\n.string s_1 \"f\"\n lineno 1\n pushc s_1\n lockfile\n lockfile_end\n; end of compiled file\n", ""},
      {"<ZtCAPTURE>", nullptr, "1: CE_193: ZtCAPTURE requires the VARIABLE attribute\n"},
      {"</ZtCAPTURE>", nullptr, "1: CE_195: </ZtCAPTURE> found without matching <ZtCAPTURE>\n"},
      {"<ZtASYNCHRONOUS></ZtASYNCHRONOUS>",
       "\n.version 1.11\n lineno 1\n async L_end_1\n async_end\nL_end_1:\n; end of compiled file\n", ""},
      {"<ZtASYNC><ZtASYNC></ZtASYNC></ZtASYNC>", nullptr, "1: CE_162: ZtASYNCHRONOUS blocks cannot be nested\n"},
      {"</ZtASYNC>", nullptr, "1: CE_219: Found </ZtASYNCHRONOUS> without <ZtASYNCHRONOUS> tag\n"},
      {"<ZtASSIGNARRAY NAME=\"l.a\"><ZtASSIGNARRAY></ZtASSIGNARRAY>", nullptr,
       "1: CE_120: Nested ZtASSIGNARRAY blocks are not allowed\n"},
      {"<ZtASSIGNARRAY NAME=\"l.a\"><ZtEXIT></ZtASSIGNARRAY>", nullptr,
       "1: CE_211: This tag is not allowed in ZtASSIGNARRAY and ZtREFERENCEARRAY blocks\n"},
      {"</ZtREFERENCEARRAY>", nullptr,
       "1: CE_119: Found </ZtREFERENCEARRAY> without matching <ZtREFERENCEARRAY>\n"},
      {"<ZtASSIGNARRAY NAME=\"l.a\"></ZtREFERENCEARRAY></ZtASSIGNARRAY>", nullptr,
       "1: CE_220: Found </ZtREFERENCEARRAY> while expecting </ZtASSIGNARRAY>\n"},
      {"<ZtREFERENCEARRAY></ZtREFERENCEARRAY>", nullptr,
       "1: CE_209: ZtREFERENCEARRAY requires the VARIABLE attribute\n1: CE_210: ZtREFERENCEARRAY requires the "
       "NAME attribute\n"},
      {"<OXEL ERRORMESSAGE=\"m\" DISABLE-LOGGING>",
       "\n.string s_1 \"m\"\n lineno 1\n pushc s_1\n errmsg\n.disable_logging\n; end of compiled file\n", ""},
      {"</ZtCOMMENT>", nullptr, "1: CE_121: </ZtCOMMENT> found without matching <ZtCOMMENT>\n"},
      {"</ZtASSEMBLY>", nullptr, "1: CE_238: </ZtASSEMBLY> found without matching <ZtASSEMBLY>\n"},
      {"<ZtASSIGN NAME=\"l.a\" VALUE=\"1\" INDEX=\"0\">", nullptr,
       "1: CE_118: Literal array index is not a positive integer\n"},
      {"</ZtASSIGNARRAY>", nullptr, "1: CE_119: Found </ZtASSIGNARRAY> without matching <ZtASSIGNARRAY>\n"},
      {"<ZtREFERENCEARRAY VARIABLE=\"l.a\" NAME=\"l.b\"><ZtREFERENCEARRAY VARIABLE=\"l.a\" NAME=\"l.b\">"
       "</ZtREFERENCEARRAY>",
       nullptr, "1: CE_120: Nested ZtREFERENCEARRAY blocks are not allowed\n"},
      {"<ZtREFERENCEARRAY VARIABLE=\"l.a\" NAME=\"l.b\"></ZtASSIGNARRAY></ZtREFERENCEARRAY>", nullptr,
       "1: CE_220: Found </ZtASSIGNARRAY> while expecting </ZtREFERENCEARRAY>\n"},
      {"<ZtASSIGN NAME=\"l.a\" VALUE=\"1\"></ZtASSIGN>", nullptr, ""},
  });
}

// An output level set for a capture must end with it, or the text "b" after the closing tag would
// be written at that level. So stdoutput 0 has to follow capture_end directly. Without the
// attribute no level is set, and no stdoutput may appear at all.
TEST(CompilerParser, CaptureRestoresTheOutputLevel) {
  Compiled r = Compile("<ZtCAPTURE VARIABLE=\"l.c\" STANDARDOUTPUTLEVEL=\"compresswhitespace\">a</ZtCAPTURE>b");
  size_t end = r.code.find(" capture_end\n stdoutput 0");
  EXPECT_NE(std::string::npos, end) << r.code;
  EXPECT_NE(std::string::npos, r.code.find(".version 1.6"));
  r = Compile("<ZtCAPTURE VARIABLE=\"l.c\">a</ZtCAPTURE>");
  EXPECT_EQ(std::string::npos, r.code.find("stdoutput"));
}

// A ZtDO value is handed on as text, so its calls do not show up as compiled instructions. They
// still have to be recorded for the check at the end of the source.
TEST(CompilerParser, DynamicExpressionsRecordTheirCalls) {
  // Named only in a dynamic expression: reported once, at the tag.
  Compiled r = Compile("\n<ZtDO FILE=\"a\" VALUE=\"{h(1) + h(2)}\" NAME=\"l.r\">");
  EXPECT_EQ("t.zt:2: CE_167: Function name 'h' not defined nor recognized as an external function.\n", r.errors);
  // A defined function called both ways is fine, whatever the counts.
  r = Compile("<ZtFUNCTION NAME=\"h\" PARAMETERS=\"a\"></ZtFUNCTION><ZtDO FILE=\"a\" VALUE=\"{h(1)}\" NAME=\"l.r\">"
              "<ZtEVAL EXPR=\"{h(3)}\">");
  EXPECT_EQ("", r.errors);
  // An increment in the text asks the real output for its file version.
  r = Compile("<ZtDO FILE=\"a\" VALUE=\"{l.a++}\" NAME=\"l.r\">", 5.1);
  // Engine version 5.1 gets a warning, yet the output still declares the file version 1.9 that the
  // increment needs.
  EXPECT_EQ("t.zt:1: CW_13: Tag implements features that are not supported by Oxel Drumbel version v5.1\n", r.errors);
  EXPECT_NE(std::string::npos, r.code.find("\n.version 1.9\n"));
  // A syntax error gives one report with the scanner's last message, and its line when not the first.
  r = Compile("<ZtDO FILE=\"a\" VALUE=\"{1 +\n (}\" NAME=\"l.r\">");
  // Each report ends with a newline, so counting newlines counts reports.
  EXPECT_EQ(1, static_cast<int>(std::count(r.errors.begin(), r.errors.end(), '\n'))) << r.errors;
  EXPECT_NE(std::string::npos, r.errors.find("CE_145: Error in ZtDO value expression at line 2: ")) << r.errors;
  // A blank value is an empty expression; a blank filter is no filter.
  for (char const* value : {"{ }", "{}"}) {
    r = Compile(std::string("<ZtDO FILE=\"a\" VALUE=\"") + value + "\" NAME=\"l.r\">");
    // Finding the text at position 0 means that this is the first report. The rest of the message
    // is left open, as it comes from the expression parser.
    EXPECT_EQ(0, r.errors.find("t.zt:1: CE_145: Error in ZtDO value expression: ")) << r.errors;
  }
  r = Compile("<ZtFILTER NAME=\"n\" FILTER=\"{ }\"><ZtIMPORT FILE=\"f\" DELIMITER=\",\" FIELDS=\"a\" FILTER=\" \">"
              "</ZtIMPORT>");
  EXPECT_EQ("", r.errors);
}

}  // namespace
