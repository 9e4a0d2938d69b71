/*
 * Pins the compiler's diagnostic catalogue to a second, hand-written copy of it. kExpected lists
 * numbers and message templates in order. The first test walks it in step with kDiagnostics, so a
 * changed number, a reworded text or a moved entry shows up as a mismatch. The second test
 * compares only the set of numbers in use, including those the first one passes over. The third
 * fills templates through Diagnostic_Text with arguments of different kinds and compares the
 * finished messages. A new diagnostic therefore needs a row at the matching place in kExpected
 * and, if its number is new, a place in the expected set.
 */
#include "compiler/error_code.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// One row of the hand-written copy. It holds no Diagnostic id, so a row is tied to its catalogue
// entry by position alone, and rows have to be inserted at the same place in both tables.
struct Expected {
  // Not a key: several rows may share a number, as the three rows with 14 do, each with its own
  // wording. Looking a row up by code would therefore be ambiguous.
  int code;
  // The raw template with its '%' marks unfilled. It is compared in this form, so a lost or added
  // argument mark fails the test just as a changed word does.
  char const* text;
};

// The compiler's diagnostics as the language documents them, in catalogue
// order; '%' marks where an argument goes.
Expected const kExpected[] = {
    {1, "Unknown attribute name %"},
    {2, "ZtDO has a VALUE attribute with no NAME attribute; discarding result"},
    {3, "Operator type does not match constant type; inefficiency or unexpected rounding may occur"},
    {4, "Unrecognized parameter \"%\" to \"%\" attribute"},
    {5, "Value \"%\" is used more than once in the \"%\" attribute"},
    {6, "Tag % does not use attribute %"},
    {7, "ZtFUNCTIONRETURN found within a ZtLOCKFILE block"},
    {8, "Tag name '%' may be a misspelled or obsolete Oxel Script tag"},
    {10, "Unscoped variable \"%\""},
    {12, "ZtFUNCTIONRETURN found within a ZtCAPTURE block"},
    {13, "Tag implements features that are not supported by Oxel Drumbel version v%"},
    {14, "Discarding function definition %"},
    {14, "Code generation restarting"},
    {14, "Code generation suspending (entering false ZtIFDEF block)"},
    {15, "Found nested <ZtCOMMENT> tags"},
    {16, "Variable name contains spaces \"%\""},
    {17, "HTML will not be output"},
    {17, "Text will not be output"},
    {18, "Empty variable"},
    {18, "Empty variable \"%\""},
    {18, "Unscoped variable \"%\""},
    {19, "ZtFUNCTIONRETURN found within a ZtASYNC block"},
    {51, "Value \"%\" has no effect in compiled Oxel Script for the \"%\" attribute"},
    {101, "Found end of file when looking for </ZtCOMMENT>"},
    {101, "Found end of file when looking for </ZtASSEMBLY>"},
    {102, "Found '%' when looking for attribute name"},
    {102, "Found end of file when looking for attribute name"},
    {103, "Found operator % when looking for attribute value"},
    {104, "Found '%' when looking for equal sign"},
    {104, "Found end of file when looking for equal sign"},
    {105, "Found '%' when looking for value"},
    {105, "Found end of file when looking for value"},
    {106, "Found end of file when looking for close quote"},
    {106, "Found end of file while looking for close quote"},
    {106, "Found end of file when looking for single quote"},
    {107, "Found end of file when looking for end of expression"},
    {108, "Found '%' when looking for double quote at end of expression"},
    {109, "Found '%' when looking for close tag identifier"},
    {109, "Found end of file when looking for close tag identifier"},
    {110, "Found '%' when looking for close tag '>' symbol"},
    {110, "Found end of file when looking for close tag '>' symbol"},
    {111, "Found end of file while looking for %"},
    {112, "Too many close parentheses"},
    {112, "Too many open square brackets"},
    {112, "Expression has too many open parens"},
    {112, "Too many open parentheses"},
    {112, "Missing close parenthesis in inline ZtDO expression."},
    {113, "Internal error: Unexpected operator number %"},
    {113, "Internal error: Tag id % (attribute name = %) not recognized"},
    {113, "Internal error: Expression statistic stack is empty"},
    {113, "Internal error: Expression stack count is empty"},
    {113, "Internal error: CALL opcode without function stack"},
    {113, "Internal error: Unimplemented tag number %"},
    {113, "Internal error: Opcode not implemented"},
    {113, "Internal error: Opcode not implemented in File output( int, double )"},
    {113, "Internal error: Minor file version % exceeds engine version array size"},
    {113, "Internal error: Unparseable external function in expression"},
    {113, "Internal error: Failed to parse '.' in '[].func()' syntax ."},
    {113, "Internal error: ExpressionParser failed to identify \"%\" as an operator."},
    {113, "</ZtIFDEF> found when expecting </ZtIFNDEF>"},
    {113, "</ZtIFNDEF> found when expecting </ZtIFDEF>"},
    {113, "</ZtIFDEF> found with no matching <ZtIFDEF>"},
    {113, "</ZtIFNDEF> found with no matching <ZtIFNDEF>"},
    {114, "Expression not valid for ZtIFDEF or ZtIFNDEF NAME attribute"},
    {114, "Expression not valid for ZtINCLUDE FILE attribute"},
    {114, "Expression not valid for ZtLOCALIZED-TEXT LANGUAGE attribute"},
    {114, "Comma outside of function call in expression"},
    {115, "FILTER_TYPE and EXPRESSION_TYPE are compiler directives, and cannot be expressions"},
    {115, "Expression not valid for COPY in ZtREFERENCE or ZtREFERENCEARRAY"},
    {116, "Function name cannot be an expression"},
    {117, "Expression not valid for that OXEL attribute"},
    {118, "Literal array index is not a positive integer"},
    {118, "Array index is not a positive integer"},
    {119, "Found </ZtASSIGNARRAY> without matching <ZtASSIGNARRAY>"},
    {119, "Found </ZtREFERENCEARRAY> without matching <ZtREFERENCEARRAY>"},
    {120, "Nested ZtASSIGNARRAY blocks are not allowed"},
    {120, "Nested ZtREFERENCEARRAY blocks are not allowed"},
    {121, "</ZtCOMMENT> found without matching <ZtCOMMENT>"},
    {122, "ZtELSE without ZtIF"},
    {123, "Too many ZtELSE clauses"},
    {124, "</ZtFUNCTION> found without matching <ZtFUNCTION>"},
    {125, "Nested ZtFUNCTION declarations not supported"},
    {126, "</ZtIF> found without matching ZtIF"},
    {127, "Found ZtLOCALIZED-TEXT inside a ZtLOCALIZED-TEXT block"},
    {127, "Found ZtLOCALIZED-TOKEN inside a ZtLOCALIZED-TEXT block"},
    {128, "Found end ZtLOCKFILE without matching start ZtLOCKFILE"},
    {129, "Found </ZtSMTP> without <ZtSMTP> tag"},
    {130, "Found <ZtWHILESTOP> outside of a <ZtWHILE> block"},
    {131, "ZtCALL tag requires ACTION and METHOD attributes"},
    {132, "ZtCOMMERCE tag requires METHOD attribute"},
    {133, "ZtDO requires FILE attribute"},
    {134, "Unknown filter type \"%\""},
    {135, "ZtFUNCTION requires the NAME attribute"},
    {136, "Function name \"%\" already defined"},
    {137, "ZtIMPORT requires FILE, FIELDS, and DELIMITER attributes"},
    {138, "ZtMAKEINDEX requires the INDEXFILE attribute"},
    {139, "ZtMAKEINDEX requires the EXPRESSION attribute"},
    {139, "ZtMAKEINDEX requires an expression in the EXPRESSION attribute"},
    {140, "ZtLOCALIZED-TEXT requires the LANGUAGE attribute"},
    {141, "ZtPOP requires the MAILHOST, LOGIN, PASSWORD, and DIRECTORY attributes"},
    {142, "ZtREVEALSTRUCTURE requires the DATABASE or the VARIABLE attribute"},
    {143, "Found closing % tag without matching start %"},
    {143, "Found closing ZtFOREACH tag without matching start ZtFOREACH"},
    {143, "Found closing ZtFOR tag without matching start ZtFOR"},
    {144, "% is already used as a parameter name"},
    {145, "Error in % expression: %"},
    {145, "Error in % expression at line %: %"},
    {145, "Non-variable filter statements require \"{}\""},
    {145, "Invalid filter string"},
    {146, "ZtDIMENSION found outside of <ZtASSIGNARRAY> or <ZtREFERENCEARRAY> block"},
    {146, "ZtMEMBER found outside of <ZtASSIGNARRAY> or <ZtREFERENCEARRAY> block"},
    {147, "ZtCALLSTOP not in ZtCALL block"},
    {148, "ZtCREATE requires the FIELDS attribute"},
    {149, "ZtCREATE requires the NAME and DATABASE attributes"},
    {150, "ZtCOMMERCESTOP not in ZtCOMMERCE block"},
    {151, "ZtEVALUATE requires the EXPRESSION attribute"},
    {152, "ZtEXPORT requires the FILE, FIELDS, and DELIMITER attributes"},
    {153, "ZtFUNCTIONRETURN outside of a ZtFUNCTION block"},
    {154, "ZtHIDE requires the FIELDS attribute"},
    {155, "ZtIF requires an EXPRESSION attribute"},
    {155, "ZtIMPORTSTOP not in ZtIMPORT block"},
    {156, "ZtLOCKFILE requires the FILE attribute"},
    {157, "ZtOPEN requires NAME and DATABASE attributes"},
    {159, "ZtPOPDELETE not in ZtPOP block"},
    {160, "ZtPOPSTOP not in ZtPOP block"},
    {161, "ZtQUERY requires the QUERY attribute"},
    {161, "ZtOPENVIEW requires the VIEW attribute"},
    {161, "ZtOPENVIEW requires the QUERY attribute"},
    {162, "ZtASYNCHRONOUS blocks cannot be nested"},
    {162, "ZtSMTP blocks cannot be nested"},
    {163, "ZtSMTP tag missing FROM, TO, or MAILHOST attribute"},
    {164, "Found </ZtWHILE> without <ZtWHILE>"},
    {165, "Found <%> without matching </%>"},
    {165, "<ZtSMTP> tag without matching </ZtSMTP>"},
    {165, "<ZtASYNCHRONOUS> tag without matching </ZtASYNCHRONOUS>"},
    {166, "Reached end of file without finding </ZtFUNCTION>"},
    {167, "Function name '%' not defined nor recognized as an external function."},
    {168, "Found \"]\" with no matching \"[\" "},
    {169, "ZtPRIMARY needs the NAME, VIEW, or INDEX attribute"},
    {170, "Too many NAME attributes"},
    {171, "Attribute is used more than once"},
    {172, "Expected member name, found '('"},
    {173, "Found ')' when expecting a '('"},
    {173, "Found '.' when expecting a function name"},
    {174, "ZtELSEIF without matching ZtIF"},
    {175, "Found unexpected \"%\" in inline ZtDO expression."},
    {175, "Found unexpected end of file in inline ZtDO expression."},
    {175, "Found closing bracket without an opening bracket in inline ZtDO expression"},
    {175, "Found unexpected \"%\" in expression"},
    {175, "Found unexpected \"%\" in expression on scan for end of expression."},
    {176, "</ZtELSE> is not supported; use <ZtELSE> or <ZtELSE/>"},
    {176, "</ZtFUNCTIONRETURN> is not supported; use <ZtFUNCTIONRETURN> or <ZtFUNCTIONRETURN/>"},
    {177, "Operator \"%\" is obsolete"},
    {178, "Expression has too many operators"},
    {178, "Expression has too few operators"},
    {178, "Expression has too few operands"},
    {179, "Found \")\" when expecting \"]\""},
    {180, "Function \"%\" takes % parameters, called with % parameters"},
    {181, "Function name \"%\" must contain only letters, numbers, or underscores"},
    {181, "Function name \"%\" must start with an underscore or letter"},
    {182, "\"%\" is not a valid unquoted numeric constant"},
    {183, "Expression is empty"},
    {184, "ZtCALL CERTTYPE must be \"pem\" or \"asn1\", not \"%\"."},
    {185, "Recursive ZtINCLUDE detected"},
    {186, "Unable to reopen file '%': %"},
    {186, "ZtINCLUDE cannot open file '%': %"},
    {187, "ZtASSIGN requires the VALUE attribute"},
    {187, "ZtASSIGN requires the NAME attribute"},
    {187, "ZtREFERENCE requires the VARIABLE attribute"},
    {187, "ZtREFERENCE requires the NAME attribute"},
    {189, "Unscoped variable \"%\""},
    {190, "ZtFUNCTIONRETURN found within a ZtLOCKFILE block"},
    {191, "Function \"%\" called here with % parameters but with % parameters at line %"},
    {192, "System and database variables cannot be made into references"},
    {193, "ZtCAPTURE requires the VARIABLE attribute"},
    {194, "ZtFUNCTIONRETURN found within a ZtCAPTURE block"},
    {195, "</ZtCAPTURE> found without matching <ZtCAPTURE>"},
    {196, "Found <ZtIMPORTCONTINUE> outside of a <ZtIMPORT> block"},
    {197, "Found <ZtPOPCONTINUE> outside of a <ZtPOP> block"},
    {198, "Found <ZtWHILECONTINUE> outside of a <ZtWHILE> block"},
    {199, "Found <ZtCALLCONTINUE> outside of a <ZtCALL> block"},
    {200, "Found <ZtCOMMERCECONTINUE> outside of a <ZtCOMMERCE> block"},
    {201, "Found <ZtFOREACHSTOP> outside of a <ZtFOREACH> block"},
    {202, "Found <ZtFOREACHCONTINUE> outside of a <ZtFOREACH> block"},
    {203, "ZtFOREACH requires the ITERATOR attribute"},
    {204, "ZtFOREACH requires the ARRAY attribute"},
    {205, "Found <ZtFORSTOP> outside of a <ZtFOR> block"},
    {206, "Found <ZtFORCONTINUE> outside of a <ZtFOR> block"},
    {207, "ZtFOR requires the COUNT, LAST, or EXPR attribute"},
    {208, "When the COUNT attribute is specified, FIRST, NEXT, and LAST may not be specified"},
    {208, "When the LAST attribute is specified, EXPR and COUNT may not be specified"},
    {208, "When the EXPR attribute is specified, LAST and COUNT may not be specified"},
    {208, "When the COUNT attribute is specified, FIRST and NEXT may not be specified"},
    {209, "ZtREFERENCEARRAY requires the VARIABLE attribute"},
    {210, "ZtREFERENCEARRAY requires the NAME attribute"},
    {211, "This tag is not allowed in ZtASSIGNARRAY and ZtREFERENCEARRAY blocks"},
    {212, "Invalid float value \"%\""},
    {213, "Parameter name '%' cannot contain spaces"},
    {215, "Parameter cannot be blank"},
    {216, "Parameter name \"%\" must contain only letters, numbers, or underscores"},
    {217, "ZtINCLUDE INTERPRET must be \"on\" or \"off\", not \"%\"."},
    {218, "Failed to map buffer for ZtINCLUDE file '%': %"},
    {219, "Found </ZtASYNCHRONOUS> without <ZtASYNCHRONOUS> tag"},
    {220, "Found </ZtASSIGNARRAY> while expecting </ZtREFERENCEARRAY>"},
    {220, "Found </ZtREFERENCEARRAY> while expecting </ZtASSIGNARRAY>"},
    {221, "ZtCALL tag may not have both CERTFILE and CERTVALUE attributes"},
    {222, "Engine version % does not support the CERTVALUE attribute to ZtCALL"},
    {223, "ZtCAPTURE: The STANDARDOUTPUTLEVEL attribute does not support expressions"},
    {224, "Engine version % does not support the FLAGS attribute to ZtCALL"},
    {225, "Engine version % does not support the PIN-ALGORITHM / PIN-DIGEST attributes to ZtCALL"},
    {226, "ZtCALL tag requires values for both PIN-ALGORITHM and PIN-DIGEST"},
    {227, "ZtFUNCTIONRETURN found within a ZtASYNC block"},
    {228, "ZtFUNCTION ACCESS must be \"public\" or \"private\", not \"%\"."},
    {229, "Engine version % does not support the ACCESS attribute to ZtFUNCTION"},
    {230, "ZtASSIGNARRAY requires the NAME attribute"},
    {231, "Found <ZtLOCALIZED-TEXT> outside of a <ZtLOCALIZED> block"},
    {232, "Found </ZtLOCALIZED> without matching <ZtLOCALIZED>"},
    {232, "Found </ZtLOCALIZED-TEXT> without matching <ZtLOCALIZED-TEXT>"},
    {233, "Nested ZtLOCALIZED blocks are not allowed"},
    {234, "ZtLOCALIZED-TOKEN requires the NAME attribute"},
    {234, "Expression not valid for ZtLOCALIZED-TOKEN NAME attribute"},
    {235, "% blocks cannot cross a ZtFUNCTION boundary"},
    {236, "Expression is nested more than % levels deep"},
    {237, "% blocks opened in a false ZtIFDEF or ZtIFNDEF block must end there"},
    {238, "</ZtASSEMBLY> found without matching <ZtASSEMBLY>"},
    {239, "Tag name '%' is reserved"},
    {240, "% blocks cannot cross the % block opened at %:%"},
    {241, "Found a NUL byte: source files are text without NUL bytes"},
    {242, "% blocks must end in the file they open in; this one opened at %:%"},
    {241, "Found a % byte-order mark: % is an encoding this compiler does not read"},
};

