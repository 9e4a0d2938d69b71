/*
 * Holds the compiler's diagnostics as one macro list and declares what turns an entry into a
 * number and a text. The list is expanded with different macros, here into the enumerators of
 * Diagnostic and for kDiagnostics into table rows, so an enumerator's value is the index of its
 * row. A caller picks an enumerator, gets its number from Diagnostic_Code, and hands DiagnosticArg
 * values to Diagnostic_Text in the order of the '%' marks. Is_Warning judges by the number alone:
 * 0 to 99 are warnings, and negative numbers are not.
 */
#pragma once

#include <initializer_list>

#include "core/strings/string.h"

// A compiler diagnostic number: below 100 a warning (CW_), from 100 an error (CE_).
using ErrorCode = int;

// Whether code numbers a warning.
inline bool Is_Warning(ErrorCode code) { return code >= 0 && code < 100; }

// Every diagnostic the compiler issues: name, number and text. A '%' in a text
// stands for one argument, filled in order; everything else is written as is.
#define OXEL_COMPILER_DIAGNOSTICS(X) \
  X(W1_UnknownAttributeName, 1, "Unknown attribute name %") \
  X(W2_ZtdoValueAttributeNoName, 2, "ZtDO has a VALUE attribute with no NAME attribute; discarding result") \
  X(W3_OperatorTypeDoesMatchConstant, 3, "Operator type does not match constant type; inefficiency or unexpected rounding may occur") \
  X(W4_UnrecognizedParameterAttribute, 4, "Unrecognized parameter \"%\" to \"%\" attribute") \
  X(W5_ValueUsedMoreOnceAttribute, 5, "Value \"%\" is used more than once in the \"%\" attribute") \
  X(W6_TagDoesUseAttribute, 6, "Tag % does not use attribute %") \
  X(W7_ZtfunctionreturnWithinZtlockfileBlock, 7, "ZtFUNCTIONRETURN found within a ZtLOCKFILE block") \
  X(W8_TagNameMisspelledObsoleteOxel, 8, "Tag name '%' may be a misspelled or obsolete Oxel Script tag") \
  X(W10_UnscopedVariable, 10, "Unscoped variable \"%\"") \
  X(W12_ZtfunctionreturnWithinZtcaptureBlock, 12, "ZtFUNCTIONRETURN found within a ZtCAPTURE block") \
  X(W13_TagImplementsFeaturesSupportedOxel, 13, "Tag implements features that are not supported by Oxel Drumbel version v%") \
  X(W14_DiscardingFunctionDefinition, 14, "Discarding function definition %") \
  X(W14_CodeGenerationRestarting, 14, "Code generation restarting") \
  X(W14_CodeGenerationSuspendingEnteringFalse, 14, "Code generation suspending (entering false ZtIFDEF block)") \
  X(W15_NestedZtcommentTags, 15, "Found nested <ZtCOMMENT> tags") \
  X(W16_VariableNameContainsSpaces, 16, "Variable name contains spaces \"%\"") \
  X(W17_HtmlOutput, 17, "HTML will not be output") \
  X(W17_TextOutput, 17, "Text will not be output") \
  X(W18_EmptyVariable, 18, "Empty variable") \
  X(W18_EmptyVariableNamed, 18, "Empty variable \"%\"") \
  X(W18_UnscopedVariable, 18, "Unscoped variable \"%\"") \
  X(W19_ZtfunctionreturnWithinZtasyncBlock, 19, "ZtFUNCTIONRETURN found within a ZtASYNC block") \
  X(W51_ValueNoEffectCompiledOxel, 51, "Value \"%\" has no effect in compiled Oxel Script for the \"%\" attribute") \
  X(E101_EndFileLookingZtcomment, 101, "Found end of file when looking for </ZtCOMMENT>") \
  X(E101_EndFileLookingZtassembly, 101, "Found end of file when looking for </ZtASSEMBLY>") \
  X(E102_LookingAttributeName, 102, "Found '%' when looking for attribute name") \
  X(E102_EndFileLookingAttributeName, 102, "Found end of file when looking for attribute name") \
  X(E103_OperatorLookingAttributeValue, 103, "Found operator % when looking for attribute value") \
  X(E104_LookingEqualSign, 104, "Found '%' when looking for equal sign") \
  X(E104_EndFileLookingEqualSign, 104, "Found end of file when looking for equal sign") \
  X(E105_LookingValue, 105, "Found '%' when looking for value") \
  X(E105_EndFileLookingValue, 105, "Found end of file when looking for value") \
  X(E106_EndFileLookingCloseQuote, 106, "Found end of file when looking for close quote") \
  X(E106_EndFileWhileLookingClose, 106, "Found end of file while looking for close quote") \
  X(E106_EndFileLookingSingleQuote, 106, "Found end of file when looking for single quote") \
  X(E107_EndFileLookingEndExpression, 107, "Found end of file when looking for end of expression") \
  X(E108_LookingDoubleQuoteEndExpression, 108, "Found '%' when looking for double quote at end of expression") \
  X(E109_LookingCloseTagIdentifier, 109, "Found '%' when looking for close tag identifier") \
  X(E109_EndFileLookingCloseTagIdentifier, 109, "Found end of file when looking for close tag identifier") \
  X(E110_LookingCloseTagSymbol, 110, "Found '%' when looking for close tag '>' symbol") \
  X(E110_EndFileLookingCloseTagSymbol, 110, "Found end of file when looking for close tag '>' symbol") \
  X(E111_EndFileWhileLooking, 111, "Found end of file while looking for %") \
  X(E112_TooManyCloseParentheses, 112, "Too many close parentheses") \
  X(E112_TooManyOpenSquareBrackets, 112, "Too many open square brackets") \
  X(E112_ExpressionTooManyOpenParens, 112, "Expression has too many open parens") \
  X(E112_TooManyOpenParentheses, 112, "Too many open parentheses") \
  X(E112_MissingCloseParenthesisInlineZtdo, 112, "Missing close parenthesis in inline ZtDO expression.") \
  X(E113_InternalErrorUnexpectedOperatorNumber, 113, "Internal error: Unexpected operator number %") \
  X(E113_InternalErrorTagIdAttribute, 113, "Internal error: Tag id % (attribute name = %) not recognized") \
  X(E113_InternalErrorExpressionStatisticStack, 113, "Internal error: Expression statistic stack is empty") \
  X(E113_InternalErrorExpressionStackCount, 113, "Internal error: Expression stack count is empty") \
  X(E113_InternalErrorCallOpcodeWithout, 113, "Internal error: CALL opcode without function stack") \
  X(E113_InternalErrorUnimplementedTagNumber, 113, "Internal error: Unimplemented tag number %") \
  X(E113_InternalErrorOpcodeImplemented, 113, "Internal error: Opcode not implemented") \
  X(E113_InternalErrorOpcodeImplementedFile, 113, "Internal error: Opcode not implemented in File output( int, double )") \
  X(E113_InternalErrorMinorFileVersion, 113, "Internal error: Minor file version % exceeds engine version array size") \
  X(E113_InternalErrorUnparseableExternalFunction, 113, "Internal error: Unparseable external function in expression") \
  X(E113_InternalErrorFailedParseFunc, 113, "Internal error: Failed to parse '.' in '[].func()' syntax .") \
  X(E113_InternalErrorExpressionparserFailedIdentify, 113, "Internal error: ExpressionParser failed to identify \"%\" as an operator.") \
  X(E113_ZtifdefExpectingZtifndef, 113, "</ZtIFDEF> found when expecting </ZtIFNDEF>") \
  X(E113_ZtifndefExpectingZtifdef, 113, "</ZtIFNDEF> found when expecting </ZtIFDEF>") \
  X(E113_ZtifdefNoMatchingZtifdef, 113, "</ZtIFDEF> found with no matching <ZtIFDEF>") \
  X(E113_ZtifndefNoMatchingZtifndef, 113, "</ZtIFNDEF> found with no matching <ZtIFNDEF>") \
  X(E114_ExpressionValidZtifdefZtifndefName, 114, "Expression not valid for ZtIFDEF or ZtIFNDEF NAME attribute") \
  X(E114_ExpressionValidZtincludeFileAttribute, 114, "Expression not valid for ZtINCLUDE FILE attribute") \
  X(E114_ExpressionValidZtlocalizedTextLanguage, 114, "Expression not valid for ZtLOCALIZED-TEXT LANGUAGE attribute") \
  X(E114_CommaOutsideFunctionCallExpression, 114, "Comma outside of function call in expression") \
  X(E115_FilterTypeExpressionTypeCompiler, 115, "FILTER_TYPE and EXPRESSION_TYPE are compiler directives, and cannot be expressions") \
  X(E115_ExpressionValidCopyZtreferenceZtreferencearray, 115, "Expression not valid for COPY in ZtREFERENCE or ZtREFERENCEARRAY") \
  X(E116_FunctionNameCannotExpression, 116, "Function name cannot be an expression") \
  X(E117_ExpressionValidOxelAttribute, 117, "Expression not valid for that OXEL attribute") \
  X(E118_LiteralArrayIndexPositiveInteger, 118, "Literal array index is not a positive integer") \
  X(E118_ArrayIndexPositiveInteger, 118, "Array index is not a positive integer") \
  X(E119_ZtassignarrayWithoutMatchingZtassignarray, 119, "Found </ZtASSIGNARRAY> without matching <ZtASSIGNARRAY>") \
  X(E119_ZtreferencearrayWithoutMatchingZtreferencearray, 119, "Found </ZtREFERENCEARRAY> without matching <ZtREFERENCEARRAY>") \
  X(E120_NestedZtassignarrayBlocksAllowed, 120, "Nested ZtASSIGNARRAY blocks are not allowed") \
  X(E120_NestedZtreferencearrayBlocksAllowed, 120, "Nested ZtREFERENCEARRAY blocks are not allowed") \
  X(E121_ZtcommentWithoutMatchingZtcomment, 121, "</ZtCOMMENT> found without matching <ZtCOMMENT>") \
  X(E122_ZtelseWithoutZtif, 122, "ZtELSE without ZtIF") \
  X(E123_TooManyZtelseClauses, 123, "Too many ZtELSE clauses") \
  X(E124_ZtfunctionWithoutMatchingZtfunction, 124, "</ZtFUNCTION> found without matching <ZtFUNCTION>") \
  X(E125_NestedZtfunctionDeclarationsSupported, 125, "Nested ZtFUNCTION declarations not supported") \
  X(E126_ZtifWithoutMatchingZtif, 126, "</ZtIF> found without matching ZtIF") \
  X(E127_ZtlocalizedTextInsideZtlocalizedText, 127, "Found ZtLOCALIZED-TEXT inside a ZtLOCALIZED-TEXT block") \
  X(E127_ZtlocalizedTokenInsideZtlocalizedText, 127, "Found ZtLOCALIZED-TOKEN inside a ZtLOCALIZED-TEXT block") \
  X(E128_EndZtlockfileWithoutMatchingStart, 128, "Found end ZtLOCKFILE without matching start ZtLOCKFILE") \
  X(E129_ZtsmtpWithoutZtsmtpTag, 129, "Found </ZtSMTP> without <ZtSMTP> tag") \
  X(E130_ZtwhilestopOutsideZtwhileBlock, 130, "Found <ZtWHILESTOP> outside of a <ZtWHILE> block") \
  X(E131_ZtcallTagRequiresActionMethod, 131, "ZtCALL tag requires ACTION and METHOD attributes") \
  X(E132_ZtcommerceTagRequiresMethodAttribute, 132, "ZtCOMMERCE tag requires METHOD attribute") \
  X(E133_ZtdoRequiresFileAttribute, 133, "ZtDO requires FILE attribute") \
  X(E134_UnknownFilterType, 134, "Unknown filter type \"%\"") \
  X(E135_ZtfunctionRequiresNameAttribute, 135, "ZtFUNCTION requires the NAME attribute") \
  X(E136_FunctionNameAlreadyDefined, 136, "Function name \"%\" already defined") \
  X(E137_ZtimportRequiresFileFieldsDelimiter, 137, "ZtIMPORT requires FILE, FIELDS, and DELIMITER attributes") \
  X(E138_ZtmakeindexRequiresIndexfileAttribute, 138, "ZtMAKEINDEX requires the INDEXFILE attribute") \
  X(E139_ZtmakeindexRequiresExpressionAttribute, 139, "ZtMAKEINDEX requires the EXPRESSION attribute") \
  X(E139_ZtmakeindexRequiresExpressionExpressionAttribute, 139, "ZtMAKEINDEX requires an expression in the EXPRESSION attribute") \
  X(E140_ZtlocalizedTextRequiresLanguageAttribute, 140, "ZtLOCALIZED-TEXT requires the LANGUAGE attribute") \
  X(E141_ZtpopRequiresMailhostLoginPassword, 141, "ZtPOP requires the MAILHOST, LOGIN, PASSWORD, and DIRECTORY attributes") \
  X(E142_ZtrevealstructureRequiresDatabaseVariableAttribute, 142, "ZtREVEALSTRUCTURE requires the DATABASE or the VARIABLE attribute") \
  X(E143_ClosingTagWithoutMatchingStart, 143, "Found closing % tag without matching start %") \
  X(E143_ClosingZtforeachTagWithoutMatching, 143, "Found closing ZtFOREACH tag without matching start ZtFOREACH") \
  X(E143_ClosingZtforTagWithoutMatching, 143, "Found closing ZtFOR tag without matching start ZtFOR") \
  X(E144_AlreadyUsedParameterName, 144, "% is already used as a parameter name") \
  X(E145_ErrorExpression, 145, "Error in % expression: %") \
  X(E145_ErrorExpressionLine, 145, "Error in % expression at line %: %") \
  X(E145_NonVariableFilterStatementsRequire, 145, "Non-variable filter statements require \"{}\"") \
  X(E145_InvalidFilterString, 145, "Invalid filter string") \
  X(E146_ZtdimensionOutsideZtassignarrayZtreferencearrayBlock, 146, "ZtDIMENSION found outside of <ZtASSIGNARRAY> or <ZtREFERENCEARRAY> block") \
  X(E146_ZtmemberOutsideZtassignarrayZtreferencearrayBlock, 146, "ZtMEMBER found outside of <ZtASSIGNARRAY> or <ZtREFERENCEARRAY> block") \
  X(E147_ZtcallstopZtcallBlock, 147, "ZtCALLSTOP not in ZtCALL block") \
  X(E148_ZtcreateRequiresFieldsAttribute, 148, "ZtCREATE requires the FIELDS attribute") \
  X(E149_ZtcreateRequiresNameDatabaseAttributes, 149, "ZtCREATE requires the NAME and DATABASE attributes") \
  X(E150_ZtcommercestopZtcommerceBlock, 150, "ZtCOMMERCESTOP not in ZtCOMMERCE block") \
  X(E151_ZtevaluateRequiresExpressionAttribute, 151, "ZtEVALUATE requires the EXPRESSION attribute") \
  X(E152_ZtexportRequiresFileFieldsDelimiter, 152, "ZtEXPORT requires the FILE, FIELDS, and DELIMITER attributes") \
  X(E153_ZtfunctionreturnOutsideZtfunctionBlock, 153, "ZtFUNCTIONRETURN outside of a ZtFUNCTION block") \
  X(E154_ZthideRequiresFieldsAttribute, 154, "ZtHIDE requires the FIELDS attribute") \
  X(E155_ZtifRequiresExpressionAttribute, 155, "ZtIF requires an EXPRESSION attribute") \
  X(E155_ZtimportstopZtimportBlock, 155, "ZtIMPORTSTOP not in ZtIMPORT block") \
  X(E155_ZtwhileRequiresExpressionAttribute, 155, "ZtWHILE requires an EXPRESSION attribute") \
  X(E156_ZtlockfileRequiresFileAttribute, 156, "ZtLOCKFILE requires the FILE attribute") \
  X(E157_ZtopenRequiresNameDatabaseAttributes, 157, "ZtOPEN requires NAME and DATABASE attributes") \
  X(E159_ZtpopdeleteZtpopBlock, 159, "ZtPOPDELETE not in ZtPOP block") \
  X(E160_ZtpopstopZtpopBlock, 160, "ZtPOPSTOP not in ZtPOP block") \
  X(E161_ZtqueryRequiresQueryAttribute, 161, "ZtQUERY requires the QUERY attribute") \
  X(E161_ZtopenviewRequiresViewAttribute, 161, "ZtOPENVIEW requires the VIEW attribute") \
  X(E161_ZtopenviewRequiresQueryAttribute, 161, "ZtOPENVIEW requires the QUERY attribute") \
  X(E162_ZtasynchronousBlocksCannotNested, 162, "ZtASYNCHRONOUS blocks cannot be nested") \
  X(E162_ZtsmtpBlocksCannotNested, 162, "ZtSMTP blocks cannot be nested") \
  X(E163_ZtsmtpTagMissingFromMailhost, 163, "ZtSMTP tag missing FROM, TO, or MAILHOST attribute") \
  X(E164_ZtwhileWithoutZtwhile, 164, "Found </ZtWHILE> without <ZtWHILE>") \
  X(E165_BlockWithoutClose, 165, "Found <%> without matching </%>") \
  X(E165_ZtsmtpTagWithoutMatchingZtsmtp, 165, "<ZtSMTP> tag without matching </ZtSMTP>") \
  X(E165_ZtasynchronousTagWithoutMatchingZtasynchronous, 165, "<ZtASYNCHRONOUS> tag without matching </ZtASYNCHRONOUS>") \
  X(E166_ReachedEndFileWithoutFinding, 166, "Reached end of file without finding </ZtFUNCTION>") \
  X(E167_FunctionNameDefinedNorRecognized, 167, "Function name '%' not defined nor recognized as an external function.") \
  X(E168_BracketWithoutOpen, 168, "Found \"]\" with no matching \"[\" ") \
  X(E169_ZtprimaryNeedsNameViewIndex, 169, "ZtPRIMARY needs the NAME, VIEW, or INDEX attribute") \
  X(E170_TooManyNameAttributes, 170, "Too many NAME attributes") \
  X(E171_AttributeUsedMoreOnce, 171, "Attribute is used more than once") \
  X(E172_ExpectedMemberName, 172, "Expected member name, found '('") \
  X(E173_CloseParenExpectingOpen, 173, "Found ')' when expecting a '('") \
  X(E173_ExpectingFunctionName, 173, "Found '.' when expecting a function name") \
  X(E174_ZtelseifWithoutMatchingZtif, 174, "ZtELSEIF without matching ZtIF") \
  X(E175_UnexpectedInlineZtdoExpression, 175, "Found unexpected \"%\" in inline ZtDO expression.") \
  X(E175_UnexpectedEndFileInlineZtdo, 175, "Found unexpected end of file in inline ZtDO expression.") \
  X(E175_ClosingBracketWithoutOpeningBracket, 175, "Found closing bracket without an opening bracket in inline ZtDO expression") \
  X(E175_UnexpectedExpression, 175, "Found unexpected \"%\" in expression") \
  X(E175_UnexpectedExpressionScanEndExpression, 175, "Found unexpected \"%\" in expression on scan for end of expression.") \
  X(E176_ZtelseSupportedUseZtelseZtelse, 176, "</ZtELSE> is not supported; use <ZtELSE> or <ZtELSE/>") \
  X(E176_ZtfunctionreturnSupportedUseZtfunctionreturnZtfunctionreturn, 176, "</ZtFUNCTIONRETURN> is not supported; use <ZtFUNCTIONRETURN> or <ZtFUNCTIONRETURN/>") \
  X(E177_OperatorObsolete, 177, "Operator \"%\" is obsolete") \
  X(E178_ExpressionTooManyOperators, 178, "Expression has too many operators") \
  X(E178_ExpressionTooFewOperators, 178, "Expression has too few operators") \
  X(E178_ExpressionTooFewOperands, 178, "Expression has too few operands") \
  X(E179_CloseParenExpectingBracket, 179, "Found \")\" when expecting \"]\"") \
  X(E180_FunctionTakesParametersCalledParameters, 180, "Function \"%\" takes % parameters, called with % parameters") \
  X(E181_FunctionNameMustContainOnly, 181, "Function name \"%\" must contain only letters, numbers, or underscores") \
  X(E181_FunctionNameMustStartUnderscore, 181, "Function name \"%\" must start with an underscore or letter") \
  X(E182_ValidUnquotedNumericConstant, 182, "\"%\" is not a valid unquoted numeric constant") \
  X(E183_ExpressionEmpty, 183, "Expression is empty") \
  X(E184_ZtcallCerttypeMustPemAsn1, 184, "ZtCALL CERTTYPE must be \"pem\" or \"asn1\", not \"%\".") \
  X(E185_RecursiveZtincludeDetected, 185, "Recursive ZtINCLUDE detected") \
  X(E186_UnableReopenFile, 186, "Unable to reopen file '%': %") \
  X(E186_ZtincludeCannotOpenFile, 186, "ZtINCLUDE cannot open file '%': %") \
  X(E187_ZtassignRequiresValueAttribute, 187, "ZtASSIGN requires the VALUE attribute") \
  X(E187_ZtassignRequiresNameAttribute, 187, "ZtASSIGN requires the NAME attribute") \
  X(E187_ZtreferenceRequiresVariableAttribute, 187, "ZtREFERENCE requires the VARIABLE attribute") \
  X(E187_ZtreferenceRequiresNameAttribute, 187, "ZtREFERENCE requires the NAME attribute") \
  X(E188_NameBreaksAssemblyLine, 188, "Name \"%\" contains a double quote or a line break") \
  X(E189_UnscopedVariable, 189, "Unscoped variable \"%\"") \
  X(E190_ZtfunctionreturnWithinZtlockfileBlock, 190, "ZtFUNCTIONRETURN found within a ZtLOCKFILE block") \
  X(E191_FunctionCalledHereParametersBut, 191, "Function \"%\" called here with % parameters but with % parameters at line %") \
  X(E192_SystemDatabaseVariablesCannotMade, 192, "System and database variables cannot be made into references") \
  X(E193_ZtcaptureRequiresVariableAttribute, 193, "ZtCAPTURE requires the VARIABLE attribute") \
  X(E194_ZtfunctionreturnWithinZtcaptureBlock, 194, "ZtFUNCTIONRETURN found within a ZtCAPTURE block") \
  X(E195_ZtcaptureWithoutMatchingZtcapture, 195, "</ZtCAPTURE> found without matching <ZtCAPTURE>") \
  X(E196_ZtimportcontinueOutsideZtimportBlock, 196, "Found <ZtIMPORTCONTINUE> outside of a <ZtIMPORT> block") \
  X(E197_ZtpopcontinueOutsideZtpopBlock, 197, "Found <ZtPOPCONTINUE> outside of a <ZtPOP> block") \
  X(E198_ZtwhilecontinueOutsideZtwhileBlock, 198, "Found <ZtWHILECONTINUE> outside of a <ZtWHILE> block") \
  X(E199_ZtcallcontinueOutsideZtcallBlock, 199, "Found <ZtCALLCONTINUE> outside of a <ZtCALL> block") \
  X(E200_ZtcommercecontinueOutsideZtcommerceBlock, 200, "Found <ZtCOMMERCECONTINUE> outside of a <ZtCOMMERCE> block") \
  X(E201_ZtforeachstopOutsideZtforeachBlock, 201, "Found <ZtFOREACHSTOP> outside of a <ZtFOREACH> block") \
  X(E202_ZtforeachcontinueOutsideZtforeachBlock, 202, "Found <ZtFOREACHCONTINUE> outside of a <ZtFOREACH> block") \
  X(E203_ZtforeachRequiresIteratorAttribute, 203, "ZtFOREACH requires the ITERATOR attribute") \
  X(E204_ZtforeachRequiresArrayAttribute, 204, "ZtFOREACH requires the ARRAY attribute") \
  X(E205_ZtforstopOutsideZtforBlock, 205, "Found <ZtFORSTOP> outside of a <ZtFOR> block") \
  X(E206_ZtforcontinueOutsideZtforBlock, 206, "Found <ZtFORCONTINUE> outside of a <ZtFOR> block") \
  X(E207_ZtforRequiresCountLastExpr, 207, "ZtFOR requires the COUNT, LAST, or EXPR attribute") \
  X(E208_CountAttributeSpecifiedFirstNext, 208, "When the COUNT attribute is specified, FIRST, NEXT, and LAST may not be specified") \
  X(E208_LastAttributeSpecifiedExprCount, 208, "When the LAST attribute is specified, EXPR and COUNT may not be specified") \
  X(E208_ExprAttributeSpecifiedLastCount, 208, "When the EXPR attribute is specified, LAST and COUNT may not be specified") \
  X(E208_CountExcludesFirstNext, 208, "When the COUNT attribute is specified, FIRST and NEXT may not be specified") \
  X(E209_ZtreferencearrayRequiresVariableAttribute, 209, "ZtREFERENCEARRAY requires the VARIABLE attribute") \
  X(E210_ZtreferencearrayRequiresNameAttribute, 210, "ZtREFERENCEARRAY requires the NAME attribute") \
  X(E211_ThisTagAllowedZtassignarrayZtreferencearray, 211, "This tag is not allowed in ZtASSIGNARRAY and ZtREFERENCEARRAY blocks") \
  X(E212_InvalidFloatValue, 212, "Invalid float value \"%\"") \
  X(E214_EngineVersionDoesSupportAttribute, 214, "Engine version % does not support the % attribute to ZtCALL") \
  X(E213_ParameterNameCannotContainSpaces, 213, "Parameter name '%' cannot contain spaces") \
  X(E215_ParameterCannotBlank, 215, "Parameter cannot be blank") \
  X(E216_ParameterNameMustContainOnly, 216, "Parameter name \"%\" must contain only letters, numbers, or underscores") \
  X(E217_ZtincludeInterpretMustOff, 217, "ZtINCLUDE INTERPRET must be \"on\" or \"off\", not \"%\".") \
  X(E218_FailedMapBufferZtincludeFile, 218, "Failed to map buffer for ZtINCLUDE file '%': %") \
  X(E219_ZtasynchronousWithoutZtasynchronousTag, 219, "Found </ZtASYNCHRONOUS> without <ZtASYNCHRONOUS> tag") \
  X(E220_ZtassignarrayWhileExpectingZtreferencearray, 220, "Found </ZtASSIGNARRAY> while expecting </ZtREFERENCEARRAY>") \
  X(E220_ZtreferencearrayWhileExpectingZtassignarray, 220, "Found </ZtREFERENCEARRAY> while expecting </ZtASSIGNARRAY>") \
  X(E221_ZtcallTagHaveBothCertfile, 221, "ZtCALL tag may not have both CERTFILE and CERTVALUE attributes") \
  X(E222_EngineVersionDoesSupportCertvalue, 222, "Engine version % does not support the CERTVALUE attribute to ZtCALL") \
  X(E223_ZtcaptureStandardoutputlevelAttributeDoesSupport, 223, "ZtCAPTURE: The STANDARDOUTPUTLEVEL attribute does not support expressions") \
  X(E224_EngineVersionDoesSupportFlags, 224, "Engine version % does not support the FLAGS attribute to ZtCALL") \
  X(E225_EngineVersionDoesSupportPin, 225, "Engine version % does not support the PIN-ALGORITHM / PIN-DIGEST attributes to ZtCALL") \
  X(E226_ZtcallTagRequiresValuesBoth, 226, "ZtCALL tag requires values for both PIN-ALGORITHM and PIN-DIGEST") \
  X(E227_ZtfunctionreturnWithinZtasyncBlock, 227, "ZtFUNCTIONRETURN found within a ZtASYNC block") \
  X(E228_ZtfunctionAccessMustPublicPrivate, 228, "ZtFUNCTION ACCESS must be \"public\" or \"private\", not \"%\".") \
  X(E229_EngineVersionDoesSupportAccess, 229, "Engine version % does not support the ACCESS attribute to ZtFUNCTION") \
  X(E230_ZtassignarrayRequiresNameAttribute, 230, "ZtASSIGNARRAY requires the NAME attribute") \
  X(E231_ZtlocalizedTextOutsideZtlocalizedBlock, 231, "Found <ZtLOCALIZED-TEXT> outside of a <ZtLOCALIZED> block") \
  X(E232_ZtlocalizedWithoutMatchingZtlocalized, 232, "Found </ZtLOCALIZED> without matching <ZtLOCALIZED>") \
  X(E232_ZtlocalizedTextWithoutMatchingZtlocalizedText, 232, "Found </ZtLOCALIZED-TEXT> without matching <ZtLOCALIZED-TEXT>") \
  X(E233_NestedZtlocalizedBlocksAllowed, 233, "Nested ZtLOCALIZED blocks are not allowed") \
  X(E234_ZtlocalizedTokenRequiresNameAttribute, 234, "ZtLOCALIZED-TOKEN requires the NAME attribute") \
  X(E234_ExpressionValidZtlocalizedTokenName, 234, "Expression not valid for ZtLOCALIZED-TOKEN NAME attribute") \
  X(E235_BlocksCannotCrossZtfunction, 235, "% blocks cannot cross a ZtFUNCTION boundary") \
  X(E236_ExpressionNestedTooDeeply, 236, "Expression is nested more than % levels deep") \
  X(E237_BlocksCannotLeaveFalseZtifdef, 237, "% blocks opened in a false ZtIFDEF or ZtIFNDEF block must end there") \
  X(E238_ZtassemblyWithoutMatchingZtassembly, 238, "</ZtASSEMBLY> found without matching <ZtASSEMBLY>") \
  X(E239_TagNameReserved, 239, "Tag name '%' is reserved") \
  X(E240_BlocksCannotCrossBlock, 240, "% blocks cannot cross the % block opened at %:%") \
  X(E241_NulByteInSource, 241, "Found a NUL byte: source files are text without NUL bytes") \
  X(E242_BlocksMustEndInTheirFile, 242, "% blocks must end in the file they open in; this one opened at %:%") \
  X(E241_SourceEncodingNotRead, 241, "Found a % byte-order mark: % is an encoding this compiler does not read")

