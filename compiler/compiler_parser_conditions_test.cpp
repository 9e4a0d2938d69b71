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
      // An expression given up in the false block leaves nothing to be written after it.
      {"[<ZtIFDEF NAME=\"X\"><ZtEVAL EXPR=\"{-1.5e}\"></ZtIFDEF>]<ZtEVAL EXPR=\"{2}\">",
       {},
       "\n.string s_1 \"[\"\n pushc s_1\n out_comp\n.string s_2 \"]\"\n pushc s_2\n out_comp\n lineno 1\n pushi 2"
       "\n out" +
           kEnd},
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

// Code for another configuration (another engine version, say) is not
// compiled: it says nothing, even with every warning made an error, but what
// decides where it ends.
TEST(ConditionalCompilation, LeftOutCodeSaysNothingButWhereItEnds) {
  struct Row {
    double target;
    std::string code;
    char const* left_out;  // the diagnostics when NEWENGINE is not defined
  } const rows[] = {
      {5.1, "<ZtCALL ACTION=\"a\" METHOD=\"GET\" FLAGS=\"1\"></ZtCALL>", ""},
      {5.0, "<ZtCALL ACTION=\"a\" METHOD=\"GET\" CERTVALUE=\"c\"></ZtCALL>", ""},
      {5.51, "<ZtASSIGN NAME=\"l.a\" VALUE=\"1\" FROBNICATE=\"x\">", ""},
      {5.51, "<ZtEVAL EXPR=\"{'a' + 1}\">", ""},
      {5.51, "<ZtFUNCTION NAME=\"f\" STANDARDOUTPUTLEVEL=\"bogus\"></ZtFUNCTION>", ""},
      {5.51, "<ZtNEWTAG>", ""},
      {5.51, "<ZtEVAL EXPR=\"{a}\">", ""},
      {4.1, "<ZtCAPTURE VARIABLE=\"l.x\"></ZtCAPTURE>", ""},
      {5.51, "<ZtIF></ZtIF><ZtEVAL EXPR=\"{(1}\"><ZtDO FILE=\"x\" VALUE=\"{f(}\">", ""},
      {5.51, "</ZtWHILE><ZtFUNCTION NAME=\"9\"></ZtFUNCTION><expression>", ""},
      // Tag syntax decides where the closing tag is: here it is lost.
      {5.51, "<ZtEVAL EXPR=",
       "1: CE_105: Found '<' when looking for value\n1: CE_165: Found <ZtIFDEF> without matching </ZtIFDEF>\n"},
      {5.51, "<ZtIFNDEF NAME=\"X\"></ZtIFDEF>",
       "1: CE_113: </ZtIFDEF> found when expecting </ZtIFNDEF>\n"},
      {5.51, std::string("a\0b", 3), "1: CE_241: Found a NUL byte: source files are text without NUL bytes\n"},
      {5.51, "<!-- x", "1: CE_111: Found end of file while looking for -->\n"},
  };
  for (Row const& row : rows) {
    std::string source = "<ZtIFDEF NAME=\"NEWENGINE\">" + row.code + "</ZtIFDEF>";
    for (bool defined : {true, false}) {
      TestApplication app;
      app.target_version = row.target;
      app.CommandLine_Process_Option('p', "all");
      app.CommandLine_Process_Option('X', "all");
      if (defined) app.CommandLine_Process_Option('D', "NEWENGINE");
      std::string assembly;
      int status = Compile_Text(source, app, &assembly);
      if (defined) {
        // Compiled, the same code is refused.
        EXPECT_EQ(1, status) << row.code;
        EXPECT_NE("", app.errors) << row.code;
      } else {
        EXPECT_EQ(row.left_out, Strip_File(app.errors)) << row.code;
        EXPECT_EQ(*row.left_out ? 1 : 0, status) << row.code;
      }
    }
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
      // Both left out: the closing tag, not compiled, says nothing; the block it leaves open does, at the end.
      {"<ZtIFDEF NAME=\"A\"><ZtLOCALIZED ID=\"a\"></ZtIFDEF><ZtIFDEF NAME=\"B\"></ZtLOCALIZED></ZtIFDEF>", nullptr,
       "1: CE_165: Found <ZtLOCALIZED> without matching </ZtLOCALIZED>\n"},
      {"<ZtLOCALIZED ID=\"a\"><ZtIFDEF NAME=\"X\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">x</ZtIFDEF>"
       "</ZtLOCALIZED-TEXT></ZtLOCALIZED>",
       nullptr,
       "1: CE_232: Found </ZtLOCALIZED-TEXT> without matching <ZtLOCALIZED-TEXT>\n"
       "1: CE_165: Found <ZtLOCALIZED-TEXT> without matching </ZtLOCALIZED-TEXT>\n"},
  });
}

}  // namespace
