/*
 * Pins the code and messages that the compiler produces for the database tags. One table compiles
 * a single tag per row and reduces the result to its instructions through Instructions, so that
 * the number and order of pushes before each opcode, and the version directive an opcode brings,
 * stand in one string. The other table hands sources that lack an attribute or hold a bad one to
 * Check_Cases with the exact diagnostics. The cases share no state, so a row can be added or moved
 * freely.
 */
#include <gtest/gtest.h>

#include <string>

#include "compiler/compile_test_support.h"

namespace {

using namespace compile_test;

// The instruction lines of a compilation, without directives and line marks.
std::string Instructions(std::string const& code) {
  // Each kept line ends in ";", so " pushc s_1" becomes "pushc s_1;" and a whole compilation fits
  // in one string. Lines such as .string start with a dot and fall out, so a row fixes which
  // constant is pushed where, but not the text behind s_1 or s_2.
  std::string out;
  size_t at = 0;
  while (at < code.size()) {
    size_t end = code.find('\n', at);
    // The last line may lack its newline. Then the rest of the text is the line, and at moves past
    // the end, which stops the loop.
    if (end == std::string::npos) end = code.size();
    std::string line = code.substr(at, end - at);
    // An instruction starts with one blank, which is cut off. The comparison covers the 7
    // characters of " lineno", blank included, so line marks are dropped.
    if (line.size() > 1 && line[0] == ' ' && line.compare(0, 7, " lineno") != 0) out += line.substr(1) + ";";
    // A version directive has no leading blank and is kept whole, because it belongs to what rows
    // such as ZtCOMMIT and ZtTRANSACT promise.
    if (line.compare(0, 8, ".version") == 0) out += line + ";";
    at = end + 1;
  }
  return out;
}

TEST(DatabaseTags, PushCountsInstructionsAndVersions) {
  // "" is the empty string constant, "1" the default row count.
  struct Row {
    // The tag, compiled alone.
    char const* source;
    // What Instructions must return for it, in order of output.
    char const* instructions;
  } const rows[] = {
      {"<ZtOPEN NAME=\"n\" DATABASE=\"d\">", "pushc s_1;pushc s_2;pushc s_3;pushc s_3;pushc s_3;pushc s_3;dbopen;"},
      {"<ZtOPEN NAME=\"n\" DATABASE=\"d\" FLAGS=\"f\">",
       "pushc s_1;pushc s_2;pushc s_4;pushc s_4;pushc s_4;pushc s_4;pushc s_3;dbopenf;.version 1.2;"},
      {"<ZtCLOSE NAME=\"n\">", "pushc s_1;dbclose;"},
      {"<ZtSKIP NAME=\"n\">", "pushc s_1;pushc s_3;pushc s_2;dbskip;"},
      {"<ZtSKIP NAME=\"n\" ROWS=\"2\">", "pushc s_1;pushc s_3;pushc s_2;dbskip;"},
      {"<ZtGO NAME=\"n\">", "pushc s_1;pushc s_3;pushc s_2;dbgo;"},
      {"<ZtPRIMARY VIEW=\"v\">", "pushc s_2;pushc s_1;pushc s_2;dbprimary;"},
      {"<ZtFIND NAME=\"n\" VALUE=\"v\" EXACT>", "pushc s_1;pushc s_4;pushc s_2;pushc s_3;dbfind;"},
      {"<ZtSETINDEX NAME=\"n\" INDEXES=\"i\">", "pushc s_1;pushc s_3;pushc s_2;dbsetindex;"},
      {"<ZtUPDATE NAME=\"n\">", "pushc s_1;pushc s_2;dbupdate;"},
      {"<ZtDELETE NAME=\"n\">", "pushc s_1;pushc s_2;dbdelete;"},
      {"<ZtUNDELETE NAME=\"n\">", "pushc s_1;pushc s_2;dbundelete;"},
      {"<ZtADD NAME=\"n\">", "pushc s_1;pushc s_2;dbadd;"},
      {"<ZtPACK NAME=\"n\">", "pushc s_1;dbpack;"},
      {"<ZtREINDEX NAME=\"n\">", "pushc s_1;dbreindex;"},
      {"<ZtCREATE NAME=\"n\" DATABASE=\"d\" FIELDS=\"f\">", "pushc s_1;pushc s_2;pushc s_4;pushc s_3;dbcreate;"},
      {"<ZtREVEALSTRUCTURE NAME=\"n\" DATABASE=\"d\" VARIABLE=\"l.v\">",
       "pushc s_1;pushc s_3;pushc s_2;dbrevealdb;pushc s_1;pushc s_3;pushl l_0;dbrevealagg;"},
      {"<ZtOPENVIEW VIEW=\"v\" QUERY=\"q\">", "pushc s_3;pushc s_1;pushc s_2;pushc s_3;dbopenview;"},
      {"<ZtCLOSEVIEW VIEW=\"v\">", "pushc s_2;pushc s_1;dbcloseview;"},
      {"<ZtQUERY QUERY=\"q\" FIELDS=\"l.a, d.b\">", "pushc s_2;pushc s_1;pushc s_3;dbquery;"},
      {"<ZtFILTER NAME=\"n\" FILTER=\"{x eq 1}\">", "pushc s_1;pushc s_3;pushc s_2;dbfilter;"},
      {"<ZtFILTER NAME=\"n\" FILTER=\"  \">", "pushc s_1;pushc s_2;pushc s_2;dbfilter;"},
      {"<ZtCOMMIT NAME=\"n\">", "pushc s_1;dbcommit;.version 1.2;"},
      {"<ZtROLLBACK NAME=\"n\">", "pushc s_1;dbrollback;.version 1.2;"},
      {"<ZtTRANSACT NAME=\"n\">", "pushc s_1;dbtransact;.version 1.5;"},
      {"<ZtDBCOMMAND NAME=\"n\" COMMAND=\"c\">", "pushc s_1;pushc s_2;pushc s_3;dbcommand;.version 1.5;"},
      {"<ZtMAKEINDEX NAME=\"n\" INDEXFILE=\"i\" EXPRESSION=\"{x}\">",
       "pushc s_1;pushc s_2;pushc s_3;pushc s_4;dbmakeindex;"},
  };
  for (Row const& row : rows) {
    Compiled r = Compile(row.source);
    // The full code is printed next to the source on failure, since the reduced string hides the
    // directives that tell what each constant holds.
    EXPECT_EQ(row.instructions, Instructions(r.code)) << row.source << r.code;
    // A row must also compile without a diagnostic, or matching code could hide a complaint.
    EXPECT_EQ("", r.errors) << row.source;
  }
}

TEST(DatabaseTags, RequiredAttributesAndFieldLists) {
  // Each row holds the source, the expected code and the expected messages in order of report. The
  // ZtMAKEINDEX row with code shows that a missing attribute does not stop generation: the empty
  // constant s_3 is pushed in its place. In the FIELDS list "l.a, a, l., " the three bad items get
  // one warning each, and the blank after the last comma counts as an item.
  Check_Cases({
      {"<ZtOPEN NAME=\"n\">", nullptr, "1: CE_157: ZtOPEN requires NAME and DATABASE attributes\n"},
      {"<ZtPRIMARY>", nullptr, "1: CE_169: ZtPRIMARY needs the NAME, VIEW, or INDEX attribute\n"},
      {"<ZtCREATE NAME=\"n\" FIELDS=\"f\">", nullptr,
       "1: CE_149: ZtCREATE requires the NAME and DATABASE attributes\n"},
      {"<ZtCREATE NAME=\"n\" DATABASE=\"d\">", nullptr, "1: CE_148: ZtCREATE requires the FIELDS attribute\n"},
      {"<ZtREVEALSTRUCTURE NAME=\"n\">", nullptr,
       "1: CE_142: ZtREVEALSTRUCTURE requires the DATABASE or the VARIABLE attribute\n"},
      {"<ZtQUERY NAME=\"n\">", nullptr, "1: CE_161: ZtQUERY requires the QUERY attribute\n"},
      {"<ZtOPENVIEW QUERY=\"q\">", nullptr, "1: CE_161: ZtOPENVIEW requires the VIEW attribute\n"},
      {"<ZtOPENVIEW VIEW=\"v\">", nullptr, "1: CE_161: ZtOPENVIEW requires the QUERY attribute\n"},
      {"<ZtFILTER NAME=\"n\" FILTER=\"{x}\" FILTER_TYPE=\"other\">", nullptr,
       "1: CE_134: Unknown filter type \"other\"\n"},
      {"<ZtMAKEINDEX NAME=\"n\" EXPRESSION=\"{x}\">", "\n.string s_1 \"n\"\n.string s_2 \"x\"\n lineno 1\n pushc s_1"
       "\n.string s_3 \"\"\n pushc s_3\n pushc s_2\n pushc s_3\n dbmakeindex",
       "1: CE_138: ZtMAKEINDEX requires the INDEXFILE attribute\n"},
      {"<ZtMAKEINDEX NAME=\"n\" INDEXFILE=\"i\">", nullptr,
       "1: CE_139: ZtMAKEINDEX requires the EXPRESSION attribute\n"
       "1: CE_139: ZtMAKEINDEX requires an expression in the EXPRESSION attribute\n"},
      {"<ZtMAKEINDEX NAME=\"n\" INDEXFILE=\"i\" EXPRESSION=\"{ }\">", nullptr,
       "1: CE_139: ZtMAKEINDEX requires an expression in the EXPRESSION attribute\n"},
      {"<ZtQUERY QUERY=\"q\" FIELDS=\"l.a, a, l., \">", nullptr,
       "1: CW_18: Unscoped variable \"a\"\n1: CW_18: Empty variable \"l.\"\n1: CW_18: Empty variable\n"},
      {"<ZtQUERY QUERY=\"q\" FIELDS=\"x.d.y,G.b\">", nullptr, ""},
  });
}

}  // namespace