// Names every entry of the catalogue.
enum class Diagnostic : int {
// Keeps just the name of each entry, so the enumerators get the values 0, 1, 2 and so on by their
// place in the list. These values are not the diagnostic numbers: W10_UnscopedVariable is the
// ninth entry, as the list has no number 9, so its value is 8 while its number is 10. Casting an
// enumerator to ErrorCode would therefore give the wrong number; Diagnostic_Code does the lookup.
#define OXEL_DIAGNOSTIC_ID(name, code, text) name,
  // A new diagnostic needs one new X line in the list, and the enum and the table both follow. Its
  // name must be new, since two equal enumerators do not compile, but its number may repeat: three
  // entries carry 14 and differ in name and text. Numbers need not be in order either, as E214
  // stands before E213. A line inserted in the middle shifts the value of each later enumerator,
  // so code built with the old list must be built again. Every line but the last must end in a
  // backslash with nothing after it.
  OXEL_COMPILER_DIAGNOSTICS(OXEL_DIAGNOSTIC_ID)
#undef OXEL_DIAGNOSTIC_ID
};

// One row of the table. The members are filled by position, so their order must match the braces
// in OXEL_DIAGNOSTIC_ENTRY: id, then code, then text. For example, the X line of
// W15_NestedZtcommentTags becomes {Diagnostic::W15_NestedZtcommentTags, 15, "Found nested
// <ZtCOMMENT> tags"}. A member added here needs a value in that macro too, or it is left
// zero-initialized in each row.
struct DiagnosticEntry {
  // Repeats the row's own index in enum form: in row i, static_cast<int>(id) is i. Diagnostic_Code
  // and Diagnostic_Text do not read it, since they index by the enumerator they are given. It lets
  // code that walks the table tell which entry it stands on, which the number could not do, as
  // numbers repeat.
  Diagnostic id;
  // Not a key: one number can belong to several rows, such as 113, which covers internal errors as
  // well as unmatched </ZtIFDEF> tags. A search of the table by number may thus meet more than one
  // text. The number also decides the severity through Is_Warning, so moving an entry across 100
  // changes its kind: 99 is a warning, 100 is not. The W or E in the name has no part in this.
  ErrorCode code;
  // Points to a string literal, so it lives as long as the program and must not be freed or
  // written to. It is not a printf format: each '%' takes an argument by itself and the character
  // after it is kept, so "%d" filled with 7 would give "7d". There is no escape for a percent
  // sign, as "%%" takes two arguments. Where a text needs the same word twice, as "Found <%>
  // without matching </%>" does, the caller has to pass it twice.
  char const* text;
};