// Walks both tables once, pairing entries by order. If an entry is missing or added in the middle,
// the pairs after it are off by one and tend to fail as well, so the first reported mismatch is
// the one that shows where the tables part.
TEST(ErrorCode, CatalogueHoldsEveryDocumentedDiagnostic) {
  // The row count comes from the array itself, so adding a row to kExpected needs no second edit
  // here.
  int const documented = sizeof(kExpected) / sizeof(kExpected[0]);
  // Index of the next expected row. It falls behind i by one for each catalogue entry that is
  // passed over below, which is why the two tables need separate indexes.
  int e = 0;
  for (int i = 0; i < kDiagnosticCount; i++) {
    DiagnosticEntry const& entry = kDiagnostics[i];
    // An entry's id has to equal its index, which keeps the enum and the table in the same order.
    // This runs before the skips, so entries without an expected row have their position checked
    // too.
    EXPECT_EQ(i, static_cast<int>(entry.id));
    // Entries that have no row in kExpected are passed over without moving e. The ZtWHILE entry
    // has to be picked out by id, because number 155 also belongs to two rows that are expected
    // here and must still be compared.
    if (entry.code == 188) continue;  // our own: a name that would break a line of assembly text
    // Our own: ZtWHILE without its condition, ZtCALL values an old engine lacks.
    if (entry.id == Diagnostic::E155_ZtwhileRequiresExpressionAttribute || entry.code == 214) continue;
    // Fatal on purpose, unlike the checks around it: with more catalogue entries than rows, e
    // would reach documented and the next lines would read past the end of kExpected.
    ASSERT_LT(e, documented);
    // The expected text is added to the message because the number alone does not tell which row
    // failed: 113, for example, stands in sixteen rows.
    EXPECT_EQ(kExpected[e].code, entry.code) << kExpected[e].text;
    // Compares the characters. A plain EXPECT_EQ on two char pointers would compare addresses,
    // which differ even for equal text in separate tables.
    EXPECT_STREQ(kExpected[e].text, entry.text);
    // Moves on even after a mismatch, since the two checks above are not fatal. One run can then
    // report several changed texts.
    e++;
  }
  // Catches the opposite case to the assertion in the loop: a catalogue that ends early leaves
  // rows over, and e stays below documented although each pair that was compared matched.
  EXPECT_EQ(documented, e);
}

