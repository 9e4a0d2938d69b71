/*
 * Describes, one row per tag and attribute, how an attribute's value is stored: its code, its
 * element, the form and mode of a literal, and what happens to a value in braces. The Row helpers
 * build the constant table, and CodeIndex is derived from it on first use. Find goes from tag and
 * type to a row, ForCode from an attribute code to a row, and both return null when there is none.
 * The pointers they return lead into the static table, so callers never free them. The keyword
 * tables at the end stand apart from the rows.
 */
#include "compiler/tag_attributes.h"

namespace {

// Modes of the stored values (AttrExprType).
const int MEMBER = 0, INDEX = 1, VARIABLE = 2, VARIABLE_OR_VALUE = 3, VARIABLE_READ = 4, CONSTANT = 5,
          VALUE = 6, TEXT = 7;

// Paired with code 117 in each row that uses it.
const char* const OXEL_ONLY = "Expression not valid for that OXEL attribute";
// Goes with code 115, which the COPY rows use too with their own text, so the code alone does not
// tell which message applies.
const char* const DIRECTIVE = "FILTER_TYPE and EXPRESSION_TYPE are compiler directives, and cannot be expressions";
const char* const IFDEF_NAME = "Expression not valid for ZtIFDEF or ZtIFNDEF NAME attribute";
const char* const COPY = "Expression not valid for COPY in ZtREFERENCE or ZtREFERENCEARRAY";

// A value in braces and where it goes.
struct Braces {
  // Compile, capture or refuse; the helpers below set the other fields to suit the kind.
  TagAttributeExpression kind;
  int element; // -1: the literal's element
  // Kept apart from the literal's mode because the two can differ: a literal ZtFOREACH ITERATOR is
  // stored as VALUE, but one in braces is compiled as VARIABLE_READ.
  int mode;
  // The error code and text of a refusal; 0 and null for the other kinds.
  int code;
  const char* message;
};

constexpr Braces Compile(int mode) { return {TAGATTR_EXPR_COMPILE, -1, mode, 0, nullptr}; }
// For an expression that goes to another element than the literal. STANDARDOUTPUTLEVEL of
// ZtLOCALIZED needs it: its literal has no element, while its expression goes to element 6.
constexpr Braces CompileInto(int element, int mode) { return {TAGATTR_EXPR_COMPILE, element, mode, 0, nullptr}; }
// Used by the filter and index expressions (FILTER of ZtIMPORT and ZtFILTER, EXPR of ZtMAKEINDEX)
// and by VALUE of ZtDO.
constexpr Braces Capture() { return {TAGATTR_EXPR_CAPTURE, -1, VALUE, 0, nullptr}; }
constexpr Braces Refuse(int code, const char* message) { return {TAGATTR_EXPR_REFUSE, -1, VALUE, code, message}; }

// The full form, for rows whose literal or braces need special handling. `mode` applies to the
// literal; the mode for braces comes inside `braces`.
constexpr TagAttribute Row(int tag, int type, const char* name, int code, int element, TagAttributeForm form,
                           int mode, Braces braces) {
  // Values are matched to the fields of TagAttribute by position, so a change in the order of its
  // fields must be repeated here. An element of -1 in `braces` is replaced by the literal's:
  // ZtASSIGN NAME, with element 1 and Compile(VARIABLE), gets 1 for both. If the literal's element
  // is NONE, the result stays -1.
  return {tag,  type,         name,
          code, element,      form,
          mode, braces.kind,  braces.element == -1 ? element : braces.element,
          braces.mode, braces.code, braces.message};
}

// The common case: a string constant, and an expression compiled as a value.
constexpr TagAttribute Row(int tag, int type, const char* name, int code, int element) {
  // Row(ZtIF, T_EXPR, "EXPR", 70, 0) thus becomes a constant in element 0 with mode VALUE, and its
  // braces are compiled into element 0 with mode VALUE as well.
  return Row(tag, type, name, code, element, TAGATTR_CONSTANT, VALUE, Compile(VALUE));
}

// Tag ids.
enum {
  // These ids index the arrays of CodeIndex, which end at 75, the highest id here. The numbers
  // left out, such as 1 and 3, have no rows, so HasLine answers false for them.
  ZtIF = 0, ZtIMPORT = 2, ZtEXPORT = 4, ZtASSIGN = 5, ZtEVAL = 6, ZtHIDE = 7, ZtPOP = 8, ZtSMTP = 11,
  ZtWHILE = 12, ZtCALL = 14, ZtFUNCTION = 16, ZtFUNCRETURN = 17, ZtELSEIF = 18, ZtCOMMERCE = 19, ZtDO = 22,
  ZtLOCKFILE = 23, ZtLOCALIZED = 24, ZtLOCALIZED_TOKEN = 25, ZtLOCALIZED_TEXT = 26, ZtOPEN = 28, ZtCLOSE = 29,
  ZtSKIP = 30, ZtGO = 31, ZtPRIMARY = 32, ZtFIND = 33, ZtSETINDEX = 34, ZtUPDATE = 35, ZtDELETE = 36,
  ZtUNDELETE = 37, ZtADD = 38, ZtMAKEINDEX = 39, ZtPACK = 40, ZtREINDEX = 41, ZtCREATE = 42,
  ZtREVEALSTRUCTURE = 43, ZtOPENVIEW = 44, ZtCLOSEVIEW = 45, ZtQUERY = 46, ZtFILTER = 47, OXEL = 48,
  ZtASSIGNARRAY = 49, ZtDIMENSION = 50, ZtMEMBER = 51, ZtCOMMIT = 52, ZtROLLBACK = 53, ZtINCLUDE = 54,
  ZtTRANSACT = 55, ZtREFERENCE = 56, ZtREFERENCEARRAY = 57, ZtDBCOMMAND = 58, ZtCAPTURE = 59, ZtIFDEF = 60,
  ZtIFNDEF = 61, ZtFOREACH = 68, ZtFOR = 71, ZtASYNCHRONOUS = 75
};

// Attribute types.
enum {
  // A type identifies an attribute only together with its tag, and need not match the attribute's
  // name: under ZtSMTP, "TO" has T_MEMBER and "USER" has T_INDEX. Within one tag each type may
  // appear once, because Find stops at the first match.
  T_EXPR = 0, T_NAME = 1, T_VALUE = 2, T_PARAMETERS = 3, T_FILE = 4, T_DELIMITER = 5, T_FIELDS = 6,
  T_ACTION = 7, T_CC = 8, T_DIRECTORY = 9, T_FILES = 10, T_FILTER = 11, T_FROM = 12, T_ID = 13,
  T_LANGUAGE = 14, T_LOGIN = 15, T_MAILHOST = 16, T_METHOD = 17, T_PASSWORD = 19, T_SUBJECT = 20,
  T_MEMBER = 21, T_INDEX = 22, T_DATABASE = 23, T_TYPE = 24, T_VIEW = 25, T_ROWS = 26, T_ROW = 27,
  T_STANDARDOUTPUTLEVEL = 28, T_ERROROUTPUTLEVEL = 29, T_ERRORMESSAGE = 31, T_ERRORMESSAGE_SUFFIX = 32,
  T_INDEXES = 33, T_INTERPRET = 34, T_VARIABLE = 35, T_EXACT = 36, T_INDEXFILE = 37, T_FLAGS = 38,
  T_QUERY = 39, T_FILTER_TYPE = 40, T_EXPR_TYPE = 41, T_CONTENT_TYPE = 42, T_CERTFILE = 43, T_CERTTYPE = 44,
  T_HEADERS = 45, T_COPY = 46, T_COMMAND = 47, T_PARAMETER = 48, T_TIMEOUT = 49, T_IDENT = 50,
  T_ITERATOR = 51, T_ARRAY = 52, T_FIRST = 53, T_NEXT = 54, T_LAST = 55, T_COUNT = 56, T_CERTPASS = 57,
  T_DISABLE_LOGGING = 68, T_PORT = 69, T_CERTVALUE = 70, T_PIN_ALGORITHM = 71, T_PIN_DIGEST = 72,
  T_ACCESS = 73, T_ISOLATION = 74
};

// Marks a literal that has no element of its own. It equals the -1 that Braces uses for "same as
// the literal", so a row with NONE needs CompileInto to give its expression a place.
const int NONE = -1;
// Passed as the element like any other, so Compile copies it to the braces side too.
const int BLOCK = TAGATTR_BLOCK_ELEMENT;

// Rows of a tag stand together, which keeps the range that Find scans short. Order within a tag is
// free and need not follow the elements: CERTTYPE comes last under ZtCALL but has element 6.
// Element numbers may skip or be split between tags. ZtREFERENCEARRAY leaves out 2 and 3, so COPY
// is element 4 there as in ZtREFERENCE, and the three ZtLOCALIZED tags use numbers that do not
// overlap: 0 and 1 for the token, 2 for the text, 3, 5 and 6 for the tag itself. Each row needs a
// code that no other row has.
const TagAttribute rows[] = {
    Row(ZtIF, T_EXPR, "EXPR", 70, 0),

    Row(ZtIMPORT, T_FILE, "FILE", 75, 0),
    Row(ZtIMPORT, T_DELIMITER, "DELIMITER", 73, 1),
    Row(ZtIMPORT, T_FIELDS, "FIELDS", 74, 2),
    Row(ZtIMPORT, T_FILTER, "FILTER", 76, 3, TAGATTR_DYNAMIC, VALUE, Capture()),
    Row(ZtIMPORT, T_FILTER_TYPE, "FILTER_TYPE", 77, 4, TAGATTR_TEXT, VALUE, Refuse(115, DIRECTIVE)),

    Row(ZtEXPORT, T_FILE, "FILE", 49, 0),
    Row(ZtEXPORT, T_DELIMITER, "DELIMITER", 51, 1),
    Row(ZtEXPORT, T_FIELDS, "FIELDS", 50, 2),

    Row(ZtASSIGN, T_VALUE, "VALUE", 9, 0),
    Row(ZtASSIGN, T_NAME, "NAME", 8, 1, TAGATTR_VARIABLE, VARIABLE, Compile(VARIABLE)),
    Row(ZtASSIGN, T_INDEX, "INDEX", 6, 2, TAGATTR_POSITIVE_CONSTANT, INDEX, Compile(INDEX)),
    Row(ZtASSIGN, T_MEMBER, "MEMBER", 7, 3, TAGATTR_QUALIFIERS, MEMBER, Compile(MEMBER)),

    Row(ZtEVAL, T_EXPR, "EXPR", 48, 0),

    Row(ZtHIDE, T_FIELDS, "FIELDS", 69, 0),

    Row(ZtPOP, T_MAILHOST, "MAILHOST", 111, 0),
    Row(ZtPOP, T_LOGIN, "LOGIN", 112, 1),
    Row(ZtPOP, T_PASSWORD, "PASSWORD", 113, 2),
    Row(ZtPOP, T_DIRECTORY, "DIRECTORY", 114, 3),

    Row(ZtSMTP, T_MEMBER, "TO", 141, 0),
    Row(ZtSMTP, T_FROM, "FROM", 142, 1),
    Row(ZtSMTP, T_MAILHOST, "MAILHOST", 143, 2),
    Row(ZtSMTP, T_CC, "CC", 144, 3),
    Row(ZtSMTP, T_SUBJECT, "SUBJECT", 145, 4),
    Row(ZtSMTP, T_PORT, "PORT", 146, 5),
    Row(ZtSMTP, T_FLAGS, "FLAGS", 147, 6),
    Row(ZtSMTP, T_INDEX, "USER", 148, 7),
    Row(ZtSMTP, T_PASSWORD, "PASSWORD", 149, 8),

    Row(ZtWHILE, T_EXPR, "EXPR", 155, 0),

    Row(ZtCALL, T_ACTION, "ACTION", 11, 0),
    Row(ZtCALL, T_METHOD, "METHOD", 20, 1),
    Row(ZtCALL, T_FIELDS, "FIELDS", 16, 2),
    Row(ZtCALL, T_FILES, "FILES", 17, 3),
    Row(ZtCALL, T_CONTENT_TYPE, "CONTENT-TYPE", 15, 4),
    Row(ZtCALL, T_CERTFILE, "CERTFILE", 12, 5),
    Row(ZtCALL, T_HEADERS, "HEADERS", 18, 7),
    Row(ZtCALL, T_TIMEOUT, "TIMEOUT", 19, 8),
    Row(ZtCALL, T_CERTPASS, "CERTPASS", 14, 9),
    Row(ZtCALL, T_CERTVALUE, "CERTVALUE", 21, 10),
    Row(ZtCALL, T_FLAGS, "FLAGS", 22, 11),
    Row(ZtCALL, T_PIN_ALGORITHM, "PIN-ALGORITHM", 23, 12),
    Row(ZtCALL, T_PIN_DIGEST, "PIN-DIGEST", 24, 13),
    Row(ZtCALL, T_CERTTYPE, "CERTTYPE", 13, 6, TAGATTR_CERTTYPE, VALUE, Compile(VALUE)),

    Row(ZtFUNCTION, T_NAME, "NAME", 61, 0, TAGATTR_TEXT, VALUE, Refuse(116, "Function name cannot be an expression")),
    Row(ZtFUNCTION, T_PARAMETERS, "PARAMETERS", 62, 1, TAGATTR_TEXT, VALUE, Refuse(117, OXEL_ONLY)),
    Row(ZtFUNCTION, T_STANDARDOUTPUTLEVEL, "STANDARDOUTPUTLEVEL", 63, 2, TAGATTR_TEXT, VALUE, Refuse(117, OXEL_ONLY)),
    Row(ZtFUNCTION, T_ERROROUTPUTLEVEL, "ERROROUTPUTLEVEL", 64, 3, TAGATTR_TEXT, VALUE, Refuse(117, OXEL_ONLY)),
    Row(ZtFUNCTION, T_ACCESS, "ACCESS", 65, 4, TAGATTR_TEXT, VALUE, Refuse(117, OXEL_ONLY)),

    Row(ZtFUNCRETURN, T_VALUE, "VALUE", 60, 0),

    Row(ZtELSEIF, T_EXPR, "EXPR", 47, 0),

    Row(ZtCOMMERCE, T_METHOD, "METHOD", 32, 0),
    Row(ZtCOMMERCE, T_ACTION, "ACTION", 30, 1),
    Row(ZtCOMMERCE, T_FIELDS, "FIELDS", 31, 2),

    Row(ZtDO, T_FILE, "FILE", 44, 0),
    Row(ZtDO, T_NAME, "NAME", 45, 1, TAGATTR_VARIABLE, VARIABLE, Compile(VARIABLE)),
    Row(ZtDO, T_VALUE, "VALUE", 46, 2, TAGATTR_TEXT, VALUE, Capture()),

    Row(ZtLOCKFILE, T_FILE, "FILE", 86, 0),

    Row(ZtLOCALIZED, T_ID, "ID", 80, 3, TAGATTR_TEXT, VALUE, Refuse(117, OXEL_ONLY)),
    Row(ZtLOCALIZED, T_NAME, "NAME", 81, 5, TAGATTR_VARIABLE, VARIABLE, Compile(VARIABLE)),
    Row(ZtLOCALIZED, T_STANDARDOUTPUTLEVEL, "STANDARDOUTPUTLEVEL", 82, NONE, TAGATTR_LEVEL, VALUE,
        CompileInto(6, VALUE)),

    Row(ZtLOCALIZED_TOKEN, T_VALUE, "VALUE", 85, 0),
    Row(ZtLOCALIZED_TOKEN, T_NAME, "NAME", 84, 1, TAGATTR_VARIABLE, VARIABLE_OR_VALUE, Compile(VARIABLE_OR_VALUE)),

    Row(ZtLOCALIZED_TEXT, T_LANGUAGE, "LANGUAGE", 83, 2, TAGATTR_TEXT, VALUE,
        Refuse(114, "Expression not valid for ZtLOCALIZED-TEXT LANGUAGE attribute")),

    Row(ZtOPEN, T_NAME, "NAME", 106, 0),
    Row(ZtOPEN, T_DATABASE, "DATABASE", 103, 1),
    Row(ZtOPEN, T_INDEXES, "INDEXES", 105, 2),
    Row(ZtOPEN, T_TYPE, "TYPE", 108, 3),
    Row(ZtOPEN, T_INDEX, "USER", 109, 4),
    Row(ZtOPEN, T_PASSWORD, "PASSWORD", 107, 5),
    Row(ZtOPEN, T_FLAGS, "FLAGS", 104, 6),

    Row(ZtCLOSE, T_NAME, "NAME", 29, 0),

    Row(ZtSKIP, T_NAME, "NAME", 138, 0),
    Row(ZtSKIP, T_VIEW, "VIEW", 140, 1),
    Row(ZtSKIP, T_ROWS, "ROWS", 139, 2),

    Row(ZtGO, T_NAME, "NAME", 66, 0),
    Row(ZtGO, T_VIEW, "VIEW", 67, 1),
    Row(ZtGO, T_ROW, "ROW", 68, 2, TAGATTR_ROW, VALUE, Compile(VALUE)),

    Row(ZtPRIMARY, T_NAME, "NAME", 115, 0),
    Row(ZtPRIMARY, T_VIEW, "VIEW", 116, 1),
    Row(ZtPRIMARY, T_INDEX, "INDEX", 117, 2),

    Row(ZtFIND, T_NAME, "NAME", 56, 0),
    Row(ZtFIND, T_VIEW, "VIEW", 57, 1),
    Row(ZtFIND, T_VALUE, "VALUE", 58, 2),
    Row(ZtFIND, T_EXACT, "EXACT", 59, 3, TAGATTR_FLAG_STRING, VALUE, Compile(VALUE)),

    Row(ZtSETINDEX, T_NAME, "NAME", 135, 0),
    Row(ZtSETINDEX, T_VIEW, "VIEW", 136, 1),
    Row(ZtSETINDEX, T_INDEXES, "INDEXES", 137, 2),

    Row(ZtUPDATE, T_NAME, "NAME", 153, 0),
    Row(ZtUPDATE, T_VIEW, "VIEW", 154, 1),

    Row(ZtDELETE, T_NAME, "NAME", 41, 0),
    Row(ZtDELETE, T_VIEW, "VIEW", 42, 1),

    Row(ZtUNDELETE, T_NAME, "NAME", 151, 0),

    Row(ZtADD, T_NAME, "NAME", 2, 0),

    Row(ZtMAKEINDEX, T_NAME, "NAME", 88, 0),
    Row(ZtMAKEINDEX, T_INDEXFILE, "INDEXFILE", 89, 1),
    Row(ZtMAKEINDEX, T_EXPR, "EXPR", 90, 2, TAGATTR_DYNAMIC, VALUE, Capture()),
    Row(ZtMAKEINDEX, T_FLAGS, "FLAGS", 91, 3),
    Row(ZtMAKEINDEX, T_EXPR_TYPE, "EXPR_TYPE", 92, 4, TAGATTR_TEXT, VALUE, Refuse(115, DIRECTIVE)),

    Row(ZtPACK, T_NAME, "NAME", 110, 0),

    Row(ZtREINDEX, T_NAME, "NAME", 129, 0),

    Row(ZtCREATE, T_NAME, "NAME", 34, 0),
    Row(ZtCREATE, T_DATABASE, "DATABASE", 35, 1),
    Row(ZtCREATE, T_TYPE, "TYPE", 36, 2),
    Row(ZtCREATE, T_FIELDS, "FIELDS", 37, 3),

    Row(ZtREVEALSTRUCTURE, T_NAME, "NAME", 131, 0),
    Row(ZtREVEALSTRUCTURE, T_VARIABLE, "VARIABLE", 133, 1, TAGATTR_VARIABLE, VARIABLE, Compile(VARIABLE)),
    Row(ZtREVEALSTRUCTURE, T_VIEW, "VIEW", 132, 2),
    Row(ZtREVEALSTRUCTURE, T_DATABASE, "DATABASE", 130, 3),

    Row(ZtOPENVIEW, T_NAME, "NAME", 99, 0),
    Row(ZtOPENVIEW, T_VIEW, "VIEW", 100, 1),
    Row(ZtOPENVIEW, T_QUERY, "QUERY", 101, 2),
    Row(ZtOPENVIEW, T_FIELDS, "FIELDS", 102, 3, TAGATTR_NEW_TEXT, TEXT, Compile(VALUE)),

    Row(ZtCLOSEVIEW, T_NAME, "NAME", 27, 0),
    Row(ZtCLOSEVIEW, T_VIEW, "VIEW", 28, 1),

    Row(ZtQUERY, T_NAME, "NAME", 118, 0),
    Row(ZtQUERY, T_QUERY, "QUERY", 119, 1),
    Row(ZtQUERY, T_FIELDS, "FIELDS", 120, 2, TAGATTR_NEW_TEXT, TEXT, Compile(VALUE)),

    Row(ZtFILTER, T_NAME, "NAME", 52, 0),
    Row(ZtFILTER, T_VIEW, "VIEW", 53, 1),
    Row(ZtFILTER, T_FILTER, "FILTER", 54, 2, TAGATTR_DYNAMIC, VALUE, Capture()),
    Row(ZtFILTER, T_FILTER_TYPE, "FILTER_TYPE", 55, 3, TAGATTR_TEXT, VALUE, Refuse(117, OXEL_ONLY)),

    Row(OXEL, T_ERRORMESSAGE, "ERRORMESSAGE", 96, 3),
    Row(OXEL, T_ERRORMESSAGE_SUFFIX, "ERRORMESSAGE_SUFFIX", 97, 4),
    Row(OXEL, T_DISABLE_LOGGING, "DISABLE-LOGGING", 170, 5, TAGATTR_FLAG_INTEGER, CONSTANT, Refuse(117, OXEL_ONLY)),
    Row(OXEL, T_INTERPRET, "INTERPRET", 93, NONE, TAGATTR_INTERPRET, VALUE, Refuse(117, OXEL_ONLY)),
    Row(OXEL, T_STANDARDOUTPUTLEVEL, "STANDARDOUTPUTLEVEL", 94, NONE, TAGATTR_LEVEL, VALUE, Refuse(117, OXEL_ONLY)),
    Row(OXEL, T_ERROROUTPUTLEVEL, "ERROROUTPUTLEVEL", 95, NONE, TAGATTR_ERROR_LEVEL, VALUE, Refuse(117, OXEL_ONLY)),
    Row(OXEL, T_IDENT, "IDENT", 156, NONE, TAGATTR_IDENT, VALUE, Refuse(117, OXEL_ONLY)),
    Row(OXEL, TAGATTR_TAG_ERROR_TYPE, "_ERROR", 98, NONE, TAGATTR_TAG_ERROR, VALUE, Refuse(117, OXEL_ONLY)),

    Row(ZtASSIGNARRAY, T_VALUE, "VALUE", 5, 0),
    Row(ZtASSIGNARRAY, T_NAME, "NAME", 4, 1, TAGATTR_VARIABLE, VARIABLE, Compile(VARIABLE)),

    Row(ZtDIMENSION, T_INDEX, "INDEX", 43, BLOCK, TAGATTR_POSITIVE_CONSTANT, INDEX, Compile(INDEX)),

    Row(ZtMEMBER, T_NAME, "NAME", 87, BLOCK, TAGATTR_QUALIFIERS, MEMBER, Compile(MEMBER)),

    Row(ZtCOMMIT, T_NAME, "NAME", 33, 0),

    Row(ZtROLLBACK, T_NAME, "NAME", 134, 0),

    Row(ZtINCLUDE, T_FILE, "FILE", 78, 0, TAGATTR_TEXT, VALUE,
        Refuse(114, "Expression not valid for ZtINCLUDE FILE attribute")),
    Row(ZtINCLUDE, T_INTERPRET, "INTERPRET", 79, NONE, TAGATTR_ON_OFF, VALUE, Refuse(117, OXEL_ONLY)),

    Row(ZtTRANSACT, T_NAME, "NAME", 150, 0),

    Row(ZtREFERENCE, T_VARIABLE, "VARIABLE", 128, 0, TAGATTR_TEXT, VALUE, Compile(VALUE)),
    Row(ZtREFERENCE, T_NAME, "NAME", 127, 1, TAGATTR_VARIABLE, VARIABLE, Compile(VARIABLE)),
    Row(ZtREFERENCE, T_INDEX, "INDEX", 124, 2, TAGATTR_POSITIVE_CONSTANT, INDEX, Compile(INDEX)),
    Row(ZtREFERENCE, T_MEMBER, "MEMBER", 125, 3, TAGATTR_QUALIFIERS, MEMBER, Compile(MEMBER)),
    Row(ZtREFERENCE, T_COPY, "COPY", 126, 4, TAGATTR_FLAG_INTEGER, CONSTANT, Refuse(115, COPY)),

    Row(ZtREFERENCEARRAY, T_VARIABLE, "VARIABLE", 122, 0, TAGATTR_TEXT, VALUE, Compile(VALUE)),
    Row(ZtREFERENCEARRAY, T_NAME, "NAME", 121, 1, TAGATTR_VARIABLE, VARIABLE, Compile(VARIABLE)),
    Row(ZtREFERENCEARRAY, T_COPY, "COPY", 123, 4, TAGATTR_FLAG_INTEGER, CONSTANT, Refuse(115, COPY)),

    Row(ZtDBCOMMAND, T_NAME, "NAME", 38, 0),
    Row(ZtDBCOMMAND, T_COMMAND, "COMMAND", 39, 1),
    Row(ZtDBCOMMAND, T_PARAMETER, "PARAMETER", 40, 2),

    Row(ZtCAPTURE, T_VARIABLE, "VARIABLE", 25, 0, TAGATTR_TEXT, VALUE, Compile(VALUE)),
    Row(ZtCAPTURE, T_STANDARDOUTPUTLEVEL, "STANDARDOUTPUTLEVEL", 26, NONE, TAGATTR_LEVEL, VALUE,
        Refuse(223, "ZtCAPTURE: The STANDARDOUTPUTLEVEL attribute does not support expressions")),

    Row(ZtIFDEF, T_NAME, "NAME", 71, 0, TAGATTR_TEXT, VALUE, Refuse(114, IFDEF_NAME)),

    Row(ZtIFNDEF, T_NAME, "NAME", 72, 0, TAGATTR_TEXT, VALUE, Refuse(114, IFDEF_NAME)),

    Row(ZtFOREACH, T_ITERATOR, "ITERATOR", 157, 0, TAGATTR_TEXT, VALUE, Compile(VARIABLE_READ)),
    Row(ZtFOREACH, T_ARRAY, "ARRAY", 158, 1, TAGATTR_TEXT, VALUE, Compile(VARIABLE_READ)),
    Row(ZtFOREACH, T_FIRST, "FIRST", 159, 2, TAGATTR_POSITIVE_CONSTANT, VALUE, Compile(VALUE)),
    Row(ZtFOREACH, T_NEXT, "NEXT", 160, 3, TAGATTR_POSITIVE_CONSTANT, VALUE, Compile(VALUE)),
    Row(ZtFOREACH, T_LAST, "LAST", 161, 4, TAGATTR_POSITIVE_CONSTANT, VALUE, Compile(VALUE)),
    Row(ZtFOREACH, T_INDEX, "INDEX", 162, 5, TAGATTR_TEXT, VALUE, Compile(VARIABLE_READ)),
    Row(ZtFOREACH, T_COUNT, "COUNT", 163, 6, TAGATTR_POSITIVE_CONSTANT, VALUE, Compile(VALUE)),

    Row(ZtFOR, T_INDEX, "INDEX", 164, 0, TAGATTR_TEXT, VALUE, Compile(VARIABLE_READ)),
    Row(ZtFOR, T_FIRST, "FIRST", 165, 1),
    Row(ZtFOR, T_NEXT, "NEXT", 166, 2),
    Row(ZtFOR, T_LAST, "LAST", 167, 3),
    Row(ZtFOR, T_COUNT, "COUNT", 168, 4),
    Row(ZtFOR, T_EXPR, "EXPR", 169, 5),

    Row(ZtASYNCHRONOUS, T_ISOLATION, "ISOLATION", 10, 0, TAGATTR_CONSTANT, VALUE, Refuse(117, OXEL_ONLY)),
};

const int row_count = sizeof(rows) / sizeof(rows[0]);

// Rows by attribute code, built once.
struct CodeIndex {
  // Null for a code that no row has, such as 1 or 3. The array runs to ATTRIBUTE_CODE_HIGHEST
  // inclusive, so a row with a higher code needs that constant raised first.
  const TagAttribute* by_code[ATTRIBUTE_CODE_HIGHEST + 1];
  // Needed beside first_row, where 0 is ambiguous: it is the true first row of ZtIF and also the
  // starting value for tags without rows. The size 76 covers ids 0 to 75 and must grow together
  // with the test in HasLine.
  bool has_line[76];
  // The rows from a tag's first to past its last: its search stays there.
  int first_row[76];
  // One past the last row: ZtIMPORT has rows 1 to 5, so its first_row is 1 and its end_row is 6.
  int end_row[76];
  // The empty initializers zero the arrays, and the loop relies on that: has_line must start false
  // and unused codes must start null.
  CodeIndex() : by_code(), has_line(), first_row(), end_row() {
    for (int i = 0; i < row_count; i++) {
      // If two rows shared a code, the later one would replace the earlier here, while Find would
      // still reach both.
      by_code[rows[i].code] = &rows[i];
      int tag = rows[i].tag;
      // Only the first row met for a tag sets its start, so has_line must be tested before it is
      // set below.
      if (!has_line[tag]) first_row[tag] = i;
      has_line[tag] = true;
      // Overwritten by each further row of the tag, so the last one decides.
      end_row[tag] = i + 1;
    }
  }
};

const CodeIndex& Index() {
  // A local static is built on the first call, and the language guarantees that this happens once
  // even if several threads call together.
  static const CodeIndex index;
  return index;
}

}  // namespace