// The catalogue in order, and its size.
extern DiagnosticEntry const kDiagnostics[];
// Counts rows and is not the highest diagnostic number; valid indexes run from 0 to
// kDiagnosticCount - 1. The array is declared above without a size, so code that sees just this
// header cannot take its sizeof and needs this count. The extern matters as well: a const at
// namespace scope is otherwise local to its source file, and the definition would not link with
// its users.
extern int const kDiagnosticCount;

// One argument of a diagnostic text: a text (with its length) or a number.
class DiagnosticArg {
 public:
  // Converts implicitly, so a caller can write {"ZtIF", 3} as an argument list with a text and a
  // number. The characters are not copied, so the pointer must stay valid until the text is built.
  // With a negative length, such as the default, strlen measures the text, which must then end in
  // a zero byte. With a length given it need not, so a piece of a source line can be passed as it
  // stands: DiagnosticArg("ZtIF NAME", 4) inserts "ZtIF". A null pointer with the default length
  // counts as an empty text.
  DiagnosticArg(char const* text, int length = -1);
  // Borrows the String's buffer instead of copying it, so the String must outlive this object and
  // keep its buffer meanwhile. A temporary String written inside the call to Diagnostic_Text lasts
  // long enough, as it lives to the end of the full expression, but an argument kept in a variable
  // must not be made from a temporary. If buffer is null, the text becomes "" and the length 0,
  // whatever length the String holds.
  DiagnosticArg(String const& text);
  // Formats the number at once into number_, so nothing outside the object has to stay alive. 180
  // becomes "180" with length 3, and -5 becomes "-5" with length 2. A lone char also lands here,
  // because it promotes to int: 'A' would be written as "65" in ASCII. To insert one character,
  // pass its address with the length 1.
  DiagnosticArg(int number);
  // Copies the flag and the digits along with the pointer and the length. For a number, text() of
  // the copy then yields the copy's own number_, so the copy stays usable after its source is
  // gone. For a text, both objects share the borrowed characters, and the duty to keep those alive
  // extends to the copy. Declaring this constructor also suppresses the implicit move constructor,
  // so moving an argument copies it.
  DiagnosticArg(DiagnosticArg const& other);
  // An argument therefore keeps its value from construction on; to change one, make a new object.
  // A std::vector may hold arguments, but operations on it that assign elements, such as erase, do
  // not compile.
  DiagnosticArg& operator=(DiagnosticArg const&) = delete;

