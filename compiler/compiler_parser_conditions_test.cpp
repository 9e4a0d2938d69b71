#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compile_test_support.h"

namespace {

using namespace compile_test;

// Code inside a false ZtIFDEF block leaves no trace in the code around it.
TEST(ConditionalCompilation, SuspendedCodeInsideBlocksAndAroundThem) {
  struct Row {
    char const* source;
    std::vector<std::string> defines;
    std::string code;
  } const rows[] = {
      // The array block keeps its own VALUE; the dimension of the false block is not part of it.
      {"<ZtASSIGNARRAY NAME=\"l.a\" VALUE=\"hello\"><ZtDIMENSION INDEX=\"1\"><ZtIFDEF NAME=\"NOPE\">"
       "<ZtDIMENSION INDEX=\"2\"></ZtIFDEF></ZtASSIGNARRAY>",
       {},
       "\n.local l_0 \"a\"\n.string s_1 \"hello\"\n.string s_2 \"1\"\n lineno 1\n pushc s_1\n pushl l_0\n pushc s_2"
       "\n elem\n store" +
           kEnd},
      // Defined, the conditional dimensions are applied in their order.
      {"<ZtASSIGNARRAY NAME=\"l.a\" VALUE=\"hello\"><ZtDIMENSION INDEX=\"1\"><ZtIFDEF NAME=\"NOPE\">"
       "<ZtDIMENSION INDEX=\"2\"></ZtIFDEF></ZtASSIGNARRAY>",
       {"NOPE"},
       "\n.local l_0 \"a\"\n.string s_1 \"hello\"\n.string s_2 \"1\"\n.string s_3 \"2\"\n lineno 1\n pushc s_1"
       "\n pushl l_0\n pushc s_2\n elem\n pushc s_3\n elem\n store" +
           kEnd},
      // Computed dimensions and members of a false block declare nothing and add nothing.
      {"<ZtASSIGNARRAY NAME=\"l.a\" VALUE=\"v\"><ZtIFNDEF NAME=\"X\"><ZtDIMENSION INDEX=\"{l.i}\">"
       "<ZtMEMBER NAME=\"{l.j}\"></ZtIFNDEF><ZtDIMENSION INDEX=\"2\"></ZtASSIGNARRAY>",
       {"x"},
       "\n.local l_0 \"a\"\n.string s_1 \"v\"\n.string s_2 \"2\"\n lineno 1\n pushc s_1\n pushl l_0\n pushc s_2"
       "\n elem\n store" +
           kEnd},
      // The referenced VARIABLE stays the block's own, not the ZtIFDEF's NAME.
      {"<ZtREFERENCEARRAY NAME=\"l.a\" VARIABLE=\"l.b\"><ZtDIMENSION INDEX=\"1\"><ZtIFDEF NAME=\"NOPE\">"
       "<ZtMEMBER NAME=\"x\"></ZtIFDEF></ZtREFERENCEARRAY>",
       {},
       "\n.local l_0 \"a\"\n.string s_1 \"1\"\n.local l_1 \"b\"\n lineno 1\n pushl l_1\n pushc s_1\n elem"
       "\n pushl l_0\n refer\n.version 1.5" +
           kEnd},
      // A file included only in another configuration is not opened.
      {"<ZtIFDEF NAME=\"X\"><ZtINCLUDE FILE=\"nowhere.zt\"><ZtINCLUDE FILE=\"nowhere.zt\" INTERPRET=\"off\">"
       "</ZtIFDEF>",
       {},
       "\n lineno 1" + kEnd},
      // The code after the false block writes its own line again.
      {"\n<ZtIFDEF NAME=\"X\"><ZtEVAL EXPR=\"{1}\"></ZtIFDEF><ZtEVAL EXPR=\"{2}\">",
       {},
       "\n.string s_1 \"\n\"\n pushc s_1\n out_comp\n lineno 2\n pushi 2\n out" + kEnd},
      // A block of the other configuration takes no localized ID: the live one keeps its own.
      {"<ZtIFDEF NAME=\"X\"><ZtLOCALIZED ID=\"x\"></ZtLOCALIZED></ZtIFDEF>"
       "<ZtIFNDEF NAME=\"X\"><ZtLOCALIZED ID=\"x\"></ZtLOCALIZED></ZtIFNDEF>",
       {},
       "\n.string s_1 \"x\"\n lineno 1\n localize s_1" + kEnd},
      // Page text of a false block is not part of the localized text around it.
      {"<ZtLOCALIZED ID=\"a\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">Hello<ZtIFDEF NAME=\"X\"> debug</ZtIFDEF>!"
       "</ZtLOCALIZED-TEXT></ZtLOCALIZED>",
       {},
       "\n.localized \"en\" \"a\" \"Hello!\"\n.string s_1 \"a\"\n lineno 1\n localize s_1" + kEnd},
      // Nor does its text count as a second text of the live block.
      {"<ZtLOCALIZED ID=\"a\"><ZtIFDEF NAME=\"X\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">x</ZtLOCALIZED-TEXT></ZtIFDEF>"
       "<ZtLOCALIZED-TEXT LANGUAGE=\"de\">y</ZtLOCALIZED-TEXT></ZtLOCALIZED>",
       {},
       "\n.localized \"de\" \"a\" \"y\"\n.string s_1 \"a\"\n lineno 1\n localize s_1" + kEnd},
  };
  for (Row const& row : rows) {
    Compiled r = Compile(row.source, 5.51, row.defines);
    EXPECT_EQ(row.code, r.code) << row.source;
    EXPECT_EQ("", r.errors) << row.source;
    EXPECT_EQ("", Assembly_Errors(r.text)) << row.source;
  }
}

// A block opened in one conditional block and closed in another has no opening or no closing tag in some
// configuration.
TEST(ConditionalCompilation, BlocksCloseInTheConditionalBlockTheyOpenedIn) {
  Check_Cases({
      {"<ZtIFDEF NAME=\"X\"><ZtASSIGNARRAY NAME=\"l.a\" VALUE=\"v\"></ZtIFDEF><ZtDIMENSION INDEX=\"1\">"
       "</ZtASSIGNARRAY>",
       nullptr,
       "1: CE_119: Found </ZtASSIGNARRAY> without matching <ZtASSIGNARRAY>\n"
       "1: CE_165: Found <ZtASSIGNARRAY> without matching </ZtASSIGNARRAY>\n"},
      {"<ZtREFERENCEARRAY NAME=\"l.a\" VARIABLE=\"l.b\"><ZtIFNDEF NAME=\"X\"></ZtREFERENCEARRAY></ZtIFNDEF>",
       nullptr,
       "1: CE_119: Found </ZtREFERENCEARRAY> without matching <ZtREFERENCEARRAY>\n"
       "1: CE_165: Found <ZtREFERENCEARRAY> without matching </ZtREFERENCEARRAY>\n"},
      {"<ZtIFDEF NAME=\"A\"><ZtLOCALIZED ID=\"a\"></ZtIFDEF><ZtIFDEF NAME=\"B\"></ZtLOCALIZED></ZtIFDEF>", nullptr,
       "1: CE_232: Found </ZtLOCALIZED> without matching <ZtLOCALIZED>\n"
       "1: CE_165: Found <ZtLOCALIZED> without matching </ZtLOCALIZED>\n"},
      {"<ZtLOCALIZED ID=\"a\"><ZtIFDEF NAME=\"X\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">x</ZtIFDEF>"
       "</ZtLOCALIZED-TEXT></ZtLOCALIZED>",
       nullptr,
       "1: CE_232: Found </ZtLOCALIZED-TEXT> without matching <ZtLOCALIZED-TEXT>\n"
       "1: CE_165: Found <ZtLOCALIZED-TEXT> without matching </ZtLOCALIZED-TEXT>\n"},
  });
}

}  // namespace