// Scans just the tag's own rows. Find(ZtSMTP, T_INDEX) walks the nine ZtSMTP rows and returns the
// one named "USER", with code 148 and element 7.
const TagAttribute* TagAttributes::Find(int tag, int type) {
  // Also the range check for the tag, so it must come before first_row and end_row are indexed.
  if (!HasLine(tag)) return nullptr;
  CodeIndex const& index = Index();
  // Testing the tag again keeps the result right even if rows of another tag stood between this
  // tag's first and last.
  for (int i = index.first_row[tag]; i < index.end_row[tag]; i++)
    if (rows[i].tag == tag && rows[i].type == type) return &rows[i];
  return nullptr;
}

// Takes any integer: a code out of range gives null, just like a code in range that no row has.
const TagAttribute* TagAttributes::ForCode(int code) {
  if (code < 0 || code > ATTRIBUTE_CODE_HIGHEST) return nullptr;
  return Index().by_code[code];
}

bool TagAttributes::HasLine(int tag) {
  // Keeps the index inside has_line, whose last entry is 75.
  if (tag < 0 || tag > 75) return false;
  return Index().has_line[tag];
}

// Gives the whole table in its written order; `count` must point to an int, as it is written
// without a test.
const TagAttribute* TagAttributes::Rows(int* count) {
  *count = row_count;
  return rows;
}