  // Picks the source at each call. If the number constructor stored a pointer to number_ in text_
  // instead, a copy would still point into the object it was copied from. For a number the result
  // points into this object and is valid only while the object lives. For a text it is the
  // borrowed pointer, which may have no zero byte where the argument ends, so it must be read
  // together with length(): DiagnosticArg("abcdef", 3) returns a pointer to all six characters, of
  // which three count.
  char const* text() const { return own_ ? number_ : text_; }
  // Counts chars without a closing zero byte, so a letter that takes two bytes in UTF-8 counts as
  // 2. Diagnostic_Text hands it to cat together with text(). A negative length given with a char
  // pointer does not show up here, as the constructor has replaced it with the measured one.
  int length() const { return length_; }

 private:
  // Borrowed, so the class has no destructor and nothing to free. The initializer matters for
  // numbers: their constructor leaves text_ alone, so it stays "" and goes unread while own_ is
  // true. The constructors that take a text replace null by "", and a copy takes over the pointer
  // as it is, so text_ itself does not become null.
  char const* text_ = "";
  // For a char pointer this is set in the constructor's body, after text_ has had a null replaced,
  // since strlen on null is undefined. For a number it is the return value of snprintf, which
  // counts the characters without the closing zero byte: 42 gives 2. Both follow the default of 0,
  // which no constructor leaves in place unless the text is empty or its length is given as 0.
  int length_ = 0;
  // True for arguments made from a number and for copies of those. It decides which of the two
  // sources text() reads, so a constructor that fills number_ must also set it. Without it, the
  // number 42 would yield the empty text_ together with a length of 2, and a reader would run past
  // the end of "".
  bool own_ = false;
  // Has room for the sign, the digits and the zero byte: -2147483648, the lowest 32-bit int, takes
  // 11 characters and one zero byte, 12 of the 24 bytes. snprintf returns the length the full text
  // would have, so if the array were too small, length_ would exceed what is stored. The braces
  // zero the array, and so the copy constructor, which copies all of it for texts too, reads
  // initialized bytes.
  char number_[24] = {};
};

// The number of a catalogue entry.
ErrorCode Diagnostic_Code(Diagnostic id);
// The text of a catalogue entry with its arguments filled in.
String Diagnostic_Text(Diagnostic id, std::initializer_list<DiagnosticArg> args = {});
