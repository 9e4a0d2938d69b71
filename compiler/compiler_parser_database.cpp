// Database tags: a fixed number of values pushed in element order, one
// database instruction, sometimes a file version.

#include <ctype.h>
#include <string.h>

#include "assembler/opcode_lookup.h"
#include "compiler/attribute_value.h"
#include "compiler/compiler_parser.h"
#include "compiler/opcode_queue.h"
#include "core/strings/hashing.h"

namespace {

// The statement of each database tag without special handling.
struct DatabaseStatement {
  int tag;
  // Elements 0 to pushes - 1 are output. MAKEINDEX pushes 4 and FILTER 3, so their type
  // attributes, elements 4 and 3, steer compilation but are not pushed.
  int pushes;
  int instruction;
  int minor;  // file version raised after the instruction; 0 none
};

// Searched by tag at the end of Generate_Database. Open and reveal-structure have no row, because
// they queue their own instructions and return early.
const DatabaseStatement kStatements[] = {
    {TAG_CLOSE, 1, OP_dbclose, 0},         {TAG_SKIP, 3, OP_dbskip, 0},
    {TAG_GO, 3, OP_dbgo, 0},               {TAG_PRIMARY, 3, OP_dbprimary, 0},
    {TAG_FIND, 4, OP_dbfind, 0},           {TAG_SETINDEX, 3, OP_dbsetindex, 0},
    {TAG_UPDATE, 2, OP_dbupdate, 0},       {TAG_DELETE, 2, OP_dbdelete, 0},
    {TAG_UNDELETE, 2, OP_dbundelete, 0},   {TAG_ADD, 2, OP_dbadd, 0},
    {TAG_MAKEINDEX, 4, OP_dbmakeindex, 0}, {TAG_PACK, 1, OP_dbpack, 0},
    {TAG_REINDEX, 1, OP_dbreindex, 0},     {TAG_CREATE, 4, OP_dbcreate, 0},
    {TAG_OPENVIEW, 4, OP_dbopenview, 0},   {TAG_CLOSEVIEW, 2, OP_dbcloseview, 0},
    {TAG_QUERY, 3, OP_dbquery, 0},         {TAG_FILTER, 3, OP_dbfilter, 0},
    {TAG_COMMIT, 1, OP_dbcommit, 2},       {TAG_ROLLBACK, 1, OP_dbrollback, 2},
    {TAG_TRANSACT, 1, OP_dbtransact, 5},   {TAG_DBCOMMAND, 3, OP_dbcommand, 5},
};

// The cast is needed because isspace is undefined for negative values other than EOF, which a
// plain char can hold.
bool Is_Space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// Narrows the caller's pointer and length in place without copying. Text of nothing but spaces
// ends with length 0.
void Trim(const char** text, int* length) {
  while (*length > 0 && Is_Space(**text)) ++*text, --*length;
  while (*length > 0 && Is_Space((*text)[*length - 1])) --*length;
}

}  // namespace

// An omitted type means FILTER_EXPRESSION. For an unknown one the type stays FILTER_OTHER and the
// report's result is returned.
int CompilerParser::Filter_Type_Of(int element, AttrExpr_Filter_Type* type) {
  *type = FILTER_EXPRESSION;
  if (!Given(element)) return 0;
  AttributeValue* value = tag_attributes->Element(element);
  *type = value->Filter_Type();
  if (*type != FILTER_OTHER) return 0;
  String text = value->text ? *value->text : String("");
  return Report(Diagnostic::E134_UnknownFilterType, {text});
}

// Rewrites the element's filter text as an expression of the given type. Blank text only sets
// empty and returns 0, which leaves the caller to decide whether that is an error.
int CompilerParser::Prepare_Filter(int element, AttrExpr_Filter_Type type, bool* empty) {
  AttributeValue* value = tag_attributes->Element(element);
  *empty = false;
  if (!value->text) return 0;  // compiled already
  int length = 0, braced = 0;
  value->Chomped_Filter_String(&length, &braced);
  if (length == 0) {
    *empty = true;
    return 0;
  }
  int result = value->Make_Filter_Expression(this, type, braced);
  if (result) return result;
  // A braced variable filter is marked as a variable read once the expression has been made.
  if (braced && type == FILTER_VARIABLE) value->mode = ATTREXPR_VARIABLE_READ;
  return 0;
}