// Checks which numbers are in use, without regard to order or wording. Numbers 188 and 214 are
// passed over by the test above, so their presence in the catalogue is established here.
TEST(ErrorCode, IssuedNumbersAreTheDocumentedOnes) {
  std::set<int> codes;
  // The set folds repeated numbers into one, so the three entries with 14 count once and only the
  // presence of a number matters.
  for (int i = 0; i < kDiagnosticCount; i++) codes.insert(kDiagnostics[i].code);
  // Numbers outside the long run are listed one by one, because they have gaps: 9 and 11 are
  // absent, and nothing lies between 19 and 51 or between 51 and 101. The numbers 188 and 214
  // stand here because the loop below leaves them out.
  std::set<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 51, 188, 214};
  // The run from 101 to 234 has 134 numbers. Less the three left out, 131 are added to the 20
  // above, and the eight that follow bring the set to 159. Of the three, 158 is the one that must
  // not appear in the catalogue at all.
  for (int c = 101; c <= 234; c++)
    if (c != 158 && c != 188 && c != 214) expected.insert(c);
  // Blocks across functions and false conditional blocks, nesting depth, tags
  // that are not the source's to write.
  for (int c : {235, 236, 237, 238, 239, 240, 241, 242}) expected.insert(c);
  // Equality works in both directions: a number that disappears fails the test, and so does a new
  // one that nobody added to the expected set.
  EXPECT_EQ(expected, codes);
}

