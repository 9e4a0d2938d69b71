/*
 * Compiles short tag sources and compares the resulting assembly text and diagnostics with
 * expected strings. Compile returns the generated code, the errors, the full text and a status;
 * the tables pair a source with what it must produce, and a null code or request in the loops
 * written out here means that only the diagnostics are compared. Constants and labels are numbered
 * within one compile, so an expected string such as s_2 or L_end_1 also fixes the order in which
 * values and blocks are met. One test instead sweeps the tag table, to keep its list of sources in
 * step with the vocabulary.
 */
#include <gtest/gtest.h>

#include <ctype.h>

#include <string>

#include "compiler/compile_test_support.h"

namespace {

using namespace compile_test;

// The last attribute given decides how many values are pushed. With ACTION and METHOD alone the
// count is 2 and is raised to 5. TIMEOUT is element 8, so the count is 9 and stays 9; FLAGS is
// element 11 and gives 12. Below 5.0, up to 5 values select http, up to 8 select http_cf, and
// TIMEOUT is refused with CE_214.
TEST(CallTag, RequestByTargetVersionAndValueCount) {
  struct Row {
    // Compared with thresholds as a plain number: CERTVALUE passes at 5.24 and is refused at 5.2,
    // because the test in the compiler is version < 5.24.
    double target;
    // Appended directly behind METHOD="m", so a value that is not blank has to begin with a space.
    char const* attributes;
    // Null where only the diagnostics matter, both for refused requests and for accepted ones at
    // the lowest version that allows them.
    char const* request;  // the text from spush to the label of the block start
    // The order of the checks shows here: PIN-DIGEST alone at 5.32 reports the version, CE_225,
    // and only a newer engine gets as far as CE_226 for the missing partner.
    char const* errors;
  } const rows[] = {
      {5.51, "", " spush\n.version 1.7\n pushc s_1\n pushc s_2\n pushc s_3\n pushc s_3\n pushc s_3\n httpn L_end_1, 5",
       ""},
      {5.0, " TIMEOUT=\"9\"", " spush\n.version 1.7\n pushc s_1\n pushc s_2\n pushc s_4\n pushc s_4\n pushc s_4"
       "\n pushc s_4\n pushc s_4\n pushc s_4\n pushc s_3\n httpn L_end_1, 9", ""},
      {4.1, " CONTENT-TYPE=\"t\"", " spush\n pushc s_1\n pushc s_2\n pushc s_4\n pushc s_4\n pushc s_3\n http L_end_1", ""},
      {4.1, " HEADERS=\"h\"", " spush\n.version 1.4\n pushc s_1\n pushc s_2\n pushc s_4\n pushc s_4\n pushc s_4"
       "\n pushc s_4\n pushc s_4\n pushc s_3\n http_cf L_end_1",
       "1: CW_13: Tag implements features that are not supported by Oxel Drumbel version v4.1\n"},
      {5.24, " CERTVALUE=\"c\"", nullptr, ""},
      {5.33, " PIN-ALGORITHM=\"a\" PIN-DIGEST=\"d\"", nullptr, ""},
      {5.33, " FLAGS=\"1\"", " spush\n.version 1.7\n pushc s_1\n pushc s_2\n pushc s_4\n pushc s_4\n pushc s_4"
       "\n pushc s_4\n pushc s_4\n pushc s_4\n pushc s_4\n pushc s_4\n pushc s_4\n pushc s_3\n httpn L_end_1, 12", ""},
      {4.1, " TIMEOUT=\"9\"", nullptr, "1: CE_214: Engine version 4.1 does not support the TIMEOUT attribute to ZtCALL\n"},
      {5.2, " CERTVALUE=\"c\"", nullptr,
       "1: CE_222: Engine version 5.2 does not support the CERTVALUE attribute to ZtCALL\n"},
      {5.51, " CERTFILE=\"f\" CERTVALUE=\"c\"", nullptr,
       "1: CE_221: ZtCALL tag may not have both CERTFILE and CERTVALUE attributes\n"},
      {5.24, " FLAGS=\"1\"", nullptr, "1: CE_224: Engine version 5.24 does not support the FLAGS attribute to ZtCALL\n"},
      {5.32, " PIN-DIGEST=\"d\"", nullptr,
       "1: CE_225: Engine version 5.32 does not support the PIN-ALGORITHM / PIN-DIGEST attributes to ZtCALL\n"},
      {5.51, " PIN-DIGEST=\"d\"", nullptr, "1: CE_226: ZtCALL tag requires values for both PIN-ALGORITHM and PIN-DIGEST\n"},
  };
  for (Row const& row : rows) {
    std::string source = std::string("<ZtCALL ACTION=\"a\" METHOD=\"m\"") + row.attributes + "></ZtCALL>";
    Compiled r = Compile(source, row.target);
    // Compared before the request text, and with EXPECT, so a wrong message does not hide a wrong
    // instruction in the same row.
    EXPECT_EQ(row.errors, Strip_File(r.errors)) << source << " at " << row.target;
    if (row.request) {
      // The spush is queued before Generate_Call runs, so the slice also holds a .version
      // directive that the call adds.
      size_t from = r.code.find(" spush");
      // The start label is queued only after Generate_Call has succeeded, which makes it the end
      // of the request. Its number is 1 because the block is the first to take a label.
      size_t to = r.code.find("\nL_start_1:");
      // These two must stop the test: substr throws when from is npos, and with to at npos the
      // slice would run on to the end of the code.
      ASSERT_NE(std::string::npos, from) << r.code;
      ASSERT_NE(std::string::npos, to) << r.code;
      std::string request = r.code.substr(from, to - from);
      // Directives of new constants are not part of the request.
      std::string kept;
      size_t at = 0;
      while (at < request.size()) {
        size_t end = request.find('\n', at);
        // The slice stops before the newline of its last line, so that line has no terminator.
        // Using the size as its end makes at one more than the size, which ends the loop.
        if (end == std::string::npos) end = request.size();
        std::string line = request.substr(at, end - at);
        // Both prefixes are seven characters long, counting the leading space of " lineno". The
        // newline goes in front of a kept line, never behind it, so the result has no trailing
        // newline, like the expected strings.
        if (line.compare(0, 7, ".string") != 0 && line.compare(0, 7, " lineno") != 0) kept += (kept.empty() ? "" : "\n") + line;
        at = end + 1;
      }
      EXPECT_EQ(row.request, kept) << source << " at " << row.target;
      // The spop that balances the earlier spush stands after L_end_1, so code that leaves through
      // the end label passes it as well.
      EXPECT_NE(std::string::npos, r.code.find("L_start_1:\n http_loop L_start_1\nL_end_1:\n spop")) << r.code;
    }
  }
  // Without METHOD the block is refused before it is pushed on call_block_stack, so the closing
  // tag finds no open block and reports a second error.
  Check({"<ZtCALL ACTION=\"a\"></ZtCALL>", nullptr,
         "1: CE_131: ZtCALL tag requires ACTION and METHOD attributes\n"
         "1: CE_143: Found closing ZtCALL tag without matching start ZtCALL\n"});
}

// The four loop blocks share one table in the compiler, and these cases tell its rows apart. A
// stop emits the block's stop instruction with the end label. A continue emits the loop
// instruction back to the start label and then a jmp to the end label, for when the loop does not
// go back. ZtPOPDELETE emits pop3_delete with no label at all.
TEST(LoopBlocks, FramesStopsAndContinues) {
  // Points that are easy to upset: ZtCOMMERCE pushes its three values before the spush, while
  // ZtCALL pushes them after it. A FILTER of blanks counts as empty, so three values and import
  // are used instead of importf. An unknown filter type is refused before the block is pushed,
  // hence the extra CE_143 for the closing tag.
  Check_Cases({
      {"<ZtPOP MAILHOST=\"h\" LOGIN=\"l\" PASSWORD=\"p\" DIRECTORY=\"d\"><ZtPOPDELETE><ZtPOPSTOP><ZtPOPCONTINUE>"
       "</ZtPOP>",
       "\n.string s_1 \"h\"\n.string s_2 \"l\"\n.string s_3 \"p\"\n.string s_4 \"d\"\n lineno 1\n pushc s_1"
       "\n pushc s_2\n pushc s_3\n pushc s_4\n pop3 L_end_1\nL_start_1:\n pop3_delete\n pop3_stop L_end_1"
       "\n pop3_loop L_start_1\n jmp L_end_1\n pop3_loop L_start_1\nL_end_1:\n; end of compiled file\n",
       ""},
      {"<ZtCOMMERCE METHOD=\"m\"><ZtCOMMERCESTOP></ZtCOMMERCE>",
       "\n.string s_1 \"m\"\n lineno 1\n pushc s_1\n.string s_2 \"\"\n pushc s_2\n pushc s_2\n spush"
       "\n commerce L_end_1\nL_start_1:\n commerce_stop L_end_1\n commerce_loop L_start_1\nL_end_1:\n spop"
       "\n; end of compiled file\n",
       ""},
      {"<ZtIMPORT FILE=\"f\" DELIMITER=\",\" FIELDS=\"a\" FILTER=\"  \"><ZtIMPORTSTOP></ZtIMPORT>",
       "\n.string s_1 \"f\"\n.string s_2 \",\"\n.string s_3 \"a\"\n lineno 1\n pushc s_1\n pushc s_2\n pushc s_3"
       "\n import L_end_1\nL_start_1:\n import_stop L_end_1\n import_loop L_start_1\nL_end_1:\n; end of compiled file\n",
       ""},
      {"<ZtEXPORT FILE=\"f\" DELIMITER=\",\" FIELDS=\"a\">",
       "\n.string s_1 \"f\"\n.string s_2 \",\"\n.string s_3 \"a\"\n lineno 1\n pushc s_1\n pushc s_2\n pushc s_3"
       "\n export\n; end of compiled file\n",
       ""},
      {"<ZtPOP MAILHOST=\"h\"></ZtPOP>", nullptr,
       "1: CE_141: ZtPOP requires the MAILHOST, LOGIN, PASSWORD, and DIRECTORY attributes\n"
       "1: CE_143: Found closing ZtPOP tag without matching start ZtPOP\n"},
      {"<ZtCOMMERCE></ZtCOMMERCE>", nullptr,
       "1: CE_132: ZtCOMMERCE tag requires METHOD attribute\n"
       "1: CE_143: Found closing ZtCOMMERCE tag without matching start ZtCOMMERCE\n"},
      {"<ZtIMPORT FILE=\"f\">", nullptr, "1: CE_137: ZtIMPORT requires FILE, FIELDS, and DELIMITER attributes\n"},
      {"<ZtIMPORT FILE=\"f\" DELIMITER=\",\" FIELDS=\"a\" FILTER=\"{x}\" FILTER_TYPE=\"bad\"></ZtIMPORT>", nullptr,
       "1: CE_134: Unknown filter type \"bad\"\n1: CE_143: Found closing ZtIMPORT tag without matching start ZtIMPORT\n"},
      {"<ZtEXPORT>", nullptr, "1: CE_152: ZtEXPORT requires the FILE, FIELDS, and DELIMITER attributes\n"},
      {"<ZtPOPSTOP>", nullptr, "1: CE_160: ZtPOPSTOP not in ZtPOP block\n"},
      {"<ZtPOPDELETE>", nullptr, "1: CE_159: ZtPOPDELETE not in ZtPOP block\n"},
      {"<ZtCALLSTOP>", nullptr, "1: CE_147: ZtCALLSTOP not in ZtCALL block\n"},
      {"<ZtCOMMERCESTOP>", nullptr, "1: CE_150: ZtCOMMERCESTOP not in ZtCOMMERCE block\n"},
      {"<ZtIMPORTSTOP>", nullptr, "1: CE_155: ZtIMPORTSTOP not in ZtIMPORT block\n"},
      {"<ZtPOPCONTINUE>", nullptr, "1: CE_197: Found <ZtPOPCONTINUE> outside of a <ZtPOP> block\n"},
      {"<ZtCALLCONTINUE>", nullptr, "1: CE_199: Found <ZtCALLCONTINUE> outside of a <ZtCALL> block\n"},
      {"<ZtCOMMERCECONTINUE>", nullptr, "1: CE_200: Found <ZtCOMMERCECONTINUE> outside of a <ZtCOMMERCE> block\n"},
      {"<ZtIMPORTCONTINUE>", nullptr, "1: CE_196: Found <ZtIMPORTCONTINUE> outside of a <ZtIMPORT> block\n"},
      {"</ZtCALL>", nullptr, "1: CE_143: Found closing ZtCALL tag without matching start ZtCALL\n"},
      {"</ZtIMPORT>", nullptr, "1: CE_143: Found closing ZtIMPORT tag without matching start ZtIMPORT\n"},
  });
}

TEST(MailTag, OneOpenBlock) {
  // In the nested case the inner tag is refused while open_smtp keeps the outer block. The single
  // closing tag therefore ends the outer one, and no further error follows.
  Check_Cases({
      {"<ZtSMTP TO=\"t\" FROM=\"f\" MAILHOST=\"h\">x</ZtSMTP>", nullptr, ""},
      {"<ZtSMTP TO=\"t\" FROM=\"f\">", nullptr, "1: CE_163: ZtSMTP tag missing FROM, TO, or MAILHOST attribute\n"},
      {"<ZtSMTP TO=\"t\" FROM=\"f\" MAILHOST=\"h\"><ZtSMTP TO=\"t\" FROM=\"f\" MAILHOST=\"h\"></ZtSMTP>", nullptr,
       "1: CE_162: ZtSMTP blocks cannot be nested\n"},
      {"</ZtSMTP>", nullptr, "1: CE_129: Found </ZtSMTP> without <ZtSMTP> tag\n"},
  });
  Compiled r = Compile("<ZtSMTP TO=\"t\" FROM=\"f\" MAILHOST=\"h\">x</ZtSMTP>");
  EXPECT_NE(std::string::npos, r.code.find(" smtp L_end_1\n")) << r.code;
  // The end label comes after smtp_end, so a jump to L_end_1 skips that instruction.
  EXPECT_NE(std::string::npos, r.code.find(" smtp_end\nL_end_1:\n")) << r.code;
}

TEST(LocalizedTags, TextsIdsAndTokens) {
  // Two texts in one block are the smallest case that needs file version 1.8: the count reaches 2
  // at the second opening tag, so .version appears between the two .localized directives.
  Compiled r = Compile(
      "<ZtLOCALIZED ID=\"greet\" NAME=\"l.v\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">Hi</ZtLOCALIZED-TEXT>"
      "<ZtLOCALIZED-TEXT LANGUAGE=\"fr\">Salut</ZtLOCALIZED-TEXT></ZtLOCALIZED>x");
  // The texts go into directives and not into page output. The ID becomes a constant only at the
  // closing tag, and since NAME is given, localizev leaves a value that popl stores. Output flags
  // are restored after that, so the trailing x is written as page text.
  EXPECT_EQ(
      "\n.local l_0 \"v\"\n.localized \"en\" \"greet\" \"Hi\"\n.version 1.8\n.localized \"fr\" \"greet\" \"Salut\""
      "\n.string s_1 \"greet\"\n lineno 1\n localizev s_1\n popl l_0\n.string s_2 \"x\"\n pushc s_2\n out_comp" +
          kEnd,
      r.code);
  EXPECT_EQ("", r.errors);

  // Used ids and missing ids get generated ones; a generated id never repeats one in use.
  r = Compile(
      "<ZtLOCALIZED ID=\"a-0\"></ZtLOCALIZED><ZtLOCALIZED ID=\"a\"></ZtLOCALIZED><ZtLOCALIZED ID=\"a\">"
      "</ZtLOCALIZED><ZtLOCALIZED></ZtLOCALIZED>");
  EXPECT_NE(std::string::npos, r.code.find(".string s_1 \"a-0\""));
  EXPECT_NE(std::string::npos, r.code.find(".string s_2 \"a\""));
  // The second "a" is in use and so is "a-0", so the search moves on to "a-1" and leaves the
  // counter at 2.
  EXPECT_NE(std::string::npos, r.code.find(".string s_3 \"a-1\""));
  // With no ID the stem is the current file. The counter is shared by all stems, so the number
  // continues at 2.
  EXPECT_NE(std::string::npos, r.code.find(".string s_4 \"t.zt-2\""));
  EXPECT_EQ("", r.errors);

  // A refused inner text is counted, and its closing tag only lowers that count; the outer text
  // then closes normally and one error remains. A text without LANGUAGE is reported at its closing
  // tag. A token is allowed outside a block, and poplvnc receives its NAME as written.
  Check_Cases({
      {"<ZtLOCALIZED ID=\"i\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\"><ZtLOCALIZED-TEXT></ZtLOCALIZED-TEXT></ZtLOCALIZED-TEXT>"
       "</ZtLOCALIZED>",
       nullptr,
       "1: CE_127: Found ZtLOCALIZED-TEXT inside a ZtLOCALIZED-TEXT block\n"},
      {"<ZtLOCALIZED ID=\"i\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\"><ZtLOCALIZED-TOKEN NAME=\"l.a\" VALUE=\"1\">"
       "</ZtLOCALIZED-TEXT></ZtLOCALIZED>",
       nullptr, "1: CE_127: Found ZtLOCALIZED-TOKEN inside a ZtLOCALIZED-TEXT block\n"},
      {"<ZtLOCALIZED ID=\"i\"><ZtLOCALIZED-TEXT></ZtLOCALIZED-TEXT></ZtLOCALIZED>", nullptr,
       "1: CE_140: ZtLOCALIZED-TEXT requires the LANGUAGE attribute\n"},
      // The token's NAME is a local found by name at run time.
      {"<ZtLOCALIZED-TOKEN NAME=\"l.a\" VALUE=\"1\">",
       "\n.string s_1 \"l.a\"\n.string s_2 \"1\"\n lineno 1\n pushc s_2\n poplvnc s_1\n; end of compiled file\n", ""},
  });

  // Tags inside the block that reset the attributes they use keep the block's ID and NAME.
  r = Compile(
      "<ZtLOCALIZED ID=\"g\" NAME=\"l.v\"><ZtASSIGN NAME=\"l.x\" VALUE=\"1\" MEMBER=\"m\">"
      "<ZtLOCALIZED-TEXT LANGUAGE=\"en\">Hi</ZtLOCALIZED-TEXT><ZtREFERENCE VARIABLE=\"l.a\" NAME=\"l.b\">"
      "</ZtLOCALIZED>x");
  EXPECT_NE(std::string::npos, r.code.find("\n.localized \"en\" \"g\" \"Hi\"\n")) << r.code;
  // NAME is moved out of the shared attributes when the block opens and moved back when it closes,
  // so the NAME values of ZtASSIGN and ZtREFERENCE in between cannot redirect the store.
  EXPECT_NE(std::string::npos, r.code.find("\n localizev s_3\n popl l_0\n.string s_4 \"x\"\n pushc s_4\n out_comp\n"))
      << r.code;
  EXPECT_EQ("", r.errors);
}

// Works in two directions: names in the tag table must occur in the sources, and the sources must
// compile without two particular errors. A tag added to the table needs a source here.
TEST(TagVocabulary, EveryTagCompilesWithMinimalAttributes) {
  // Each tag with the attributes it needs, opened and closed when it is a block.
  char const* const sources[] = {
      "<ZtIF EXPR=\"1\"><ZtELSEIF EXPR=\"1\"><ZtELSE></ZtIF>",
      "<ZtIMPORT FILE=\"f\" DELIMITER=\",\" FIELDS=\"a\"><ZtIMPORTSTOP><ZtIMPORTCONTINUE></ZtIMPORT>",
      "<ZtEXPORT FILE=\"f\" DELIMITER=\",\" FIELDS=\"a\">",
      "<ZtASSIGN NAME=\"l.a\" VALUE=\"1\"><ZtEVAL EXPR=\"1\"><ZtHIDE FIELDS=\"a\"><ZtEXIT>",
      "<ZtPOP MAILHOST=\"h\" LOGIN=\"l\" PASSWORD=\"p\" DIRECTORY=\"d\"><ZtPOPSTOP><ZtPOPDELETE><ZtPOPCONTINUE>"
      "</ZtPOP>",
      "<ZtSMTP TO=\"t\" FROM=\"f\" MAILHOST=\"h\"></ZtSMTP>",
      "<ZtWHILE EXPR=\"1\"><ZtWHILESTOP><ZtWHILECONTINUE></ZtWHILE>",
      "<ZtCALL ACTION=\"a\" METHOD=\"m\"><ZtCALLSTOP><ZtCALLCONTINUE></ZtCALL>",
      "<ZtFUNCTION NAME=\"f\"><ZtFUNCTIONRETURN><ZtFUNCRETURN VALUE=\"1\"></ZtFUNCTION>",
      "<ZtCOMMERCE METHOD=\"m\"><ZtCOMMERCESTOP><ZtCOMMERCECONTINUE></ZtCOMMERCE>",
      "<ZtCOMMENT>c</ZtCOMMENT><ZtDO FILE=\"f\"><ZtLOCKFILE FILE=\"f\"></ZtLOCKFILE>",
      "<ZtLOCALIZED ID=\"i\"><ZtLOCALIZED-TOKEN NAME=\"l.a\" VALUE=\"1\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">t"
      "</ZtLOCALIZED-TEXT></ZtLOCALIZED>",
      "<ZtOPEN NAME=\"n\" DATABASE=\"d\"><ZtCLOSE NAME=\"n\"><ZtSKIP NAME=\"n\"><ZtGO NAME=\"n\" ROW=\"top\">"
      "<ZtPRIMARY NAME=\"n\"><ZtFIND NAME=\"n\"><ZtSETINDEX NAME=\"n\"><ZtUPDATE NAME=\"n\"><ZtDELETE NAME=\"n\">"
      "<ZtUNDELETE NAME=\"n\"><ZtADD NAME=\"n\"><ZtMAKEINDEX NAME=\"n\" INDEXFILE=\"i\" EXPRESSION=\"{x}\">"
      "<ZtPACK NAME=\"n\"><ZtREINDEX NAME=\"n\"><ZtCREATE NAME=\"n\" DATABASE=\"d\" FIELDS=\"f\">"
      "<ZtREVEALSTRUCTURE DATABASE=\"d\"><ZtOPENVIEW VIEW=\"v\" QUERY=\"q\"><ZtCLOSEVIEW VIEW=\"v\">"
      "<ZtQUERY QUERY=\"q\"><ZtFILTER NAME=\"n\"><ZtCOMMIT><ZtROLLBACK><ZtTRANSACT><ZtDBCOMMAND COMMAND=\"c\">",
      "<OXEL ERRORMESSAGE=\"e\">",
      "<ZtASSIGNARRAY NAME=\"l.a\" VALUE=\"1\"><ZtDIMENSION INDEX=\"1\"><ZtMEMBER NAME=\"m\"></ZtASSIGNARRAY>",
      "<ZtINCLUDE FILE=\"missing.zt\" INTERPRET=\"off\">",
      "<ZtREFERENCE VARIABLE=\"l.a\" NAME=\"l.b\"><ZtREFERENCEARRAY VARIABLE=\"l.a\" NAME=\"l.b\"></ZtREFERENCEARRAY>",
      "<ZtCAPTURE VARIABLE=\"l.c\"></ZtCAPTURE>",
      "<ZtIFDEF NAME=\"A\"></ZtIFDEF><ZtIFNDEF NAME=\"A\"></ZtIFNDEF>",
      "<ZtASSEMBLY>\tnoop</ZtASSEMBLY>",
      "<ZtFOREACH ITERATOR=\"l.i\" ARRAY=\"l.a\"><ZtFOREACHSTOP><ZtFOREACHCONTINUE></ZtFOREACH>",
      "<ZtFOR INDEX=\"l.i\" COUNT=\"2\"><ZtFORSTOP><ZtFORCONTINUE></ZtFOR>",
      "<ZtASYNCHRONOUS ISOLATION=\"1\"></ZtASYNCHRONOUS><ZtASYNC></ZtASYNC>",
  };
  // Every tag of the vocabulary is among them.
  std::string all;
  // The sources can be joined without a separator because each begins with "<", so no tag name
  // runs across a seam.
  for (char const* source : sources) all += source;
  // The cast matters because tolower is undefined for negative values other than EOF, which a
  // plain char may hold.
  for (char& c : all) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (int i = 0; i < TagLookup::kRows; i++) {
    std::string name(TagLookup::tags[i].name, TagLookup::tags[i].length);
    if (name == "expression") continue;  // no tag is written with this name
    bool used = false;
    // The character after the name rules out longer names: without it "<ztif" would be found in
    // "<ztifdef", and ZtLOCALIZED in ZtLOCALIZED-TEXT.
    for (char const* end : {" ", ">", "/"}) used = used || all.find("<" + name + end) != std::string::npos;
    EXPECT_TRUE(used) << name;
  }
  for (char const* source : sources) {
    Compiled r = Compile(source);
    // Only CE_113 and CE_165 fail a source; other diagnostics are let through, as for an include
    // file that may not be found.
    EXPECT_EQ(std::string::npos, r.errors.find("CE_113")) << source << "\n" << r.errors;
    // CE_165 reports a block left open, so a block tag in the list must come with its closing tag.
    EXPECT_EQ(std::string::npos, r.errors.find("CE_165")) << source << "\n" << r.errors;
  }
}

}  // namespace

