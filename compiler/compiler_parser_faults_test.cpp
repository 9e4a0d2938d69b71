// Sources the compiler once accepted into code that does something else than
// they say, or into text the assembler refuses: each is compiled soundly now,
// or refused at its tag with the diagnostic that names the fault, once.

#include <gtest/gtest.h>

#include <string>

#include "compiler/compile_test_support.h"

namespace {

using namespace compile_test;

// Without plug-ins the functions a ZtFOREACH head calls are unknown.
// The message says where the call came from and which plug-in declares it.
#define FOREACH_CALL(name)                                                                    \
  "1: CE_167: Function name '" name "' not defined nor recognized as an external function. " \
  "The call was generated for the ZtFOREACH; the plug-in ztlibengine.so declares it.\n"
#define FOREACH_CALLS FOREACH_CALL("oxel_array_max") FOREACH_CALL("oxel_array_min") FOREACH_CALL("oxel_array_next")

TEST(CompilerParserFaults, BlocksDoNotCrossFunctions) {
  Check_Cases({
      // Opened outside a function, closed or left inside it, and the reverse.
      {"<ZtFUNCTION NAME=\"f\"><ZtIF EXPR=\"1\">a</ZtFUNCTION>b</ZtIF>", nullptr,
       "1: CE_235: ZtIF blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtIF EXPR=\"1\"><ZtFUNCTION NAME=\"f\">a</ZtIF></ZtFUNCTION>", nullptr,
       "1: CE_235: ZtIF blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtIF EXPR=\"1\"><ZtFUNCTION NAME=\"f\"><ZtELSE></ZtFUNCTION></ZtIF>", nullptr,
       "1: CE_235: ZtIF blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtWHILE EXPR=\"1\"><ZtFUNCTION NAME=\"g\"><ZtWHILESTOP></ZtFUNCTION></ZtWHILE>", nullptr,
       "1: CE_235: ZtWHILE blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtWHILE EXPR=\"1\"><ZtFUNCTION NAME=\"g\">\n<ZtWHILECONTINUE></ZtFUNCTION></ZtWHILE>", nullptr,
       "2: CE_235: ZtWHILE blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtFUNCTION NAME=\"g\"><ZtWHILE EXPR=\"1\"></ZtFUNCTION></ZtWHILE>", nullptr,
       "1: CE_235: ZtWHILE blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtFOR COUNT=\"2\"><ZtFUNCTION NAME=\"g\"><ZtFORSTOP></ZtFUNCTION></ZtFOR>", nullptr,
       "1: CE_235: ZtFOR blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtFUNCTION NAME=\"g\"><ZtFOR COUNT=\"2\"></ZtFUNCTION></ZtFOR>", nullptr,
       "1: CE_235: ZtFOR blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtFOREACH ITERATOR=\"l.i\" ARRAY=\"l.a\"><ZtFUNCTION NAME=\"g\"><ZtFOREACHCONTINUE></ZtFUNCTION>"
       "</ZtFOREACH>",
       nullptr, "1: CE_235: ZtFOREACH blocks cannot cross a ZtFUNCTION boundary\n" FOREACH_CALLS},
      {"<ZtFUNCTION NAME=\"g\"><ZtFOREACH ITERATOR=\"l.i\" ARRAY=\"l.a\"></ZtFUNCTION></ZtFOREACH>", nullptr,
       "1: CE_235: ZtFOREACH blocks cannot cross a ZtFUNCTION boundary\n" FOREACH_CALLS},
      {"<ZtASYNC><ZtFUNCTION NAME=\"g\"></ZtASYNC></ZtFUNCTION>", nullptr,
       "1: CE_235: ZtASYNCHRONOUS blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtSMTP TO=\"a\" FROM=\"b\" MAILHOST=\"c\"><ZtFUNCTION NAME=\"g\"></ZtSMTP></ZtFUNCTION>", nullptr,
       "1: CE_235: ZtSMTP blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtCALL ACTION=\"a\" METHOD=\"get\"><ZtFUNCTION NAME=\"g\"><ZtCALLSTOP></ZtFUNCTION></ZtCALL>", nullptr,
       "1: CE_235: ZtCALL blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtFUNCTION NAME=\"g\"><ZtPOP MAILHOST=\"m\" LOGIN=\"l\" PASSWORD=\"p\" DIRECTORY=\"d\"></ZtFUNCTION>"
       "</ZtPOP>",
       nullptr, "1: CE_235: ZtPOP blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtIMPORT FILE=\"f\" DELIMITER=\",\" FIELDS=\"l.a\"><ZtFUNCTION NAME=\"g\"><ZtIMPORTCONTINUE>"
       "</ZtFUNCTION></ZtIMPORT>",
       nullptr, "1: CE_235: ZtIMPORT blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtLOCKFILE FILE=\"f\"><ZtFUNCTION NAME=\"g\"></ZtLOCKFILE></ZtFUNCTION>", nullptr,
       "1: CE_235: ZtLOCKFILE blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtFUNCTION NAME=\"g\"><ZtCAPTURE VARIABLE=\"l.c\"></ZtFUNCTION></ZtCAPTURE>", nullptr,
       "1: CE_235: ZtCAPTURE blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtLOCALIZED ID=\"x\"><ZtFUNCTION NAME=\"f\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">a</ZtLOCALIZED-TEXT>"
       "</ZtLOCALIZED></ZtFUNCTION>",
       nullptr, "1: CE_235: ZtLOCALIZED blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtFUNCTION NAME=\"f\"><ZtLOCALIZED ID=\"x\"></ZtFUNCTION></ZtLOCALIZED>", nullptr,
       "1: CE_235: ZtLOCALIZED blocks cannot cross a ZtFUNCTION boundary\n"},
      // From one function into another.
      {"<ZtFUNCTION NAME=\"f\"><ZtIF EXPR=\"1\"></ZtFUNCTION><ZtFUNCTION NAME=\"g\"></ZtIF></ZtFUNCTION>", nullptr,
       "1: CE_235: ZtIF blocks cannot cross a ZtFUNCTION boundary\n"},
      // A block around a whole function, and a loop inside one, are fine.
      {"<ZtWHILE EXPR=\"1\"><ZtFUNCTION NAME=\"f\"><ZtWHILE EXPR=\"2\"><ZtWHILESTOP></ZtWHILE></ZtFUNCTION>"
       "<ZtWHILESTOP></ZtWHILE>",
       nullptr, ""},
  });
}

// A tag left out by conditional compilation does nothing to the blocks around
// it; a block whose opening tag was left out cannot go on in compiled code.
TEST(CompilerParserFaults, BlocksAndFalseConditionalBlocks) {
  Check_Cases({
      {"<ZtIF EXPR=\"1\">a<ZtIFDEF NAME=\"NO\"><ZtELSE>b</ZtIFDEF>c</ZtIF>",
       "\n.string s_1 \"1\"\n lineno 1\n pushc s_1\n pushi 0\n ne\n jmp_eq L_start_1\n.string s_2 \"a\""
       "\n pushc s_2\n out_comp\n.string s_3 \"c\"\n pushc s_3\n out_comp\nL_start_1:\nL_end_1:" "\n; end of compiled file\n",
       ""},
      {"<ZtWHILE EXPR=\"1\"><ZtIFDEF NAME=\"NO\"></ZtWHILE></ZtIFDEF>x</ZtWHILE>",
       "\n lineno 1\nL_start_1:\n.string s_1 \"1\"\n pushc s_1\n pushi 0\n ne\n jmp_eq L_end_1\n.string s_2 \"x\""
       "\n pushc s_2\n out_comp\n jmp L_start_1\nL_end_1:" "\n; end of compiled file\n",
       ""},
      {"<ZtIF EXPR=\"1\"><ZtIFDEF NAME=\"NO\"></ZtIF></ZtIFDEF><ZtIFNDEF NAME=\"NO\"></ZtIF></ZtIFNDEF>", nullptr, ""},
      {"<ZtIFDEF NAME=\"NO\"><ZtWHILE EXPR=\"1\"></ZtIFDEF><ZtWHILESTOP></ZtWHILE>", nullptr,
       "1: CE_237: ZtWHILE blocks opened in a false ZtIFDEF or ZtIFNDEF block must end there\n"
       "1: CE_237: ZtWHILE blocks opened in a false ZtIFDEF or ZtIFNDEF block must end there\n"},
      {"<ZtIFDEF NAME=\"NO\"><ZtIF EXPR=\"1\"></ZtIFDEF>a<ZtELSE>b</ZtIF>", nullptr,
       "1: CE_237: ZtIF blocks opened in a false ZtIFDEF or ZtIFNDEF block must end there\n"
       "1: CE_237: ZtIF blocks opened in a false ZtIFDEF or ZtIFNDEF block must end there\n"},
      // A function's closing tag in suspended code leaves it open; the other configuration's closes it.
      {"<ZtFUNCTION NAME=\"f\"><ZtIFDEF NAME=\"NO\"></ZtFUNCTION></ZtIFDEF><ZtFUNCTION NAME=\"g\"></ZtFUNCTION>",
       nullptr,
       "1: CE_125: Nested ZtFUNCTION declarations not supported\n"},
      {"<ZtFUNCTION NAME=\"f\"><ZtIFDEF NAME=\"NO\"></ZtFUNCTION></ZtIFDEF>", nullptr,
       "1: CE_166: Reached end of file without finding </ZtFUNCTION>\n"},
      {"<ZtFUNCTION NAME=\"f\"><ZtIFDEF NAME=\"NO\">a</ZtFUNCTION></ZtIFDEF><ZtIFNDEF NAME=\"NO\">b</ZtFUNCTION>"
       "</ZtIFNDEF>",
       "\n\n.function f stdoutinherit\n sourcefile s_0\n.string s_1 \"b\"\n pushc s_1\n out_comp\n.endfunction\n"
       " lineno 1\n; end of compiled file\n",
       ""},
      {"<ZtIFDEF NAME=\"NO\"><ZtFUNCTION NAME=\"f\"></ZtIFDEF></ZtFUNCTION>", nullptr,
       "1: CE_237: ZtFUNCTION blocks opened in a false ZtIFDEF or ZtIFNDEF block must end there\n"},
      {"<ZtIFNDEF NAME=\"NO\"><ZtCAPTURE VARIABLE=\"l.c\"><ZtIFDEF NAME=\"NO\"></ZtCAPTURE></ZtIFDEF>"
       "</ZtIFNDEF>",
       nullptr, "1: CE_165: Found <ZtCAPTURE> without matching </ZtCAPTURE>\n"},
  });
}

// The closing tag of an outer block inside an array block would move the
// assignment out of that block.
TEST(CompilerParserFaults, ArrayBlocksDoNotCrossOtherBlocks) {
  Check_Cases({
      {"<ZtIF EXPR=\"l.c\"><ZtASSIGNARRAY NAME=\"l.a\" VALUE=\"1\"></ZtIF></ZtASSIGNARRAY>", nullptr,
       "1: CE_211: This tag is not allowed in ZtASSIGNARRAY and ZtREFERENCEARRAY blocks\n"},
      {"<ZtWHILE EXPR=\"l.c\"><ZtREFERENCEARRAY NAME=\"l.a\" VARIABLE=\"l.b\"></ZtWHILE></ZtREFERENCEARRAY>", nullptr,
       "1: CE_211: This tag is not allowed in ZtASSIGNARRAY and ZtREFERENCEARRAY blocks\n"},
      {"<ZtLOCALIZED ID=\"x\"><ZtASSIGNARRAY NAME=\"l.a\" VALUE=\"1\"></ZtLOCALIZED></ZtASSIGNARRAY>", nullptr,
       "1: CE_211: This tag is not allowed in ZtASSIGNARRAY and ZtREFERENCEARRAY blocks\n"},
      // Closing tags that belong in the block stay allowed.
      {"<ZtASSIGNARRAY NAME=\"l.a\" VALUE=\"1\"><ZtCOMMENT>c</ZtCOMMENT><ZtIFNDEF NAME=\"NO\">"
       "<ZtDIMENSION INDEX=\"2\"></ZtDIMENSION></ZtIFNDEF></ZtASSIGNARRAY>",
       nullptr, ""},
  });
}

TEST(CompilerParserFaults, AttributeGivenLiterallyAndInBraces) {
  Check_Cases({
      {"<ZtCAPTURE VARIABLE=\"l.a\" VARIABLE=\"{l.b}\">x</ZtCAPTURE>", nullptr,
       "1: CE_171: Attribute is used more than once\n"},
      {"<ZtCAPTURE VARIABLE=\"{l.b}\" VARIABLE=\"l.a\">x</ZtCAPTURE>", nullptr,
       "1: CE_171: Attribute is used more than once\n"},
      {"<ZtFOR INDEX=\"l.i\" INDEX=\"{l.j}\" COUNT=\"2\"></ZtFOR>", nullptr,
       "1: CE_171: Attribute is used more than once\n"},
      {"<ZtASSIGN NAME=\"l.a\" VALUE=\"1\" MEMBER=\"m\" MEMBER=\"{l.m}\">", nullptr,
       "1: CE_171: Attribute is used more than once\n"},
  });
}

// NAME and VIEW serve both sequences: a computed one is evaluated once, into a
// scratch variable, and its value pushed for each.
TEST(CompilerParserFaults, RevealStructureEvaluatesEachValueOnce) {
  Compiled r = Compile("<ZtREVEALSTRUCTURE NAME=\"{l.n}\" VIEW=\"{l.v $ 'x'}\" DATABASE=\"d\" VARIABLE=\"l.r\">");
  EXPECT_EQ(
      "\n.local l_0 \"n\"\n.local l_1 \"v\"\n.string s_1 \"x\"\n.string s_2 \"d\"\n.local l_2 \"r\""
      "\n.local l_3 \"__scratch:reveal_name_0:4464beda861693bfc376f8dc9e2602b8\"\n lineno 1\n pushl l_0\n popl l_3"
      "\n.local l_4 \"__scratch:reveal_view_0:4464beda861693bfc376f8dc9e2602b8\"\n pushl l_1\n pushc s_1\n cat"
      "\n popl l_4\n pushl l_3\n pushl l_4\n pushc s_2\n dbrevealdb\n pushl l_3\n pushl l_4\n pushl l_2"
      "\n dbrevealagg" +
          kEnd,
      r.code);
  EXPECT_EQ("", r.errors);
  // An increment in VIEW happens once.
  r = Compile("<ZtREVEALSTRUCTURE NAME=\"n\" VIEW=\"{l.i++}\" DATABASE=\"d\" VARIABLE=\"l.v\">");
  EXPECT_EQ("", r.errors);
  size_t stores = 0;
  for (size_t at = r.code.find(" store\n"); at != std::string::npos; at = r.code.find(" store\n", at + 1)) stores++;
  EXPECT_EQ(1u, stores) << r.code;
  // Literal values are pushed as they are.
  r = Compile("<ZtREVEALSTRUCTURE NAME=\"n\" VIEW=\"v\" DATABASE=\"d\" VARIABLE=\"l.r\">");
  EXPECT_EQ(
      "\n.string s_1 \"n\"\n.string s_2 \"v\"\n.string s_3 \"d\"\n.local l_0 \"r\"\n lineno 1\n pushc s_1"
      "\n pushc s_2\n pushc s_3\n dbrevealdb\n pushc s_1\n pushc s_2\n pushl l_0\n dbrevealagg" +
          kEnd,
      r.code);
}

// Code left out by a false ZtIFDEF or ZtIFNDEF sets nothing: no output level,
// interpretation or whitespace compression. The source compiles as it does
// without the block.
TEST(CompilerParserFaults, FalseConditionalBlocksSetNoSwitches) {
  struct Pair {
    const char* with_block;
    const char* without;
  };
  const Pair pairs[] = {
      {"<p>a</p><ZtIFDEF NAME=\"NO\"><OXEL STANDARDOUTPUTLEVEL=\"text\"></ZtIFDEF><p>b</p>", "<p>a</p><p>b</p>"},
      {"<p>a</p><ZtIFDEF NAME=\"NO\"><OXEL STANDARDOUTPUTLEVEL=\"html\"></ZtIFDEF>b  c<p>d</p>",
       "<p>a</p>b  c<p>d</p>"},
      {"<p>a</p><ZtIFNDEF NAME=\"YES\"><OXEL STANDARDOUTPUTLEVEL=\"\"></ZtIFNDEF><p>b</p>", "<p>a</p><p>b</p>"},
      {"<p>a</p><ZtIFDEF NAME=\"NO\"><OXEL INTERPRET=\"tags\"></ZtIFDEF><a href=\"{l.v}\">x</a>",
       "<p>a</p><a href=\"{l.v}\">x</a>"},
      {"<OXEL STANDARDOUTPUTLEVEL=\"html,text,compresswhitespace\"><p>a</p><ZtIFDEF NAME=\"NO\">"
       "<OXEL STANDARDOUTPUTLEVEL=\"html,text\"></ZtIFDEF><p>b  c</p>",
       "<OXEL STANDARDOUTPUTLEVEL=\"html,text,compresswhitespace\"><p>a</p><p>b  c</p>"},
      {"<p>a</p><ZtIFDEF NAME=\"NO\"><OXEL STANDARDOUTPUTLEVEL=\"html,text,compresswhitespace\"></ZtIFDEF>"
       "<p>b  c</p>",
       "<p>a</p><p>b  c</p>"},
      // Nested in a true block, and inside a function.
      {"<ZtIFDEF NAME=\"YES\"><p>a</p><ZtIFNDEF NAME=\"YES\"><OXEL STANDARDOUTPUTLEVEL=\"html\"></ZtIFNDEF>"
       "<p>b</p>c</ZtIFDEF>",
       "<ZtIFDEF NAME=\"YES\"><p>a</p><p>b</p>c</ZtIFDEF>"},
      {"<ZtFUNCTION NAME=\"f\"><p>a</p><ZtIFDEF NAME=\"NO\"><OXEL STANDARDOUTPUTLEVEL=\"\"></ZtIFDEF>b"
       "</ZtFUNCTION>",
       "<ZtFUNCTION NAME=\"f\"><p>a</p>b</ZtFUNCTION>"},
      // A function of the false block sets its own level and gives it back.
      {"<p>a</p><ZtIFDEF NAME=\"NO\"><ZtFUNCTION NAME=\"f\" STANDARDOUTPUTLEVEL=\"\"></ZtFUNCTION>"
       "<OXEL STANDARDOUTPUTLEVEL=\"html\"></ZtIFDEF>b",
       "<p>a</p>b"},
  };
  for (Pair const& pair : pairs) {
    Compiled with_block = Compile(pair.with_block, 5.51, {"YES"});
    Compiled without = Compile(pair.without, 5.51, {"YES"});
    EXPECT_EQ(without.code, with_block.code) << pair.with_block;
    EXPECT_EQ("", with_block.errors) << pair.with_block;
    EXPECT_EQ(0, with_block.status) << pair.with_block;
  }
  // The text after the block keeps its HTML, without a warning that it will not be output.
  Check({"a  b<ZtIFDEF NAME=\"API\"><OXEL STANDARDOUTPUTLEVEL=\"text\"></ZtIFDEF>c  d <p>e</p>",
         "\n.string s_1 \"a  b\"\n pushc s_1\n out_comp\n.string s_2 \"c  d \"\n pushc s_2\n out_comp"
         "\n.string s_3 \"<p>\"\n pushc s_3\n out\n.string s_4 \"e\"\n pushc s_4\n out_comp"
         "\n.string s_5 \"</p>\"\n pushc s_5\n out\n lineno 1" "\n; end of compiled file\n",
         ""});
}

// A function defined inside a localized text writes its own page text; the
// text collects what stands around it. A text whose tags stand in different
// functions is refused.
TEST(CompilerParserFaults, FunctionsAndLocalizedTexts) {
  Check_Cases({
      {"<ZtLOCALIZED ID=\"a\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">x<ZtFUNCTION NAME=\"f\">y</ZtFUNCTION>z"
       "</ZtLOCALIZED-TEXT></ZtLOCALIZED>",
       "\n\n.function f stdoutinherit\n sourcefile s_0\n.string s_1 \"y\"\n pushc s_1\n out_comp\n.endfunction"
       "\n.localized \"en\" \"a\" \"xz\"\n.string s_2 \"a\"\n lineno 1\n localize s_2" "\n; end of compiled file\n",
       ""},
      {"<ZtLOCALIZED ID=\"a\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">x<ZtFUNCTION NAME=\"f\" "
       "STANDARDOUTPUTLEVEL=\"text\"><p>y</p></ZtFUNCTION><p>z</p></ZtLOCALIZED-TEXT></ZtLOCALIZED>",
       "\n\n.function f\n sourcefile s_0\n.string s_1 \"y\"\n pushc s_1\n out_comp\n.endfunction"
       "\n.localized \"en\" \"a\" \"x<p>z</p>\"\n.string s_2 \"a\"\n lineno 1\n localize s_2"
       "\n; end of compiled file\n",
       "1: CW_17: HTML will not be output\n1: CW_17: HTML will not be output\n"},
      {"<ZtLOCALIZED ID=\"a\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\"><ZtFUNCTION NAME=\"f\">x</ZtLOCALIZED-TEXT>y"
       "</ZtFUNCTION></ZtLOCALIZED>",
       nullptr, "1: CE_235: ZtLOCALIZED-TEXT blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtLOCALIZED ID=\"a\"><ZtFUNCTION NAME=\"f\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">x</ZtFUNCTION>"
       "</ZtLOCALIZED-TEXT></ZtLOCALIZED>",
       nullptr, "1: CE_235: ZtLOCALIZED-TEXT blocks cannot cross a ZtFUNCTION boundary\n"},
      {"<ZtLOCALIZED ID=\"a\"><ZtFUNCTION NAME=\"f\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">x</ZtFUNCTION>"
       "<ZtFUNCTION NAME=\"g\"></ZtLOCALIZED-TEXT></ZtFUNCTION></ZtLOCALIZED>",
       nullptr, "1: CE_235: ZtLOCALIZED-TEXT blocks cannot cross a ZtFUNCTION boundary\n"},
  });
}

// A fault inside a filter or another text the engine evaluates is reported
// once, in CE_145's text, in the words it has outside such a text.
TEST(CompilerParserFaults, FaultsInsideDynamicExpressions) {
  std::string const parentheses(1100, '(');
  std::string const nested = "<ZtFILTER NAME=\"n\" FILTER=\"{d.a eq " + parentheses + "1" +
                             std::string(1100, ')') + "}\">";
  Check_Cases({
      {"<ZtFILTER NAME=\"n\" FILTER=\"{d.a eq -1e5}\">", nullptr,
       "1: CE_145: Error in filter expression: Found unexpected \"-\" in expression\n"},
      {"<ZtFILTER NAME=\"n\" FILTER=\"{d.a eq call}\">", nullptr,
       "1: CE_145: Error in filter expression: Found unexpected \"call\" in expression\n"},
      {"<ZtFILTER NAME=\"n\" FILTER=\"{d.a eq [ 1 < 2 ].g(1)}\">", nullptr,
       "1: CE_145: Error in filter expression: Found unexpected \"<\" in expression\n"},
      {nested.c_str(), nullptr,
       "1: CE_145: Error in filter expression: Expression is nested more than 1000 levels deep\n"},
      {"<ZtFILTER NAME=\"n\" FILTER=\"d.a eq (1\">", nullptr,
       "1: CE_145: Error in filter expression: Too many open parentheses\n"},
      {"<ZtFILTER NAME=\"n\" FILTER=\"{d.a eq\n call}\">", nullptr,
       "2: CE_145: Error in filter expression at line 2: Found unexpected \"call\" in expression\n"},
      {"<ZtIMPORT FILE=\"f\" DELIMITER=\",\" FIELDS=\"l.a\" FILTER=\"{d.a eq call}\"></ZtIMPORT>", nullptr,
       "1: CE_145: Error in ZtIMPORT filter expression: Found unexpected \"call\" in expression\n"},
      // A refused expression is not a missing one.
      {"<ZtMAKEINDEX NAME=\"n\" INDEXFILE=\"i\" EXPR=\"{d.a eq call}\">", nullptr,
       "1: CE_145: Error in filter expression: Found unexpected \"call\" in expression\n"},
      {"<ZtDO FILE=\"x\" NAME=\"l.r\" VALUE=\"{[ 'f' ].g(}\">", nullptr,
       "1: CE_145: Error in ZtDO value expression: Missing close parenthesis in inline ZtDO expression.\n"},
  });
}

// The end of the input right after an error inside an expression is reported as such.
TEST(CompilerParserFaults, EndOfFileAfterAnExpressionGivenUp) {
  Check_Cases({
      {"<ZtEVAL EXPR=\"{[ g.f ].fn(", nullptr,
       "1: CE_112: Missing close parenthesis in inline ZtDO expression.\n"
       "1: CE_107: Found end of file when looking for end of expression\n"},
      {"<ZtEVAL EXPR=\"{[ g.f ].fn( [ 1 < 2 ].g(1)", nullptr,
       "1: CE_175: Found unexpected \"<\" in expression\n"
       "1: CE_107: Found end of file when looking for end of expression\n"},
  });
  std::string const too_deep = "<ZtEVAL EXPR=\"{" + std::string(1001, '(');
  EXPECT_EQ(
      "1: CE_236: Expression is nested more than 1000 levels deep\n"
      "1: CE_107: Found end of file when looking for end of expression\n",
      Strip_File(Compile(too_deep).errors));
}

TEST(CompilerParserFaults, SignBeforeNumberWithWordCharacters) {
  Check_Cases({
      {"<ZtEVAL EXPR=\"{-1e5}\">", nullptr, "1: CE_175: Found unexpected \"-\" in expression\n"},
      {"<ZtEVAL EXPR=\"{-1.5e}\">", nullptr, "1: CE_175: Found unexpected \"-\" in expression\n"},
      {"<ZtEVAL EXPR=\"{-12x + 1}\">", nullptr, "1: CE_175: Found unexpected \"-\" in expression\n"},
      // A number and a sign on their own are as before.
      {"<ZtEVAL EXPR=\"{-15}\">", "\n lineno 1\n pushi -15\n out\n; end of compiled file\n", ""},
  });
}

// Each fault gives the diagnostic that says what is wrong, once, and never an
// internal error.
TEST(CompilerParserFaults, NoInternalErrors) {
  Check_Cases({
      {"<ZtEVAL EXPR=\"{[ g.f ].fn( [ 1 < 2 ].g(1) )}\">", nullptr,
       "1: CE_175: Found unexpected \"<\" in expression\n"},
      {"<ZtEVAL EXPR=\"{l.a call l.b}\">", nullptr, "1: CE_175: Found unexpected \"call\" in expression\n"},
      {"<ZtEVAL EXPR=\"{call(1)}\">", nullptr, "1: CE_175: Found unexpected \"call\" in expression\n"},
      {"<ZtEVAL EXPR=\"{].}\">", nullptr, "1: CE_168: Found \"]\" with no matching \"[\" \n"},
      {"<ZtEVAL EXPR=\"{l.a ].fn(1) + 2}\">", nullptr, "1: CE_168: Found \"]\" with no matching \"[\" \n"},
      {"<ZtEVAL EXPR=\"{[ g.f ].fn( 1}\">", nullptr,
       "1: CE_112: Missing close parenthesis in inline ZtDO expression.\n"},
      {"<ZtIF EXPR=\"1\">a<ZtELSE EXPR=\"2\">b</ZtIF>", nullptr, "1: CW_6: Tag ZTELSE does not use attribute EXPR\n"},
      {"<expression NAME=\"x\">a</expression>", nullptr,
       "1: CE_239: Tag name 'expression' is reserved\n1: CE_239: Tag name 'expression' is reserved\n"},
      {"a</ZtASSEMBLY>", nullptr, "1: CE_238: </ZtASSEMBLY> found without matching <ZtASSEMBLY>\n"},
      {"<ZtEVAL EXPR=\"{a\\\"b(1) + a\\\"b(2)}\">", nullptr,
       "1: CE_188: Name \"a\\\"b\" contains a double quote or a line break\n"
       "1: CE_167: Function name 'a\\\"b' not defined nor recognized as an external function.\n"},
  });
}

std::string Nested(std::string const& open, std::string const& close, int levels) {
  std::string text = "<ZtEVAL EXPR=\"{";
  for (int i = 0; i < levels; i++) text += open;
  text += "1";
  for (int i = 0; i < levels; i++) text += close;
  return text + "}\">";
}

TEST(CompilerParserFaults, DeepNestingStopsAtTheLimit) {
  const std::string too_deep = "1: CE_236: Expression is nested more than 1000 levels deep\n";
  EXPECT_EQ(too_deep, Strip_File(Compile(Nested("[ g.f ].fn( ", " )", 30000)).errors));
  EXPECT_EQ(too_deep, Strip_File(Compile(Nested("f( ", " )", 215000)).errors));
  EXPECT_EQ(too_deep, Strip_File(Compile(Nested("(", ")", 1001)).errors));
  EXPECT_EQ(too_deep, Strip_File(Compile(Nested("l.a[", "]", 1001)).errors));
  // At the limit the expression still compiles.
  Compiled r = Compile("<ZtFUNCTION NAME=\"f\" PARAMETERS=\"p\"></ZtFUNCTION>" + Nested("f(", ")", 1000));
  EXPECT_EQ("", r.errors);
  EXPECT_EQ(0, r.status);
  r = Compile(Nested("[ g.f ].fn( ", " )", 1000));
  EXPECT_EQ(std::string::npos, r.errors.find("CE_236"));
}

// Two blocks that cross would jump into each other's code: the end tag that
// closes the outer block first is refused, once, naming where the inner one
// opened; the inner block then closes as written.
TEST(CompilerParserFaults, BlocksDoNotCrossEachOther) {
  Check_Cases({
      {"<ZtIF EXPR=\"{g.x}\">A<ZtWHILE EXPR=\"{g.y}\">B</ZtIF>C</ZtWHILE>D", nullptr,
       "1: CE_240: ZtIF blocks cannot cross the ZtWHILE block opened at t.zt:1\n"},
      {"<ZtIF EXPR=\"1\">\n<ZtFOR COUNT=\"2\">\n</ZtIF>\n</ZtFOR>", nullptr,
       "3: CE_240: ZtIF blocks cannot cross the ZtFOR block opened at t.zt:2\n"},
      {"<ZtWHILE EXPR=\"1\"><ZtIF EXPR=\"2\"></ZtWHILE></ZtIF>", nullptr,
       "1: CE_240: ZtWHILE blocks cannot cross the ZtIF block opened at t.zt:1\n"},
      {"<ZtIF EXPR=\"1\"><ZtLOCKFILE FILE=\"f\"></ZtIF></ZtLOCKFILE>", nullptr,
       "1: CE_240: ZtIF blocks cannot cross the ZtLOCKFILE block opened at t.zt:1\n"},
      {"<ZtCAPTURE VARIABLE=\"l.c\"><ZtIF EXPR=\"1\"></ZtCAPTURE></ZtIF>", nullptr,
       "1: CE_240: ZtCAPTURE blocks cannot cross the ZtIF block opened at t.zt:1\n"},
      {"<ZtASYNC><ZtWHILE EXPR=\"1\"></ZtASYNC></ZtWHILE>", nullptr,
       "1: CE_240: ZtASYNCHRONOUS blocks cannot cross the ZtWHILE block opened at t.zt:1\n"},
      {"<ZtLOCALIZED ID=\"x\"><ZtIF EXPR=\"1\"></ZtLOCALIZED></ZtIF>", nullptr,
       "1: CE_240: ZtLOCALIZED blocks cannot cross the ZtIF block opened at t.zt:1\n"},
      {"<ZtLOCALIZED ID=\"x\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\"><ZtIF EXPR=\"1\">a</ZtLOCALIZED-TEXT></ZtIF>"
       "</ZtLOCALIZED>",
       nullptr, "1: CE_240: ZtLOCALIZED-TEXT blocks cannot cross the ZtIF block opened at t.zt:1\n"},
      {"<ZtLOCALIZED ID=\"x\"><ZtIF EXPR=\"1\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">a</ZtIF></ZtLOCALIZED-TEXT>"
       "</ZtLOCALIZED>",
       nullptr, "1: CE_240: ZtIF blocks cannot cross the ZtLOCALIZED-TEXT block opened at t.zt:1\n"},
      // A ZtIF chain opened where its ZtIF stands, not at its ZtELSEIF.
      {"<ZtWHILE EXPR=\"1\"><ZtIF EXPR=\"2\">\n<ZtELSEIF EXPR=\"3\"></ZtWHILE></ZtIF>", nullptr,
       "2: CE_240: ZtWHILE blocks cannot cross the ZtIF block opened at t.zt:1\n"},
      // The innermost open block is named.
      {"<ZtIF EXPR=\"1\"><ZtFOR COUNT=\"2\">\n<ZtWHILE EXPR=\"3\"></ZtIF></ZtWHILE></ZtFOR>", nullptr,
       "2: CE_240: ZtIF blocks cannot cross the ZtWHILE block opened at t.zt:2\n"},
      // A branch of a ZtIF inside a loop opened in the branch before would jump into the loop.
      {"<ZtIF EXPR=\"1\"><ZtWHILE EXPR=\"2\"><ZtELSE></ZtWHILE></ZtIF>", nullptr,
       "1: CE_240: ZtIF blocks cannot cross the ZtWHILE block opened at t.zt:1\n"},
      {"<ZtIF EXPR=\"1\"><ZtWHILE EXPR=\"2\"><ZtELSEIF EXPR=\"3\"></ZtWHILE></ZtIF>", nullptr,
       "1: CE_240: ZtIF blocks cannot cross the ZtWHILE block opened at t.zt:1\n"},
      // Nested blocks, jumps out of inner blocks, and crossings in code that is not compiled are fine.
      {"<ZtIF EXPR=\"1\"><ZtWHILE EXPR=\"2\"><ZtIF EXPR=\"3\"><ZtWHILESTOP></ZtIF></ZtWHILE><ZtELSE>"
       "<ZtFOR COUNT=\"2\"><ZtFORCONTINUE></ZtFOR></ZtIF>",
       nullptr, ""},
      {"<ZtIFDEF NAME=\"NO\"><ZtIF EXPR=\"1\"><ZtWHILE EXPR=\"2\"></ZtIF></ZtWHILE></ZtIFDEF>", nullptr, ""},
      {"<ZtLOCALIZED ID=\"x\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\"><ZtWHILE EXPR=\"1\">a</ZtWHILE>"
       "</ZtLOCALIZED-TEXT></ZtLOCALIZED>",
       nullptr, ""},
  });
}

// A NUL byte would end the file unseen, and a file of wide characters holds
// one in every other byte.
TEST(CompilerParserFaults, NulBytesAndWideEncodingsAreRefused) {
  struct {
    std::string source;
    char const* errors;
  } const cases[] = {
      {std::string("a\0b<ZtIF EXPR=\"1\">", 18),
       "1: CE_241: Found a NUL byte: source files are text without NUL bytes\n"
       "1: CE_165: Found <ZtIF> without matching </ZtIF>\n"},
      {std::string("<ZtEVAL EXPR=\"{'a\0b'}\">\n\0\0", 26),
       "1: CE_241: Found a NUL byte: source files are text without NUL bytes\n"},
      {std::string("<ZtASSIGN NAME=\"g.a\" VALUE=\"x\0y\">", 33),
       "1: CE_241: Found a NUL byte: source files are text without NUL bytes\n"},
      // Assembly text goes to the output as written.
      {std::string("<ZtASSEMBLY> pushi 1\0 out\n</ZtASSEMBLY>", 39),
       "1: CE_241: Found a NUL byte: source files are text without NUL bytes\n"},
      {std::string("\xFF\xFE<\0Z\0t\0", 8),
       "1: CE_241: Found a UTF-16 byte-order mark: UTF-16 is an encoding this compiler does not read\n"},
      {std::string("\xFE\xFF\0<", 4),
       "1: CE_241: Found a UTF-16 byte-order mark: UTF-16 is an encoding this compiler does not read\n"},
      {std::string("\xFF\xFE\0\0<\0\0\0", 8),
       "1: CE_241: Found a UTF-32 byte-order mark: UTF-32 is an encoding this compiler does not read\n"},
      {std::string("\0\0\xFE\xFF\0\0\0<", 8),
       "1: CE_241: Found a UTF-32 byte-order mark: UTF-32 is an encoding this compiler does not read\n"},
  };
  for (auto const& c : cases) {
    Compiled r = Compile(c.source);
    EXPECT_EQ(c.errors, Strip_File(r.errors)) << c.source;
    EXPECT_EQ(1, r.status) << c.source;
  }
  // A UTF-8 byte-order mark is page text, as before.
  EXPECT_EQ("", Compile("\xEF\xBB\xBFx").errors);
}

// The end of the input inside a tag or an expression is said to be the end
// of the file, not quoted as an empty token.
TEST(CompilerParserFaults, EndOfFileInTagsAndExpressions) {
  Check_Cases({
      {"<ZtEVAL EXPR=\"{1 + 2\">", nullptr,
       "1: CE_175: Found unexpected \"\"\" in expression\n"
       "1: CE_107: Found end of file when looking for end of expression\n"},
      {"<ZtEVAL EXPR=\"{1 ; 2}", nullptr,
       "1: CE_175: Found unexpected \";\" in expression\n"
       "1: CE_106: Found end of file while looking for close quote\n"},
      {"<ZtEVAL EXPR=\"1\" ", nullptr, "1: CE_102: Found end of file when looking for attribute name\n"},
      {"<ZtEVAL EXPR", nullptr, "1: CE_104: Found end of file when looking for equal sign\n"},
      {"<ZtEVAL EXPR=", nullptr, "1: CE_105: Found end of file when looking for value\n"},
      {"a</", nullptr, "1: CE_109: Found end of file when looking for close tag identifier\n"},
      {"<ZtIF EXPR=\"1\"></ZtIF", nullptr, "1: CE_110: Found end of file when looking for close tag '>' symbol\n"},
  });
}

// A misspelled end tag would be page text, and its block left open or closed by a later tag.
TEST(CompilerParserFaults, MisspelledEndTagsWarn) {
  Check_Cases({
      {"<ZtIF EXPR=\"1\">a</ZtIFF></ZtIF>", nullptr,
       "1: CW_8: Tag name 'ZtIFF' may be a misspelled or obsolete Oxel Script tag\n"},
      {"</ztt:x></b>", nullptr, ""},
  });
}

// Text that conditional compilation leaves out is not compiled: nothing is
// said about whether it would be output.
TEST(CompilerParserFaults, NoTextWarningsInFalseConditionalBlocks) {
  Check_Cases({
      {"<ZtLOCALIZED ID=\"x\"><ZtIFDEF NAME=\"NO\">text<b>html</b></ZtIFDEF></ZtLOCALIZED>", nullptr, ""},
      {"<ZtLOCALIZED ID=\"x\"><ZtIFNDEF NAME=\"NO\">text</ZtIFNDEF></ZtLOCALIZED>", nullptr,
       "1: CW_17: Text will not be output\n"},
  });
}

// The output level a ZtLOCALIZED block sets is its own, as a ZtCAPTURE's is.
TEST(CompilerParserFaults, LocalizedOutputLevelEndsWithTheBlock) {
  Compiled r = Compile("<ZtLOCALIZED ID=\"x\" STANDARDOUTPUTLEVEL=\"html,text,compresswhitespace\"></ZtLOCALIZED>a");
  EXPECT_EQ("", r.errors);
  EXPECT_NE(std::string::npos, r.code.find(" localize s_1\n stdoutput 0\n")) << r.code;
}

// A call that the engine makes from a filter or a value is checked as the same call in an expression is.
TEST(CompilerParserFaults, CallsInFiltersAreChecked) {
  const std::string wrong = "2: CE_180: Function \"f\" takes 1 parameters, called with 2 parameters\n";
  const std::string define = "<ZtFUNCTION NAME=\"f\" PARAMETERS=\"p\"></ZtFUNCTION>\n";
  const char* uses[] = {
      "<ZtFILTER NAME=\"g.v\" FILTER=\"{f(1, 2)}\">",
      "<ZtFILTER NAME=\"g.v\" FILTER=\"{f(1, 2)}\" FILTER_TYPE=\"variable\">",
      "<ZtIMPORT FILE=\"x\" DELIMITER=\",\" FIELDS=\"l.a\" FILTER=\"{f(1, 2)}\"></ZtIMPORT>",
      "<ZtMAKEINDEX NAME=\"g.v\" INDEXFILE=\"i\" EXPR=\"{f(1, 2)}\">",
      "<ZtDO FILE=\"x.ztc\" NAME=\"g.v\" VALUE=\"{f(1, 2)}\">",
  };
  for (const char* use : uses) {
    EXPECT_EQ(wrong, Strip_File(Compile(define + use).errors)) << use;
    std::string right = use;
    right.replace(right.find("f(1, 2)"), 7, "f(1)");
    EXPECT_EQ("", Compile(define + right).errors) << right;
  }
}

}  // namespace