// Covers the ways an argument can be handed over: a C string, an integer, a String and a text with
// an explicit length. Each finished message is compared as a whole, so stray or missing characters
// around an argument are caught.
TEST(ErrorCode, TextsTakeTheirArgumentsInOrder) {
  // Uses different values for the two counts, 2 and 3, so that filling the marks in the wrong
  // order would change the text.
  String s = Diagnostic_Text(Diagnostic::E180_FunctionTakesParametersCalledParameters, {"f", 2, 3});
  EXPECT_EQ(std::string("Function \"f\" takes 2 parameters, called with 3 parameters"), s.buffer);
  // Only the first two characters of the literal belong to this String, so the message must show
  // 'ab'. An argument that ignored the length would let the c through.
  String name("abc", 2);
  s = Diagnostic_Text(Diagnostic::E102_LookingAttributeName, {name});
  EXPECT_EQ(std::string("Found 'ab' when looking for attribute name"), s.buffer);
  // Called without arguments, for a template that has no mark. The blank after the last quote is
  // part of the catalogue text and has to survive.
  s = Diagnostic_Text(Diagnostic::E168_BracketWithoutOpen);
  EXPECT_EQ(std::string("Found \"]\" with no matching \"[\" "), s.buffer);
  // The length 4 cuts "a.zt%x" down to "a.zt". The '%' lies just behind the cut, so reading too
  // far would show in the message, and the second argument must still land in the template's
  // second mark.
  s = Diagnostic_Text(Diagnostic::E186_UnableReopenFile, {DiagnosticArg("a.zt%x", 4), "gone"});
  EXPECT_EQ(std::string("Unable to reopen file 'a.zt': gone"), s.buffer);
  // Goes from id to number. Many ids share 113, so the number cannot be turned back into one
  // particular diagnostic.
  EXPECT_EQ(113, Diagnostic_Code(Diagnostic::E113_InternalErrorOpcodeImplemented));
}

}  // namespace