namespace {

// Localized tags compile to what they say or are refused where they stand.
TEST(LocalizedTags, OneOpenBlockTextsInsideItAndLiteralTokenNames) {
  // Several cases depend on counting refused tags. With nested blocks, the first closing tag is
  // used up by the refused inner one and the second ends block x, which also receives the text.
  // When a block closes over an open text, the text is reported at its own start and dropped, and
  // its late closing tag stays silent.
  Case const cases[] = {
      // A LANGUAGE left in the attributes by an earlier tag is not the text's own.
      {"<ZtLOCALIZED ID=\"x\"><ZtQUERY NAME=\"q\" QUERY=\"x\" FIELDS=\"l.f\"><ZtLOCALIZED-TEXT>Hello"
       "</ZtLOCALIZED-TEXT></ZtLOCALIZED>",
       nullptr, "1: CE_140: ZtLOCALIZED-TEXT requires the LANGUAGE attribute\n"},
      // Tags inside the text do not take its LANGUAGE away.
      {"<ZtLOCALIZED ID=\"x\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">Hi <ZtASSIGN NAME=\"l.q\" VALUE=\"1\">"
       "</ZtLOCALIZED-TEXT></ZtLOCALIZED>",
       "\n.local l_0 \"q\"\n.string s_1 \"1\"\n lineno 1\n pushc s_1\n popl l_0\n.localized \"en\" \"x\" \"Hi \""
       "\n.string s_2 \"x\"\n localize s_2\n; end of compiled file\n",
       ""},
      // Outside a block a text is refused, and the page text around it is still output.
      {"a<ZtLOCALIZED-TEXT LANGUAGE=\"en\">Hello</ZtLOCALIZED-TEXT>b",
       "\n.string s_1 \"a\"\n pushc s_1\n out_comp\n.string s_2 \"Hello\"\n pushc s_2\n out_comp\n.string s_3 \"b\""
       "\n pushc s_3\n out_comp",
       "1: CE_231: Found <ZtLOCALIZED-TEXT> outside of a <ZtLOCALIZED> block\n"},
      {"</ZtLOCALIZED-TEXT>b", "\n.string s_1 \"b\"\n pushc s_1\n out_comp",
       "1: CE_232: Found </ZtLOCALIZED-TEXT> without matching <ZtLOCALIZED-TEXT>\n"},
      {"</ZtLOCALIZED>", nullptr, "1: CE_232: Found </ZtLOCALIZED> without matching <ZtLOCALIZED>\n"},
      // The compiled file has one open block: the inner one is refused, the outer one keeps its ID and texts.
      {"<ZtLOCALIZED ID=\"x\"><ZtLOCALIZED ID=\"y\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">Hello</ZtLOCALIZED-TEXT>"
       "</ZtLOCALIZED></ZtLOCALIZED>after",
       "\n.localized \"en\" \"x\" \"Hello\"\n.string s_1 \"x\"\n lineno 1\n localize s_1\n.string s_2 \"after\""
       "\n pushc s_2\n out_comp",
       "1: CE_233: Nested ZtLOCALIZED blocks are not allowed\n"},
      // A text left open is reported where it began, when its block ends or at the end.
      {"<ZtLOCALIZED ID=\"x\">\n<ZtLOCALIZED-TEXT LANGUAGE=\"en\">a</ZtLOCALIZED>b</ZtLOCALIZED-TEXT>", nullptr,
       "2: CE_165: Found <ZtLOCALIZED-TEXT> without matching </ZtLOCALIZED-TEXT>\n"},
      {"<ZtLOCALIZED ID=\"x\">\n<ZtLOCALIZED-TEXT LANGUAGE=\"en\">", nullptr,
       "2: CE_165: Found <ZtLOCALIZED-TEXT> without matching </ZtLOCALIZED-TEXT>\n"
       "1: CE_165: Found <ZtLOCALIZED> without matching </ZtLOCALIZED>\n"},
      // A token needs the variable it sets, as a literal name.
      {"<ZtLOCALIZED-TOKEN VALUE=\"1\">", nullptr, "1: CE_234: ZtLOCALIZED-TOKEN requires the NAME attribute\n"},
      {"<ZtLOCALIZED-TOKEN VALUE=\"1\" NAME=\"{l.a}\">", nullptr,
       "1: CE_234: Expression not valid for ZtLOCALIZED-TOKEN NAME attribute\n"},
      // The block's NAME keeps its scope whatever a tag inside the block resolved in that element.
      {"<ZtLOCALIZED ID=\"x\" NAME=\"g.r\"><ZtFOREACH ITERATOR=\"l.i\" ARRAY=\"l.a\" INDEX=\"l.k\" COUNT=\"2\">"
       "</ZtFOREACH></ZtLOCALIZED>",
       nullptr, ""},
  };
  for (Case const& c : cases) {
    Compiled r = Compile(c.source);
    if (c.code) {
      // The cases that also report an error expect code without the "; end of compiled file" line;
      // the one that compiles cleanly expects it.
      EXPECT_EQ(c.code, r.code) << c.source;
    }
    EXPECT_EQ(c.errors, Strip_File(r.errors)) << c.source;
    // Output that compiled with status 0 must also be accepted by the assembler check, which reads
    // r.text and not r.code.
    if (r.status == 0) {
      EXPECT_EQ("", Assembly_Errors(r.text)) << c.source;
    }
    // Picks the last case, the one with NAME="g.r", by its position. Inserting or removing a case
    // before it means changing this index.
    if (&c == &cases[10]) {
      // The popg, where an l. name gives popl, shows that the global scope of NAME survived the
      // local names ZtFOREACH resolved inside the block.
      EXPECT_NE(std::string::npos, r.code.find(" localizev s_2\n popg l_0\n")) << r.code;
    }
  }
}

}  // namespace
