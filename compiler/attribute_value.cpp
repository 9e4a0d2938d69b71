/*
 * Holds the attribute values of one tag and turns them into assembly instructions. A value arrives
 * as plain text, as the number of a string or variable, or as a fragment of expression code, and
 * its mode says which instructions Output makes of it. Faults are stored in the value and become
 * diagnostics only when Report_Fault is called. The array keeps a tag's values by position; its
 * larger methods push them in the order the instructions need and build the code of assignments,
 * references, loops and mail. Instructions gather in the parser's opcode queue, which is flushed
 * before other output follows.
 */
#include "compiler/attribute_value.h"

#include <ctype.h>
#include <limits.h>
#include <string.h>

#include "assembler/opcode_lookup.h"
#include "compiler/compiler_application.h"
#include "compiler/compiler_output.h"
#include "compiler/compiler_parser.h"
#include "compiler/opcode_queue.h"
#include "program/engine_calls.h"

namespace {


// isspace of the C locale, which the programs never change, without a call per byte.
bool Is_Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

AttributeValue::AttributeValue()
    : line(0), ident(-1), code(nullptr), mode(ATTREXPR_VALUE), message_code(0), scope(VARIABLE_SCOPE_NONE),
      alias(-1), text(nullptr), qualifiers(nullptr) {}

// The value owns all four objects, including a code buffer kept for reuse.
AttributeValue::~AttributeValue() {
  delete code;
  delete spare_code;
  delete text;
  delete qualifiers;
}

void AttributeValue::Reset() {
  delete text;
  text = nullptr;
  delete qualifiers;
  qualifiers = nullptr;
  // One emptied code buffer is kept so that New_Code can hand it out again without an allocation;
  // a second one is deleted. Scope, alias and the stored fault survive a reset.
  if (code && !spare_code) {
    code->Clear();
    spare_code = code;
  } else {
    delete code;
  }
  code = nullptr;
  line = 0;
  ident = -1;
  mode = ATTREXPR_VALUE;
}

// Takes over the other value's objects instead of copying them. The two must be different objects,
// because the Reset at the start would empty both.
void AttributeValue::Replace(AttributeValue& other) {
  Reset();
  line = other.line;
  ident = other.ident;
  code = other.code;
  mode = other.mode;
  text = other.text;
  qualifiers = other.qualifiers;
  // The pointers are cleared before the other value is reset; otherwise Reset would delete the
  // text or keep the code buffer as a spare while this value still uses it.
  other.code = nullptr;
  other.text = nullptr;
  other.qualifiers = nullptr;
  other.Reset();
}

// Replace leaves out scope, alias and the stored fault, so they are copied here; Element needs the
// whole state when it moves values to a larger array.
void AttributeValue::Move_From(AttributeValue& other) {
  Replace(other);
  scope = other.scope;
  alias = other.alias;
  message = other.message;
  message_code = other.message_code;
}

// Only records the fault. The caller decides whether to pass it on through Report_Fault, and a
// later fault overwrites this one.
void AttributeValue::Store_Fault(int fault_code, const char* fault_message) {
  message_code = fault_code;
  message.assign(fault_message, -1);
}

void AttributeValue::Store_Fault(int fault_code, String const& fault_message) {
  message_code = fault_code;
  message = fault_message;
}

// The result is that of CompileError, and callers such as Output_Foreach go on when it is zero.
int AttributeValue::Report_Fault(CompilerParser* parser) {
  return parser->CompileError(message_code, message, -1, nullptr);
}

int AttributeValue::Set_Simple_Text(const char* source, int length, AttrExprType new_mode) {
  if (text || code) {
    Store_Fault(171, Diagnostic_Text(Diagnostic::E171_AttributeUsedMoreOnce));
    return 1;
  }
  mode = new_mode;
  text = new String();
  text->assign(source, length);
  return 0;
}

// Creates an empty text when there is none, so the result is never null. From then on the value
// counts as having text, and Set_Simple_Text refuses it.
String* AttributeValue::Get_Simple_Text() {
  if (!text) {
    text = new String();
    text->assign(nullptr, 0);
  }
  return text;
}

// Unlike the overload above, this one leaves the value unchanged and answers null with length 0
// when there is no text. The buffer stays owned by the value.
const char* AttributeValue::Get_Simple_Text(int* length) {
  if (!text) {
    *length = 0;
    return nullptr;
  }
  *length = text->length;
  return text->buffer;
}

// A number already set or existing code makes this fail, but text does not. To replace a number,
// first put ident back to -1, as Make_Expression_Literal does.
int AttributeValue::Set_Literal(int new_ident, AttrExprType new_mode) {
  if (ident != -1 || code) {
    Store_Fault(171, Diagnostic_Text(Diagnostic::E171_AttributeUsedMoreOnce));
    return 1;
  }
  mode = new_mode;
  ident = new_ident;
  return 0;
}

int AttributeValue::Set_Literal(CompilerParser* parser, const char* source, int length, AttrExprType new_mode) {
  // Set before the name is parsed, because Parse_Variable_Name reads the mode to decide whether
  // scope and qualifiers are split off.
  mode = new_mode;
  if (ident != -1 || code) {
    Store_Fault(170, Diagnostic_Text(Diagnostic::E170_TooManyNameAttributes));
    return 1;
  }
  return Parse_Variable_Name(parser, source, length);
}

// The caller writes the expression's code into the returned buffer, which remains owned by this
// value. Any earlier text, number or code makes the call fail and leaves the pointer untouched.
int AttributeValue::Get_Expression(StringOutput** out, AttrExprType new_mode) {
  if (text || ident != -1 || code) {
    Store_Fault(171, Diagnostic_Text(Diagnostic::E171_AttributeUsedMoreOnce));
    return 1;
  }
  mode = new_mode;
  code = New_Code();
  *out = code;
  return 0;
}

StringOutput* AttributeValue::New_Code() {
  StringOutput* fresh = spare_code ? spare_code : new StringOutput();
  spare_code = nullptr;
  return fresh;
}

// Stops at the first bracket or colon: "row[2]:name" gives 3, and a name with neither gives its
// full length.
int AttributeValue::Length_Of_Unqualified_Variable_Name(const char* source, int length) {
  for (int i = 0; i < length; i++)
    if (source[i] == '[' || source[i] == ':') return i;
  return length;
}

const char* AttributeValue::Aggregate_Qualifiers(int* length) {
  if (!qualifiers) {
    *length = 0;
    return nullptr;
  }
  *length = qualifiers->length;
  return qualifiers->buffer;
}

// Splits a name such as "row[2]:name" into "row", which is resolved to a scope and a variable
// number, and the qualifiers "[2]:name", which are kept for Parse_Aggregate_Qualifier_Code. A
// result of 1 means that a fault is stored, not yet reported.
int AttributeValue::Parse_Variable_Name(CompilerParser* parser, const char* source, int length) {
  if (length < 0) length = source ? static_cast<int>(strlen(source)) : 0;
  if (!source) source = "";
  // A name looked up at run time is the whole text.
  int name_length = mode == ATTREXPR_VARIABLE_OR_VALUE ? length : Length_Of_Unqualified_Variable_Name(source, length);
  // Qualifiers of an earlier name must go even when the new name has none, since later code takes
  // a non-null pointer as a qualified target.
  delete qualifiers;
  qualifiers = nullptr;
  if (name_length < length) {
    qualifiers = new String();
    qualifiers->assign(source + name_length, length - name_length);
  }
  for (int i = 0; i < name_length; i++)
    if (Is_Space(source[i])) {
      parser->CompileError(16,
                           Diagnostic_Text(Diagnostic::W16_VariableNameContainsSpaces, {DiagnosticArg(source, name_length)}),
                           -1, nullptr);
      // One warning per name is enough, however many spaces it holds; parsing goes on.
      break;
    }

  const char* rest = source;
  int rest_length = name_length;
  if (mode == ATTREXPR_VARIABLE_OR_VALUE) {
    scope = SCOPE_LOCAL_BY_NAME;
  } else {
    const char* alias_text = "";
    int alias_length = 0;
    scope = static_cast<Variable_Scope>(
        VariableHash::Scope(source, name_length, &rest, &rest_length, &alias_text, &alias_length));
    // A database variable also carries its alias, as the number of a string directive.
    if (scope == SCOPE_DATABASE) alias = parser->Generate_String_Directive(alias_text, alias_length,
                                                                          EXPRESSIONSTATE_ESCAPED);
  }
  int result = 0;
  if (scope == SCOPE_NONE && parser->app()) {
    String fault_text = Diagnostic_Text(Diagnostic::W10_UnscopedVariable, {String(source, length)});
    // The warning setting is tested first, so it wins when both settings include the scope check.
    // The same text is then stored under 10 rather than 189.
    if (parser->app()->Pedantic_Warn() & PEDANTIC_SCOPE) {
      Store_Fault(10, fault_text);
      result = 1;
    } else if (parser->app()->Pedantic_Error() & PEDANTIC_SCOPE) {
      Store_Fault(189, fault_text);
      result = 1;
    }
  }
  // The variable is resolved even after a scope fault, so a caller whose report returns zero can
  // still generate code.
  ident = parser->Find_Variable_Ident(rest, rest_length, scope);
  return result;
}

// Walks the qualifiers and queues one push and one access for each. "[2]:name" gives pushi 2,
// elem, pushc of "name", memb, and a count of 2. A segment is an index only right after "["; other
// segments are members, so a bare "name" works too. With read set, the _ro forms are queued.
int AttributeValue::Parse_Aggregate_Qualifier_Code(CompilerParser* parser, const char* source, int length, int* count,
                                                   int read) {
  if (count) *count = 0;
  if (!source) return 0;
  while (length > 0 && Is_Space(source[length - 1])) length--;
  OpcodeQueue* queue = parser->Opcode_Queue();
  int handled = 0;
  int position = 0;
  bool index = false;  // the segment follows "["
  while (position <= length) {
    int end = position;
    while (end < length && source[end] != '[' && source[end] != ']' && source[end] != ':') end++;
    if (end > position) {
      const char* segment = source + position;
      int segment_length = end - position;
      if (index) {
        // Only a whole positive number is an index; anything else would reach
        // the assembler as an identifier where it expects an integer.
        int b = 0, e = segment_length;
        while (b < e && Is_Space(segment[b])) b++;
        while (e > b && Is_Space(segment[e - 1])) e--;
        // Brackets holding only spaces leave b equal to e and are refused here, as are "0" and
        // "-1"; "[ 2 ]" is trimmed to 2. An empty "[]" forms no segment and never gets this far.
        bool digits = e > b;
        bool nonzero = false;
        for (int i = b; i < e; i++) {
          if (!isdigit(static_cast<unsigned char>(segment[i]))) digits = false;
          if (segment[i] != '0') nonzero = true;
        }
        if (!digits || !nonzero) {
          Store_Fault(118, Diagnostic_Text(Diagnostic::E118_ArrayIndexPositiveInteger));
          // Instructions of the earlier segments are already queued, and the count tells how many
          // segments they cover.
          if (count) *count = handled;
          return 1;
        }
        queue->Queue_Opcode(OP_pushi, segment + b, e - b, 0);
        queue->Queue_Opcode(read ? OP_elem_ro : OP_elem, 0, 0);
      } else {
        queue->Queue_Opcode(OP_pushc,
                            parser->Generate_String_Directive(segment, segment_length, EXPRESSIONSTATE_ESCAPED), 0);
        queue->Queue_Opcode(read ? OP_memb_ro : OP_memb, 0, 0);
      }
      handled++;
    }
    // Leaves before source[end] is read past the last character.
    if (end >= length) break;
    index = source[end] == '[';
    position = end + 1;
  }
  if (count) *count = handled;
  return 0;
}

// Operation 0 pushes the value and 1 pops into it; reference asks for the by-reference form, and
// read picks elem_ro and memb_ro over elem and memb.
int AttributeValue::Output(CompilerParser* parser, int operation, int read, int reference) {
  OpcodeQueue* queue = parser->Opcode_Queue();
  int result = 0;
  if (code) {
    // The fragment goes first, because the instruction after it works on the result it leaves: a
    // variable's name, a member or an index. In the other modes that result is itself the value.
    parser->Output_Fragment(code);
    switch (mode) {
      case ATTREXPR_VARIABLE:
        queue->Queue_Opcode(reference ? OP_poprn : operation == 1 ? OP_popn : OP_pushn, 0, 0);
        break;
      case ATTREXPR_VARIABLE_READ:
        queue->Queue_Opcode(OP_pushn, 0, 0);
        break;
      case ATTREXPR_MEMBER:
        queue->Queue_Opcode(read ? OP_memb_ro : OP_memb, 0, 0);
        break;
      case ATTREXPR_INDEX:
        queue->Queue_Opcode(read ? OP_elem_ro : OP_elem, 0, 0);
        break;
      default:
        break;
    }
  } else {
    // Instructions made from a literal are given the attribute's own line; the matching
    // Unforce_LineNo below has to run on the same condition.
    if (line) parser->Force_LineNo(line);
    switch (mode) {
      case ATTREXPR_VARIABLE:
      case ATTREXPR_VARIABLE_OR_VALUE:
        queue->Queue_Variable_Instruction(operation, ident, scope, alias, reference);
        if (reference) result = parser->Output_Version(1, 5);
        break;
      case ATTREXPR_VARIABLE_READ:
        queue->Queue_Variable_Instruction(0, ident, scope, alias, 0);
        break;
      case ATTREXPR_MEMBER:
        if (Parse_Aggregate_Qualifier_Code(parser, text ? text->buffer : nullptr, text ? text->length : 0, nullptr,
                                           read))
          result = Report_Fault(parser);
        break;
      case ATTREXPR_TEXT:
        queue->Queue_Opcode(OP_pushc,
                            parser->Generate_String_Directive(text ? text->buffer : "", text ? text->length : 0,
                                                              EXPRESSIONSTATE_ESCAPED),
                            0);
        break;
      default:
        // A value that was never set still pushes an empty string, so the number of pushed
        // operands does not depend on which attributes were given.
        queue->Queue_Opcode(OP_pushc, ident != -1 ? ident : parser->Generate_String_Directive("", 0, EXPRESSIONSTATE_ESCAPED),
                            0);
        break;
    }
    // The literal index was pushed by the default case above, so only the element access is left
    // to add.
    if (mode == ATTREXPR_INDEX) queue->Queue_Opcode(read ? OP_elem_ro : OP_elem, 0, 0);
    if (line) parser->Unforce_LineNo();
  }
  queue->Flush();
  return result;
}

// Treats the attribute's text as a variable name and pushes that variable, followed by its
// qualifiers. Without text, the value's code or number is pushed as a variable instead. On a
// result of 1 the push has still been queued, and the caller is expected to call Report_Fault.
int AttributeValue::Parse_String_Variable(CompilerParser* parser) {
  mode = ATTREXPR_VARIABLE_READ;
  if (!text) return Output(parser, 0, 0, 0);
  int result = Parse_Variable_Name(parser, text->buffer, text->length);
  parser->Opcode_Queue()->Queue_Variable_Instruction(0, ident, scope, alias, 0);
  if (qualifiers) {
    if (Parse_Aggregate_Qualifier_Code(parser, qualifiers->buffer, qualifiers->length, nullptr, 0)) result = 1;
  }
  parser->Opcode_Queue()->Flush();
  return result;
}

// Gives the text without one pair of outer braces and then without surrounding spaces: "{ x }"
// becomes "x" with braced set to 1. The braces must be the very first and last characters, so "
// {x} " keeps them. The result points into the text's buffer and ends by length, not by a NUL.
const char* AttributeValue::Chomped_Filter_String(int* length, int* braced) {
  *braced = 0;
  if (!text) {
    Store_Fault(145, Diagnostic_Text(Diagnostic::E145_InvalidFilterString));
    *length = 0;
    return nullptr;
  }
  const char* b = text->buffer ? text->buffer : "";
  const char* e = b + text->length;
  if (e - b >= 2 && b[0] == '{' && e[-1] == '}') {
    b++;
    e--;
    *braced = 1;
  }
  while (b < e && Is_Space(*b)) b++;
  while (e > b && Is_Space(e[-1])) e--;
  *length = static_cast<int>(e - b);
  return b;
}

// Leaves a fault stored for the caller to report, whereas Make_Expression_Literal reports its own.
int AttributeValue::Make_Variable_Push(CompilerParser* parser) {
  int length, braced;
  const char* chomped = Chomped_Filter_String(&length, &braced);
  if (!chomped) return 1;
  String name(chomped, length);
  return Set_Literal(parser, name.buffer, name.length, ATTREXPR_VARIABLE_READ);
}

int AttributeValue::Make_Expression_Literal(CompilerParser* parser) {
  int length, braced;
  const char* chomped = Chomped_Filter_String(&length, &braced);
  if (!chomped) return Report_Fault(parser);
  if (!braced)
    return parser->CompileError(145, Diagnostic_Text(Diagnostic::E145_NonVariableFilterStatementsRequire), -1,
                                nullptr);
  // The copy is made before the text is deleted, since the chomped pointer lies inside that text.
  String expression(chomped, length);
  int number = parser->Generate_String_Directive(expression.buffer, expression.length, EXPRESSIONSTATE_DYNAMIC);
  delete text;
  text = nullptr;
  // Clearing the number lets Set_Literal accept the new one; code that is already present still
  // makes it refuse.
  ident = -1;
  return Set_Literal(number, ATTREXPR_VALUE);
}

// The length is compared first, so "Variable" matches but "variables" does not. With nothing given
// the filter counts as an expression; a number or code without text counts as other.
AttrExpr_Filter_Type AttributeValue::Filter_Type() {
  if (text) {
    if (text->length == 8 && strncasecmp(text->buffer, "variable", 8) == 0) return FILTER_VARIABLE;
    if (text->length == 10 && strncasecmp(text->buffer, "expression", 10) == 0) return FILTER_EXPRESSION;
    return FILTER_OTHER;
  }
  return (ident != -1 || code) ? FILTER_OTHER : FILTER_EXPRESSION;
}

// The values of a tag.

AttributeValueArray::AttributeValueArray(CompilerParser* parser, int capacity, int growth)
    : highest(-1), parser(parser), capacity(capacity > 0 ? capacity : 1), elements(nullptr),
      growth(growth > 0 ? growth : 1) {
  // The member is used, not the parameter of the same name, because the member has been raised to
  // at least 1.
  elements = new AttributeValue[this->capacity];
}

AttributeValueArray::~AttributeValueArray() { delete[] elements; }

// Growing moves all values to a new array, so a pointer from an earlier call may dangle after a
// call with a larger index. Even a plain read raises highest, which Output and the loop and mail
// methods rely on.
AttributeValue* AttributeValueArray::Element(int i) {
  if (i < 0) i = 0;
  if (i > highest) highest = i;
  if (i >= capacity) {
    // At least double, so an array filled one element at a time is copied a linear number of times.
    int grown = i + growth;
    // With capacity 4 and growth 1, asking for element 4 gives 5, raised to 8. The first test
    // keeps the doubling from overflowing.
    if (capacity <= INT_MAX / 2 && grown < capacity * 2) grown = capacity * 2;
    AttributeValue* larger = new AttributeValue[grown];
    for (int k = 0; k < capacity; k++) larger[k].Move_From(elements[k]);
    delete[] elements;
    elements = larger;
    capacity = grown;
  }
  return &elements[i];
}

void AttributeValueArray::Reset(int n) {
  if (n >= capacity) Element(n);
  for (int i = 0; i < n && i < capacity; i++) elements[i].Reset();
  // Has to come last, because the call to Element above raises highest.
  highest = -1;
}

// Returns 0 when the first n values are all given and 1 otherwise. It reads the elements directly,
// so highest stays as it was.
int AttributeValueArray::Check_Complete(int n) {
  if (n <= 0) return 0;
  if (n > capacity) return 1;
  for (int i = 0; i < n; i++)
    if (!elements[i].Given()) return 1;
  return 0;
}

// n is an end position, not a count: Output(7, 5) pushes elements 5 and 6. With -1 the end is the
// highest element used.
void AttributeValueArray::Output(int n, int first) {
  if (n == -1) n = highest + 1;
  for (int i = first; i < n && i < capacity; i++) elements[i].Output(parser, 0, 0, 0);
}

// Pushes the value first and then the target. A plain variable is popped into; a target with parts
// is pushed with its qualifiers, index, member and dimensions, and ends in a store. For "a[2]"
// that is value, a, pushi 2, elem, store.
int AttributeValueArray::Output_Assignment(int value, int name, int index, int member, AttributeValueArray* dimensions,
                                           int count) {
  if (value >= 0 && value < capacity) elements[value].Output(parser, 0, 0, 0);
  AttributeValue* target = &elements[name];
  bool qualified = target->qualifiers != nullptr;
  if (target->mode == ATTREXPR_VARIABLE_OR_VALUE ||
      (highest == 1 && !dimensions && !qualified && !target->code && target->mode == ATTREXPR_VARIABLE))
    return target->Output(parser, 1, 0, 0);
  if (dimensions || qualified || (index != -1 && Present(index)) || (member != -1 && Present(member))) {
    target->Output(parser, 0, 0, 0);
    int result = 0;
    if (qualified &&
        target->Parse_Aggregate_Qualifier_Code(parser, target->qualifiers->buffer, target->qualifiers->length,
                                               nullptr, 0))
      result = target->Report_Fault(parser);
    if (index != -1 && Present(index)) elements[index].Output(parser, 0, 0, 0);
    if (member != -1 && Present(member)) elements[member].Output(parser, 0, 0, 0);
    if (dimensions)
      for (int i = 0; i < count; i++) dimensions->Element(i)->Output(parser, 0, 0, 0);
    parser->Opcode_Queue()->Queue_Opcode(OP_store, 0, 0);
    parser->Opcode_Queue()->Flush();
    return result;
  }
  return target->Output(parser, 1, 1, 0);
}

// Binds the target to the source variable, or stores a copy when the copy attribute is present.
// Both forms push the source first.
int AttributeValueArray::Output_Reference(int variable, int name, int index, int member,
                                          AttributeValueArray* dimensions, int count) {
  const int COPY = 4;
  bool copy = Present(COPY);
  AttributeValue* target = &elements[name];
  // Only local, global and unscoped targets can be references. A target computed by code has no
  // scope known here, so it passes this test.
  if (!copy && !target->code && target->scope != SCOPE_LOCAL && target->scope != SCOPE_GLOBAL &&
      target->scope != SCOPE_NONE)
    return parser->CompileError(192, Diagnostic_Text(Diagnostic::E192_SystemDatabaseVariablesCannotMade), -1,
                                nullptr);
  AttributeValue* source = &elements[variable];
  if (source->Parse_String_Variable(parser) && source->Report_Fault(parser)) return 1;
  bool qualified = target->qualifiers != nullptr;
  bool indexed = (index != -1 && Present(index)) || (member != -1 && Present(member));
  if (highest == 1 && !dimensions && !qualified && !target->code) return target->Output(parser, 1, 0, copy ? 0 : 1);
  if (!dimensions && !qualified && !indexed) return target->Output(parser, 1, 1, copy ? 0 : 1);
  if (dimensions)
    for (int i = 0; i < count; i++) dimensions->Element(i)->Output(parser, 0, 0, 0);
  target->Output(parser, 0, 0, 0);
  int result = 0;
  if (qualified &&
      target->Parse_Aggregate_Qualifier_Code(parser, target->qualifiers->buffer, target->qualifiers->length, nullptr,
                                             0))
    result = target->Report_Fault(parser);
  if (index != -1 && Present(index)) elements[index].Output(parser, 0, 0, 0);
  if (member != -1 && Present(member)) elements[member].Output(parser, 0, 0, 0);
  OpcodeQueue* queue = parser->Opcode_Queue();
  if (copy) {
    queue->Queue_Opcode(OP_store, 0, 0);
  } else {
    queue->Queue_Opcode(OP_refer, 0, 0);
    int r = parser->Output_Version(1, 5);
    // An earlier fault keeps priority over the version result.
    if (r && !result) result = r;
  }
  queue->Flush();
  return result;
}

int AttributeValueArray::Push_Value(int i) { return elements[i].Output(parser, 0, 0, 0); }

// Writes the loop head: setup, first index, a step at LABEL_LOOP and the element binding at
// LABEL_START. LABEL_END is jumped to but not placed, so the caller must place it and jump back to
// LABEL_LOOP under the same label number.
int AttributeValueArray::Output_Foreach(int depth, int label) {
  enum { ITERATOR = 0, ARRAY = 1, FIRST = 2, NEXT = 3, LAST = 4, INDEX = 5, COUNT = 6 };
  CompilerParser* p = parser;
  // For targets below 5.07 both index searches are generated, and a run-time test of oxelversion
  // chooses between them.
  bool old = p->Target_Version() < 5.07;
  // The array and the bound are named by nesting depth, the index by label, so an inner loop does
  // not overwrite the outer loop's array or bound.
  int a = p->Find_ScratchVariable_Ident("foreach_array", depth);
  int idx = p->Find_ScratchVariable_Ident("foreach_index", label);
  int last = p->Find_ScratchVariable_Ident("foreach_last", depth);
  int version = old ? p->Find_Variable_Ident("oxelversion", 11, SCOPE_SYSTEM) : -1;
  auto local = [p](int operation, int ident) { p->Output_Variable_Instruction(operation, ident, SCOPE_LOCAL, 0, 0); };
  auto op = [p](int opcode) { p->Output_Opcode(opcode, 0, 0); };
  auto jump = [p, label](int opcode, ParserLabelType type) { p->Output_Opcode_With_Label(opcode, type, label); };
  // The engine's own functions, declared to ztc1 by the plug-in of the same table.
  auto engine_call = [p](EngineCallId id) {
    EngineCall const& call = kEngineCalls[id];
    p->Output_Call(call.name, call.name_length, call.parameter_count, 1);
  };
  auto variable_fault = [p](AttributeValue* value, int* result) {
    if (value->Parse_String_Variable(p)) {
      *result = value->Report_Fault(p);
      return *result != 0;
    }
    return false;
  };
  int result = 0;

  if (Present(INDEX)) {
    if (variable_fault(&elements[INDEX], &result)) return result;
    // The scratch index is popped by reference to the user's variable, so later pops into it also
    // change that variable.
    p->Output_Variable_Instruction(1, idx, SCOPE_LOCAL, 0, 1);
  }
  if (variable_fault(&elements[ARRAY], &result)) return result;
  p->Output_Variable_Instruction(1, a, SCOPE_LOCAL, 0, 1);

  if (Present(COUNT) || Present(LAST)) {
    // Count wins over last when both are given. The bound is evaluated once, and the bitwise OR
    // with 0 makes it an integer.
    Push_Value(Present(COUNT) ? COUNT : LAST);
    p->Output_Opcode(OP_pushi, 0, 0);
    op(OP_bitor);
    local(1, last);
  } else {
    local(0, a);
    engine_call(ENGINE_ARRAY_MAX);
    local(1, last);
  }

  if (Present(COUNT)) {
    p->Output_Opcode(OP_pushi, 1, 0);
    local(1, idx);
  } else if (Present(FIRST)) {
    Push_Value(FIRST);
    local(1, idx);
  } else {
    // Older engines probe upward from 1: with elements 3 and 5, indexes 1 and 2 fail the existence
    // call and 3 jumps to the body. Passing the bound ends the loop.
    if (old) {
      p->Output_Variable_Instruction(0, version, SCOPE_SYSTEM, 0, 0);
      p->Output_Opcode(OP_pushf, "5.07", 4, 0);
      op(OP_ge);
      jump(OP_jmp_ne, LABEL_VERSIONTEST_A_NEW);
      p->Output_Opcode(OP_pushi, 1, 0);
      local(1, idx);
      p->Output_Generated_Label(LABEL_VERSIONTEST_A_LOOP, label);
      local(0, idx);
      local(0, last);
      op(OP_le);
      jump(OP_jmp_eq, LABEL_END);
      local(0, a);
      local(0, idx);
      engine_call(ENGINE_ELEMENT_EXISTS);
      jump(OP_jmp_ne, LABEL_START);
      local(0, idx);
      p->Output_Opcode(OP_pushi, 1, 0);
      op(OP_add);
      local(1, idx);
      jump(OP_jmp, LABEL_VERSIONTEST_A_LOOP);
      p->Output_Generated_Label(LABEL_VERSIONTEST_A_NEW, label);
    }
    local(0, a);
    engine_call(ENGINE_ARRAY_MIN);
    local(1, idx);
    local(0, idx);
    // An index of zero or less, from the minimum here or the next call below, means there is no
    // element to visit.
    jump(OP_jmp_le, LABEL_END);
  }

  local(0, idx);
  local(0, last);
  op(OP_le);
  jump(OP_jmp_eq, LABEL_END);
  // The first pass skips the step. The le result before it is zero once the index passes the
  // bound, which is when jmp_eq leaves the loop.
  jump(OP_jmp, LABEL_START);
  p->Output_Generated_Label(LABEL_LOOP, label);

  if (Present(COUNT)) {
    local(0, idx);
    p->Output_Opcode(OP_pushi, 1, 0);
    op(OP_add);
    local(1, idx);
  } else if (Present(NEXT)) {
    Push_Value(NEXT);
    local(1, idx);
  } else {
    if (old) {
      p->Output_Variable_Instruction(0, version, SCOPE_SYSTEM, 0, 0);
      p->Output_Opcode(OP_pushf, "5.07", 4, 0);
      op(OP_ge);
      jump(OP_jmp_ne, LABEL_VERSIONTEST_B_NEW);
      p->Output_Generated_Label(LABEL_VERSIONTEST_B_LOOP, label);
      local(0, idx);
      p->Output_Opcode(OP_pushi, 1, 0);
      op(OP_add);
      local(1, idx);
      local(0, idx);
      local(0, last);
      op(OP_le);
      jump(OP_jmp_eq, LABEL_END);
      local(0, a);
      local(0, idx);
      engine_call(ENGINE_ELEMENT_EXISTS);
      jump(OP_jmp_ne, LABEL_START);
      jump(OP_jmp, LABEL_VERSIONTEST_B_LOOP);
      p->Output_Generated_Label(LABEL_VERSIONTEST_B_NEW, label);
    }
    local(0, a);
    local(0, idx);
    engine_call(ENGINE_ARRAY_NEXT);
    local(1, idx);
    local(0, idx);
    jump(OP_jmp_le, LABEL_END);
  }

  // The step may jump beyond the bound: with elements 3 and 5 and last 4, the next index is 5, and
  // the loop ends here.
  local(0, idx);
  local(0, last);
  op(OP_le);
  jump(OP_jmp_eq, LABEL_END);
  p->Output_Generated_Label(LABEL_START, label);
  local(0, a);
  local(0, idx);
  // The plain elem is used because refer then makes the iterator a reference to this element, not
  // a copy.
  op(OP_elem);
  if (variable_fault(&elements[ITERATOR], &result)) return result;
  op(OP_refer);
  return result;
}

// Generates start value, jump to the test, step at LABEL_LOOP and test at LABEL_START. First 2 and
// last 4 run with 2, 3 and 4; a count of 3 runs with 1, 2 and 3. The test uses count, then the
// expression, then last.
int AttributeValueArray::Output_For(int depth, int label) {
  enum { INDEX = 0, FIRST = 1, NEXT = 2, LAST = 3, COUNT = 4, EXPR = 5 };
  CompilerParser* p = parser;
  int idx = p->Find_ScratchVariable_Ident("for_index", label);
  int counter = Present(COUNT) ? p->Find_ScratchVariable_Ident("for_count", depth) : -1;
  auto local = [p](int operation, int ident) { p->Output_Variable_Instruction(operation, ident, SCOPE_LOCAL, 0, 0); };
  int result = 0;

  if (Present(INDEX)) {
    if (elements[INDEX].Parse_String_Variable(p)) {
      result = elements[INDEX].Report_Fault(p);
      if (result) return result;
    }
    p->Output_Variable_Instruction(1, idx, SCOPE_LOCAL, 0, 1);
  }
  if (Present(COUNT)) {
    // The count is evaluated once, before the loop, while the expression or last value below is
    // evaluated again on every pass.
    Push_Value(COUNT);
    p->Output_Opcode(OP_pushi, 0, 0);
    p->Output_Opcode(OP_bitor, 0, 0);
    local(1, counter);
    p->Output_Opcode(OP_pushi, 1, 0);
    local(1, idx);
  } else {
    if (Present(FIRST))
      Push_Value(FIRST);
    else
      p->Output_Opcode(OP_pushi, 1, 0);
    local(1, idx);
  }
  p->Output_Opcode_With_Label(OP_jmp, LABEL_START, label);
  p->Output_Generated_Label(LABEL_LOOP, label);
  if (Present(NEXT)) {
    Push_Value(NEXT);
    local(1, idx);
  } else {
    local(0, idx);
    p->Output_Opcode(OP_pushi, 1, 0);
    p->Output_Opcode(OP_add, 0, 0);
    local(1, idx);
  }
  p->Output_Generated_Label(LABEL_START, label);
  if (Present(COUNT)) {
    local(0, idx);
    local(0, counter);
    p->Output_Opcode(OP_le, 0, 0);
  } else if (Present(EXPR)) {
    Push_Value(EXPR);
  } else {
    local(0, idx);
    Push_Value(LAST);
    p->Output_Opcode(OP_pushi, 0, 0);
    p->Output_Opcode(OP_bitor, 0, 0);
    p->Output_Opcode(OP_le, 0, 0);
  }
  p->Output_Opcode_With_Label(OP_jmp_eq, LABEL_END, label);
  return result;
}

int AttributeValueArray::Output_SMTP(int label) {
  enum { PORT = 5 };
  CompilerParser* p = parser;
  int last = highest;
  // Without a port or later value, the plain smtp instruction with its five operands is enough.
  if (last < 5) {
    Output(5, 0);
    return p->Output_Opcode_With_Label(OP_smtp, LABEL_END, label);
  }
  if (!Present(PORT)) {
    // Set_Literal refuses a value that already holds a number or code, so the element is emptied
    // before it gets the default port.
    elements[PORT].Reset();
    elements[PORT].Set_Literal(p->Generate_String_Directive("25", 2, EXPRESSIONSTATE_ESCAPED), ATTREXPR_VALUE);
  }
  if (p->Target_Version() >= 5.18) {
    int result = p->Output_Version(1, 10);
    Output(last + 1, 0);
    p->Output_Opcode_With_Label_and_Immediate(OP_smtpn, LABEL_END, label, last + 1);
    return result;
  }
  int version = p->Find_Variable_Ident("oxelversion", 11, SCOPE_SYSTEM);
  // The five operands both instructions share are pushed ahead of the version test. An engine
  // below 5.18 runs smtp with just these; a newer one gets the rest as well. With last = 6,
  // elements 5 and 6 follow and smtpn is told 7.
  Output(5, 0);
  p->Output_Variable_Instruction(0, version, SCOPE_SYSTEM, 0, 0);
  p->Output_Opcode(OP_pushf, "5.18", 4, 0);
  p->Output_Opcode(OP_lt, 0, 0);
  p->Output_Opcode_With_Label(OP_jmp_eq, LABEL_VERSIONTEST_A_NEW, label);
  p->Output_Opcode_With_Label(OP_smtp, LABEL_END, label);
  p->Output_Opcode_With_Label(OP_jmp, LABEL_START, label);
  p->Output_Generated_Label(LABEL_VERSIONTEST_A_NEW, label);
  Output(last + 1, 5);
  p->Output_Opcode_With_Label_and_Immediate(OP_smtpn, LABEL_END, label, last + 1);
  // LABEL_START serves here as the point where the two branches meet again.
  p->Output_Generated_Label(LABEL_START, label);
  return 0;
}
