#include <gtest/gtest.h>

#include "compiler/compile_test_support.h"

namespace {

using namespace compile_test;

// An array block assigns at its closing tag, so one without its closing tag or its NAME has no sound code.
TEST(ArrayBlocks, UnclosedOrNamelessBlocksAreRefused) {
  Case const cases[] = {
      {"<ZtASSIGNARRAY NAME=\"l.a\" VALUE=\"v\">\n<ZtDIMENSION INDEX=\"1\">", nullptr,
       "1: CE_165: Found <ZtASSIGNARRAY> without matching </ZtASSIGNARRAY>\n"},
      {"\n<ZtREFERENCEARRAY NAME=\"l.a\" VARIABLE=\"l.b\" COPY=\"1\"/>", nullptr,
       "2: CE_165: Found <ZtREFERENCEARRAY> without matching </ZtREFERENCEARRAY>\n"},
      // Nothing is stored into an empty name.
      {"<ZtASSIGNARRAY VALUE=\"hello\"><ZtDIMENSION INDEX=\"1\"></ZtASSIGNARRAY>",
       "\n.string s_1 \"hello\"\n.string s_2 \"1\"", "1: CE_230: ZtASSIGNARRAY requires the NAME attribute\n"},
      // After the end of a closed block nothing is left to report.
      {"<ZtASSIGNARRAY NAME=\"l.a\" VALUE=\"v\"><ZtDIMENSION INDEX=\"1\"></ZtASSIGNARRAY>",
       "\n.local l_0 \"a\"\n.string s_1 \"v\"\n.string s_2 \"1\"\n lineno 1\n pushc s_1\n pushl l_0\n pushc s_2"
       "\n elem\n store\n; end of compiled file\n",
       ""},
  };
  for (Case const& c : cases) Check(c);
  EXPECT_EQ("", Assembly_Errors(Compile(cases[3].source).text));
}

}  // namespace