// Accepts a field that begins with one of the scope letters l, g, s or d and a dot, or that
// contains ".d." anywhere, such as "t.d.name". The rest draw a W18 warning: "l." has no name after
// its scope, and "name" has no scope.
int CompilerParser::Validate_SQL_Field(const char* text, int length) {
  Trim(&text, &length);
  if (length > 2) {
    if (text[1] == '.' && strchr("lgsdLGSD", text[0])) return 0;
    // The bound keeps the three-byte comparison inside the field, which is a slice of a longer
    // list and does not end in a NUL.
    for (int i = 0; i + 3 <= length; i++)
      if (memcmp(text + i, ".d.", 3) == 0) return 0;
  }
  if (length == 0) return Report(Diagnostic::W18_EmptyVariable);
  if (length == 2) return Report(Diagnostic::W18_EmptyVariableNamed, {DiagnosticArg(text, length)});
  return Report(Diagnostic::W18_UnscopedVariable, {DiagnosticArg(text, length)});
}

// Checks a literal comma-separated list field by field. A computed list is skipped, since its text
// is not known during compilation.
int CompilerParser::Validate_SQL_Fields(int element) {
  String* fields = Literal(element);
  if (!fields || tag_attributes->Element(element)->code) return 0;
  const char* text = fields->buffer ? fields->buffer : "";
  int length = fields->length;
  Trim(&text, &length);
  if (length == 0) return 0;
  int result = 0;
  int start = 0;
  // The extra step at i == length closes the last field, which has no comma after it. For "l.a, x"
  // the comma at 3 ends "l.a", and step 6 ends " x", which is trimmed to "x" and reported as
  // unscoped.
  for (int i = 0; i <= length; i++) {
    if (i < length && text[i] != ',') continue;
    int r = Validate_SQL_Field(text + start, i - start);
    // A later good field must not clear an earlier result, so the last nonzero one is kept.
    if (r) result = r;
    start = i + 1;
  }
  return result;
}