// In this table and the three below, the second value is the length of the word and must change
// with its spelling: "runtime" has 7. The array sizes are written out, so an added word needs its
// size raised too. Words whose third value is 0 carry 1 in the last field.
const _String_To_Bitmap_Entry ErrorOutputLevelKeywords[3] = {
    {"runtime", 7, 1, 1, 0, 0},
    {"expression", 10, 0, 1, 0, 1},
    {"syntax", 6, 0, 1, 0, 1},
};

// The third values 1, 2 and 4 are separate bits, so any combination of the three words gives a
// distinct sum.
const _String_To_Bitmap_Entry StandardOutputLevelKeywords[3] = {
    {"html", 4, 1, 1, 0, 0},
    {"text", 4, 2, 1, 0, 0},
    {"compresswhitespace", 18, 4, 1, 0, 0},
};

const _String_To_Bitmap_Entry InterpretKeywords[3] = {
    {"html_expressions", 16, 1, 1, 0, 0},
    {"tags", 4, 0, 1, 0, 1},
    {"macros", 6, 0, 1, 0, 1},
};

// The words form two pairs. Both words of a pair have the same third value, 2 for "fatal" and
// "nonfatal" and 1 for "display" and "nodisplay", and the fourth value, 1 or 0, tells them apart.
const _String_To_Bitmap_Entry TagErrorKeywords[4] = {
    {"fatal", 5, 2, 1, 0, 0},
    {"nonfatal", 8, 2, 0, 0, 0},
    {"display", 7, 1, 1, 0, 0},
    {"nodisplay", 9, 1, 0, 0, 0},
};