// The switch checks and completes the attributes of each tag, then the table lookup below pushes
// the values and queues the instruction. Cases that return early skip that lookup.
int CompilerParser::Generate_Database(int id) {
  int result = 0;
  switch (id) {
    case TAG_OPEN: {
      // NAME 0, DATABASE 1, INDEXES 2, TYPE 3, USER 4, PASSWORD 5, FLAGS 6.
      if (!Given(0) || !Given(1)) return Report(Diagnostic::E157_ZtopenRequiresNameDatabaseAttributes);
      // FLAGS selects a separate instruction that takes a seventh value and raises the file
      // version. Without it, six values are pushed and the version is left alone.
      if (Given(6)) {
        tag_attributes->Output(7, 0);
        Opcode_Queue()->Queue_Opcode(OP_dbopenf, 0, 0);
        Output_Version(1, 2);
      } else {
        tag_attributes->Output(6, 0);
        Opcode_Queue()->Queue_Opcode(OP_dbopen, 0, 0);
      }
      return 0;
    }
    case TAG_REVEALSTRUCTURE: {
      // NAME 0, VARIABLE 1, VIEW 2, DATABASE 3.
      if (!Given(3) && !Given(1))
        return Report(Diagnostic::E142_ZtrevealstructureRequiresDatabaseVariableAttribute);
      // NAME and VIEW serve both sequences when both are given: a computed one is evaluated once, into a
      // scratch variable, and pushed from there.
      int kept[3] = {-1, -1, -1};
      // With only one source given, NAME and VIEW are output once anyway and need no scratch
      // variable.
      if (Given(3) && Given(1)) {
        for (int element : {0, 2}) {
          AttributeValue* value = tag_attributes->Element(element);
          // A literal can be pushed twice without harm, so its slot stays -1 and the element is
          // output directly.
          if (!value->code) continue;
          kept[element] = Find_ScratchVariable_Ident(element == 0 ? "reveal_name" : "reveal_view", 0);
          value->Output(this, 0, 0, 0);
          Opcode_Queue()->Queue_Variable_Instruction(1, kept[element], SCOPE_LOCAL, 0, 0);
        }
      }
      // The database sequence runs before the variable one. Each pushes NAME, VIEW and its own
      // source, in that order, ahead of its instruction.
      for (int source : {3, 1}) {
        if (!Given(source)) continue;
        for (int element : {0, 2, source}) {
          if (element != source && kept[element] >= 0)
            Opcode_Queue()->Queue_Variable_Instruction(0, kept[element], SCOPE_LOCAL, 0, 0);
          else
            tag_attributes->Element(element)->Output(this, 0, 0, 0);
        }
        Opcode_Queue()->Queue_Opcode(source == 3 ? OP_dbrevealdb : OP_dbrevealagg, 0, 0);
      }
      return 0;
    }
    // An omitted count or row becomes the literal "1", so the table's three pushes always have a
    // value for element 2.
    case TAG_SKIP:
    case TAG_GO:
      // ROWS or ROW.
      if (!Given(2))
        tag_attributes->Element(2)->Set_Literal(Generate_String_Directive("1", 1, EXPRESSIONSTATE_ESCAPED),
                                                ATTREXPR_VALUE);
      break;
    case TAG_PRIMARY:
      // Any one of the three attributes is enough.
      if (!Given(0) && !Given(1) && !Given(2)) return Report(Diagnostic::E169_ZtprimaryNeedsNameViewIndex);
      break;
    case TAG_CREATE:
      // NAME 0, DATABASE 1, TYPE 2, FIELDS 3.
      if (!Given(0) || !Given(1)) return Report(Diagnostic::E149_ZtcreateRequiresNameDatabaseAttributes);
      if (!Given(3)) return Report(Diagnostic::E148_ZtcreateRequiresFieldsAttribute);
      break;
    case TAG_MAKEINDEX: {
      // NAME 0, INDEXFILE 1, EXPRESSION 2, FLAGS 3, EXPRESSION_TYPE 4; the
      // reports go on to the code unless the expression itself fails.
      if (!Given(1)) result = Report(Diagnostic::E138_ZtmakeindexRequiresIndexfileAttribute);
      // An expression refused where it stood is not missing: its fault was reported there.
      if (!Given(2) && !dynamic_value_refused) result = Report(Diagnostic::E139_ZtmakeindexRequiresExpressionAttribute);
      AttrExpr_Filter_Type type;
      if (int r = Filter_Type_Of(4, &type)) result = r;
      // Placed after the type check, so that an unknown filter type is still reported along with
      // the refused expression.
      if (dynamic_value_refused) return 1;
      bool empty = !Literal(2) && !Given(2);
      if (!empty) {
        int r = Prepare_Filter(2, type, &empty);
        if (r) return r;
      }
      // Covers both an absent expression and one that Prepare_Filter found blank. No instruction
      // is queued in either case.
      if (empty) return Report(Diagnostic::E139_ZtmakeindexRequiresExpressionExpressionAttribute);
      break;
    }
    case TAG_FILTER: {
      // NAME 0, VIEW 1, FILTER 2, FILTER_TYPE 3.
      AttrExpr_Filter_Type type;
      // Unlike in the index case above, an unknown type ends the tag here before any code is
      // queued.
      if (int r = Filter_Type_Of(3, &type)) return r;
      if (Given(2)) {
        bool empty = false;
        int r = Prepare_Filter(2, type, &empty);
        if (r) return r;
        // A blank filter is no error: the element is reset and the instruction is still generated.
        if (empty) tag_attributes->Element(2)->Reset();
      }
      break;
    }
    case TAG_QUERY:
      // NAME 0, QUERY 1, FIELDS 2.
      if (!Given(1)) return Report(Diagnostic::E161_ZtqueryRequiresQueryAttribute);
      // The outcome of the field check is only returned at the end. The query is generated
      // whatever it says.
      result = Validate_SQL_Fields(2);
      break;
    case TAG_OPENVIEW:
      // NAME 0, VIEW 1, QUERY 2, FIELDS 3.
      if (!Given(1)) return Report(Diagnostic::E161_ZtopenviewRequiresViewAttribute);
      if (!Given(2)) return Report(Diagnostic::E161_ZtopenviewRequiresQueryAttribute);
      result = Validate_SQL_Fields(3);
      break;
    default:
      break;
  }
  // A tag without a row queues nothing here.
  for (DatabaseStatement const& statement : kStatements) {
    if (statement.tag != id) continue;
    tag_attributes->Output(statement.pushes, 0);
    Opcode_Queue()->Queue_Opcode(statement.instruction, 0, 0);
    if (statement.minor) Output_Version(1, statement.minor);
    break;
  }
  // Can be nonzero although the instruction was queued, because field and index-file reports do
  // not stop generation.
  return result;
}
