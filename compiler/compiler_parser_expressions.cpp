// The expression half of the code generator: operands are pushed as they
// arrive, operators wait on a stack and are written in precedence order, and
// one statistic per open level counts the values each level leaves.

#include "assembler/opcode_lookup.h"
#include "compiler/compiler_application.h"
#include "compiler/compiler_output.h"
#include "compiler/compiler_parser.h"
#include "compiler/opcode_queue.h"
#include "compiler/tag_attributes.h"
#include "program/external_call_manager.h"

namespace {

// Operator ids.
enum {
  // These numbers arrive as the id argument of Expression_Operator and must agree with its
  // callers. 0 is a real operator here, so an id cannot be tested for presence by its truth.
  ID_MOD = 0, ID_BITSR = 1, ID_CLOSE_BRACKET = 3, ID_EQ = 4, ID_PLUS = 5, ID_MINUS = 6, ID_DIVIDE = 7, ID_NE = 8,
  ID_COMMA = 9, ID_DECREMENT = 10, ID_GE = 11, ID_LT = 12, ID_GT = 13, ID_CAT = 14, ID_POW = 15, ID_BITXOR = 16,
  ID_OR = 17, ID_TIMES = 18, ID_AND = 19, ID_BITOC = 20, ID_IN = 21, ID_OPEN_BRACKET = 22, ID_CRYPT = 24,
  ID_ECIN = 25, ID_BITSL = 26, ID_LE = 27, ID_ROUND = 28, ID_INCREMENT = 29, ID_NOT = 30, ID_ISNULL = 31,
  ID_CIN = 32, ID_BITAND = 33, ID_EIN = 34, ID_CALL = 35, ID_BITOR = 36, ID_MEMBER = 37
};

// What opened a level of the statistics stack. A call opens two KIND_ARGUMENT levels, the lower
// for the finished arguments and the upper for the current one; KIND_WHOLE is the level
// Start_Of_Expression pushes.
enum { KIND_ARGUMENT = 1, KIND_PARENTHESIS = 2, KIND_BRACKET = 3, KIND_WHOLE = 4 };

// The type class of a level starts at 0, no type seen yet. TYPE_MIXED is only ever a result,
// reached when two different classes meet in one level.
const int TYPE_NUMERIC = 1, TYPE_STRING = 2, TYPE_LOGICAL = 3, TYPE_MIXED = 4;
// Added to the precedence of each operator inside a parenthesis or call, so that inner operators
// outrank outer ones. In (l.a + 2) * l.b the plus waits at 100 plus its own precedence, and the
// closing parenthesis writes whatever reaches 100. This holds while plain precedences stay above 0
// and below 100.
const int PAREN_BIAS = 100, CALL_BIAS = 10000;

// The instruction of each plain operator, by id; 0 where the id needs more.
int Plain_Instruction(int id) {
  // The result 0 doubles as "none": Output_Operator reports such an id as an internal error.
  switch (id) {
    case ID_MOD: return OP_mod;
    case ID_BITSR: return OP_bitsr;
    case ID_EQ: return OP_eq;
    case ID_PLUS: return OP_add;
    case ID_MINUS: return OP_sub;
    case ID_DIVIDE: return OP_div;
    case ID_NE: return OP_ne;
    case ID_GE: return OP_ge;
    case ID_LT: return OP_lt;
    case ID_GT: return OP_gt;
    case ID_CAT: return OP_cat;
    case ID_POW: return OP_pow;
    case ID_BITXOR: return OP_bitxor;
    case ID_OR: return OP_or;
    case ID_TIMES: return OP_mul;
    case ID_AND: return OP_and;
    case ID_BITOC: return OP_bitoc;
    case ID_IN: return OP_in;
    case ID_CRYPT: return OP_crypt;
    case ID_ECIN: return OP_ecin;
    case ID_BITSL: return OP_bitsl;
    case ID_LE: return OP_le;
    case ID_ROUND: return OP_rounds;
    case ID_NOT: return OP_not;
    case ID_ISNULL: return OP_isnull;
    case ID_CIN: return OP_cin;
    case ID_BITAND: return OP_bitand;
    case ID_EIN: return OP_ein;
    case ID_BITOR: return OP_bitor;
    default: return 0;
  }
}

}  // namespace

int CompilerParser::Report(Diagnostic id, std::initializer_list<DiagnosticArg> args, int line) {
  // The return value is that of CompileError, and callers pass it on as their own fault code. It
  // can be 0 for a warning, which is why End_Of_Expression tests the result of W3 before keeping
  // it.
  return CompileError(Diagnostic_Code(id), Diagnostic_Text(id, args), line, nullptr);
}

// Line directives.

void CompilerParser::Force_LineNo(int line) {
  // Until Unforce_LineNo, Output_LineNo does nothing, so code queued in between stays at the
  // forced line whatever line the tokenizer has reached.
  line_forced = true;
  // Consecutive instructions on one line share a single directive.
  if (line != last_line_number) {
    last_line_number = line;
    opcode_queue->Queue_Opcode(OP_lineno, line, 0);
  }
}

void CompilerParser::Output_LineNo() {
  if (line_forced) return;
  int line = Linenumber();
  if (line != last_line_number) {
    // Stored first: queuing the directive comes back here.
    last_line_number = line;
    opcode_queue->Queue_Opcode(OP_lineno, line, 0);
  }
}

void CompilerParser::Unforce_LineNo() { line_forced = false; }

// Forgets the line in force, so that the next Output_LineNo writes its directive even if the line
// has not changed.
void CompilerParser::Reset_LineNo() { last_line_number = 0; }

void CompilerParser::Flush_Opcode_Queue() {
  // A pass-through queue holds nothing to replay.
  if (opcode_queue->Type() == OPCODEQUEUE_OUTPUT) return;
  OpcodeQueue* old = opcode_queue;
  // The fresh pass-through queue is installed before the replay, so that anything queued on the
  // parser meanwhile goes straight out and not into the queue being emptied.
  opcode_queue = Fresh_Queue(false);
  old->Flush();
  // Only after the replay may the old queue be given up, since retiring it can delete it.
  Retire_Queue(old);
}

OpcodeQueue* CompilerParser::Fresh_Queue(bool held) {
  // One spare is kept per queue type to save building a queue for each expression.
  OpcodeQueue*& spare = spare_queues[held ? OPCODEQUEUE_QUEUE : OPCODEQUEUE_OUTPUT];
  OpcodeQueue* queue = spare;
  // The slot is cleared as the spare is handed out, so that the same queue never serves two users.
  // The caller now owns it and returns it through Retire_Queue.
  spare = nullptr;
  if (queue) return queue;
  if (held) return new OpcodeQueueQueue(this);
  return new OpcodeQueueOutput(this);
}

void CompilerParser::Retire_Queue(OpcodeQueue* queue) {
  // With the slot already taken, this queue is surplus and is deleted. Either way the caller must
  // not use it afterwards.
  if (spare_queues[queue->Type()]) {
    delete queue;
    return;
  }
  spare_queues[queue->Type()] = queue;
}

// Expression state.

int CompilerParser::Reset_Expression() {
  // Clears what one expression accumulates, whether it ended normally or was abandoned halfway.
  // Start_Of_Expression then pushes the first level; until that is done, operands are refused with
  // an internal error.
  operator_stack.Dump();
  statistics.Dump();
  precedence_bias = 0;
  top_level_logical_count = 0;
  operators_written = 0;
  return 0;
}

int CompilerParser::Reset_Output() {
  // directive_output is the output that Start_Of_Expression replaced with the value's own. It is
  // null when nothing was replaced, so a second call changes nothing.
  if (directive_output) {
    Set_Output(directive_output);
    directive_output = nullptr;
  }
  return 0;
}

int CompilerParser::Decrement_Stackcount() {
  SubexpressionStatistic* top = statistics.Top();
  if (!top) return Report(Diagnostic::E113_InternalErrorExpressionStackCount);
  // Takes a value off the count alone; no instruction is queued and no operator is counted.
  top->values--;
  return 0;
}

String CompilerParser::ScratchVariable_Ident() { return String(file_id, 32); }

AttributeValue* CompilerParser::Expression_Target(int* mode, int* result) {
  *result = 0;
  *mode = ATTREXPR_VALUE;
  // Ignored and unknown attributes get the scratch value: the expression is still parsed and
  // checked, but its code lands where no tag picks it up.
  if (attribute_code == ATTRIBUTE_CODE_IGNORED) {
    scratch_value.Reset();
    return &scratch_value;
  }
  const TagAttribute* row = TagAttributes::ForCode(attribute_code);
  if (!row) {
    scratch_value.Reset();
    return &scratch_value;
  }
  // Null means that the attribute takes no expression; the message comes from its table row and
  // the fault goes back through result.
  if (row->expression == TAGATTR_EXPR_REFUSE) {
    *result = CompileError(row->refusal_code, String(row->refusal), -1, nullptr);
    return nullptr;
  }
  *mode = row->expression_mode;
  // Such a value belongs to an element of the enclosing array block, which is looked up by tag;
  // other rows name a fixed element of the current tag.
  if (row->element == TAGATTR_BLOCK_ELEMENT) return Array_Block_Element(row->tag, result);
  return tag_attributes->Element(row->expression_element);
}

int CompilerParser::Start_Of_Expression() {
  // An expression abandoned without its end must not keep its value's buffer
  // as the output.
  Reset_Output();
  // Sets up the state for one expression: a whole-expression level, then the place its code goes,
  // chosen by attribute_code. The caller must have set that code before, and End_Of_Expression
  // clears it.
  expression_mode = ATTREXPR_VALUE;
  Reset_Expression();
  // Remembered so that End_Of_Expression can tell whether this expression has already been
  // reported, and then leave out its general complaint about open levels.
  expression_errors = error_count();
  statistics.Push(new SubexpressionStatistic{0, 0, KIND_WHOLE});

  // With no attribute the code goes to the current output. If html_expressions is off, the text is
  // captured instead of compiled, and the level just pushed is taken away again.
  if (attribute_code == ATTRIBUTE_CODE_NONE) {
    if (html_expressions) return 0;
    delete statistics.Pop();
    Capture_Expression_Text(1);
    return 0;
  }
  const TagAttribute* row = TagAttributes::ForCode(attribute_code);
  // These attributes keep the source text of the expression, so no level may stay open for code
  // that will not come.
  if (row && row->expression == TAGATTR_EXPR_CAPTURE) {
    statistics.Top();
    delete statistics.Pop();
    Capture_Expression_Text(1);
    return 0;
  }

  int mode, result;
  AttributeValue* target = Expression_Target(&mode, &result);
  if (!target) return result;
  StringOutput* fragment = nullptr;
  if (target->Get_Expression(&fragment, static_cast<AttrExprType>(mode))) return target->Report_Fault(this);
  expression_mode = static_cast<AttrExprType>(mode);
  // From here on the output is the value's own fragment. The former one is kept for Reset_Output.
  directive_output = Set_Output(fragment);
  // In these three modes the instructions are held until the expression ends, so that a later
  // operator can still alter them, as ++ does through Clear_RHS. In the others they pass straight
  // through.
  bool held = mode == ATTREXPR_VALUE || mode == ATTREXPR_MEMBER || mode == ATTREXPR_INDEX;
  // The queue that comes back need not be the one passed in, so the result has to be stored.
  opcode_queue = OpcodeQueue::Confirm_Type(opcode_queue, held ? OPCODEQUEUE_QUEUE : OPCODEQUEUE_OUTPUT);
  return 0;
}

int CompilerParser::End_Of_Expression() {
  int result = 0;
  // Whatever still waits is written from the top down, so the operator that binds tightest comes
  // first. An unclosed [ is still on the stack and is reported by Output_Operator. The first fault
  // ends the loop, and the rest is cleared when the next expression starts.
  for (Operator* op = operator_stack.Top(); op; op = operator_stack.Top()) {
    operator_stack.Pop();
    int r = Output_Operator(op);
    delete op;
    if (r) {
      result = r;
      break;
    }
  }

  // Must come before Reset_Output, or the held instructions would miss the fragment of the value.
  Flush_Opcode_Queue();

  // The bias returns to 0 only if each parenthesis and call that was opened was also closed.
  if (precedence_bias > 0)
    result = Report(Diagnostic::E112_TooManyOpenParentheses);
  else if (precedence_bias < 0)
    result = Report(Diagnostic::E112_TooManyCloseParentheses);

  // The level still open on top: with a parenthesis or call left open, the
  // values are counted there, and the outer level would look empty.
  SubexpressionStatistic* whole = statistics.Top();
  if (whole) {
    // An empty expression also fails the check for fewer than one value, so {} gives two messages,
    // E183 and then E178.
    if (operators_written == 0 && whole->values == 0) result = Report(Diagnostic::E183_ExpressionEmpty);
    // A complete expression leaves exactly one value: "l.a l.b" leaves 2 and lacks an operator,
    // "l.a +" leaves 0 and lacks an operand.
    if (whole->values > 1)
      result = Report(Diagnostic::E178_ExpressionTooFewOperators);
    else if (whole->values < 1)
      result = Report(Diagnostic::E178_ExpressionTooManyOperators);
    // Here r is 0 while the message is just a warning, and an earlier fault then stays in force.
    if (whole->type_class == TYPE_MIXED) {
      int r = Report(Diagnostic::W3_OperatorTypeDoesMatchConstant);
      if (r) result = r;
    }
  }
  // For l.a[1 two levels remain, but the open bracket has already been reported, so the error
  // count differs from the one saved at the start and this message is left out.
  if (statistics.Entries() > 1 && error_count() == expression_errors)
    result = Report(Diagnostic::E112_ExpressionTooManyOpenParens);
  statistics.Dump();

  // With tag_id at -1 the value is written to the page. A parser started on an expression alone
  // leaves it on the stack for its user.
  if (tag_id == -1 && start_state_ != PARSER_START_EXPRESSION) opcode_queue->Queue_Opcode(OP_out, 0, 0);
  Reset_Output();
  // Otherwise the next expression would be taken for a value of the same attribute.
  attribute_code = ATTRIBUTE_CODE_NONE;
  return result;
}

// Type classes.

int CompilerParser::Check_Types(int type_class) {
  if (type_class == 0) return 0;
  SubexpressionStatistic* top = statistics.Top();
  if (!top) return Report(Diagnostic::E113_InternalErrorExpressionStatisticStack);
  // A logical operator starts a new comparison of types: in 'a' eq 1 the string sets the class, eq
  // clears it and 1 sets it anew. In 'a' + 1 nothing clears it, so string and number meet and the
  // class becomes TYPE_MIXED.
  if (type_class == TYPE_LOGICAL)
    top->type_class = 0;
  else if (top->type_class == 0)
    top->type_class = type_class;
  else if (top->type_class != type_class)
    top->type_class = TYPE_MIXED;
  return 0;
}

// Operands.

int CompilerParser::Expression_Variable(char const* name, int length, Variable_Scope scope, char const* alias,
                                        int alias_length, char const* text, int text_length) {
  SubexpressionStatistic* top = statistics.Top();
  // Every operand is counted in the level open on top, so without a level it cannot be placed.
  if (!top) return Report(Diagnostic::E113_InternalErrorExpressionStatisticStack);
  switch (scope) {
    case SCOPE_LOCAL:
    case SCOPE_GLOBAL:
    case SCOPE_SYSTEM:
    case SCOPE_NONE:
      opcode_queue->Queue_Variable_Instruction(0, Find_Variable_Ident(name, length, scope), scope, 0, 0);
      break;
    case SCOPE_DATABASE:
      // For cust.d.f the alias "cust" becomes one constant and the field "f" another, and both go
      // into one instruction. The alias is generated first and so takes the lower number.
      if (alias_length > 0) {
        int alias_constant = Generate_String_Directive(alias, alias_length, EXPRESSIONSTATE_ESCAPED);
        int field = Find_Variable_Ident(name, length, scope);
        opcode_queue->Queue_Variable_Instruction(0, field, scope, alias_constant, 0);
      } else {
        // Without an alias, d.g is pushed by its whole text as an unscoped name, to be resolved
        // when the program runs.
        int whole = Generate_String_Directive(text, text_length, EXPRESSIONSTATE_ESCAPED);
        opcode_queue->Queue_Variable_Instruction(0, whole, SCOPE_NONE, 0, 0);
      }
      break;
    default:
      opcode_queue->Queue_Variable_Instruction(0, Find_Variable_Ident(name, length, scope), scope, 0, 0);
      break;
  }
  top = statistics.Top();
  if (top) top->values++;
  return 0;
}

int CompilerParser::Expression_NumericLiteral(char const* text, int length) {
  SubexpressionStatistic* top = statistics.Top();
  if (!top) return Report(Diagnostic::E113_InternalErrorExpressionStatisticStack);
  // The digits go into the instruction as written; nothing is converted here.
  opcode_queue->Queue_Opcode(OP_pushi, text, length, 0);
  top->values++;
  return Check_Types(TYPE_NUMERIC);
}

int CompilerParser::Expression_FloatLiteral(char const* text, int length) {
  SubexpressionStatistic* top = statistics.Top();
  if (!top) return Report(Diagnostic::E113_InternalErrorExpressionStatisticStack);
  opcode_queue->Queue_Opcode(OP_pushf, text, length, 0);
  top->values++;
  return Check_Types(TYPE_NUMERIC);
}

int CompilerParser::Push_String_Constant(const char* text, int length, ExpressionState state) {
  // Does not count the value it pushes. The callers do that, because one literal may need several
  // of these pushes.
  return opcode_queue->Queue_Opcode(OP_pushc, Generate_String_Directive(text, length, state), 0);
}

int CompilerParser::Expression_StringLiteral(char const* text, int length) {
  SubexpressionStatistic* top = statistics.Top();
  if (!top) return Report(Diagnostic::E113_InternalErrorExpressionStatisticStack);
  int size = Obfuscation_Bytes();
  // A longer literal is pushed in pieces and joined again with OP_cat. With size 4, 'abcdefghij'
  // becomes "abcd", "efgh" and "ij", with a cat after the second and the third.
  if (size > 0 && length > size) {
    // Pieces of `size` bytes, never cut between a backslash and what it escapes.
    int position = 0;
    bool first = true;
    while (length - position > size) {
      // An escape moves end by 2, so a piece may be one byte longer than size: abc\'defgh at size
      // 4 is cut after the quote, at 5.
      int end = position;
      while (end < position + size) end += (text[end] == '\\' && end + 1 < length) ? 2 : 1;
      Push_String_Constant(text + position, end - position, EXPRESSIONSTATE_ESCAPED);
      if (!first) opcode_queue->Queue_Opcode(OP_cat, 0, 0);
      first = false;
      position = end;
    }
    // Nothing is left if an escape carried the last piece to the very end. Otherwise at least one
    // piece came before, so the cat always has two operands.
    if (position < length) {
      Push_String_Constant(text + position, length - position, EXPRESSIONSTATE_ESCAPED);
      opcode_queue->Queue_Opcode(OP_cat, 0, 0);
    }
  } else {
    Push_String_Constant(text, length, EXPRESSIONSTATE_ESCAPED);
  }
  // One value, however many pieces were pushed, because the cats have joined them.
  top->values++;
  return Check_Types(TYPE_STRING);
}

// Operators.

int CompilerParser::Expression_Operator(int id, int precedence, int operands, int type, int flags) {
  // A closing bracket never waits on the stack; it writes out what the bracket holds at once.
  if (id == ID_CLOSE_BRACKET) return Expression_Operator_Close_Elem(flags & 1);

  Operator* top = operator_stack.Top();
  // A member operator is pushed before its name arrives. By the next operator the name is on the
  // stack, so the member access is written first, whatever the precedences are.
  if (top && top->id == ID_MEMBER) {
    operator_stack.Pop();
    int r = Output_Operator(top);
    delete top;
    if (r) return r;
  }

  int p = precedence_bias + precedence;
  switch (id) {
    case ID_COMMA: {
      SubexpressionStatistic* stat = statistics.Top();
      // Only directly inside a call is a comma allowed. In f((1, 2)) the level on top is a
      // parenthesis, so that comma is refused too.
      if (!stat || stat->kind != KIND_ARGUMENT) {
        Report(Diagnostic::E114_CommaOutsideFunctionCallExpression);
        return 2;
      }
      int result = Flush_Operator_Queue(p);
      int values;
      // Folds the finished argument, which must be exactly one value, into the level below, and a
      // new level is opened for the next one. After the comma in f(1, 2) the lower level holds 1
      // and the upper 0.
      int r = end_subexpression(&values, 1);
      if (r && !result) result = r;
      statistics.Push(new SubexpressionStatistic{0, 0, KIND_ARGUMENT});
      return result;
    }
    case ID_DECREMENT:
    case ID_INCREMENT:
      // Bit 2 marks the prefix form, which waits on the stack for its operand. The operand of a
      // postfix form is already on top, so it is written at once, while in l.a + l.b++ the plus
      // goes on waiting.
      if (!(flags & 2)) return Output_Operator_IncrementDecrement(id, flags);
      break;
    case ID_OPEN_BRACKET:
      // The index is counted in a level of its own; the container stays counted in the level
      // around it.
      statistics.Push(new SubexpressionStatistic{0, 0, KIND_BRACKET});
      break;
    case ID_MEMBER:
      operator_stack.Push(new Operator{id, p, operands, 0});
      return 0;
    default:
      break;
  }
  if (precedence_bias == 0 && type == TYPE_LOGICAL) top_level_logical_count++;
  // Earlier operators that bind at least as tightly are written before this one is pushed.
  int result = Flush_Operator_Queue(p);
  operator_stack.Push(new Operator{id, p, operands, flags});
  int r = Check_Types(type);
  return result ? result : r;
}

int CompilerParser::Flush_Operator_Queue(int precedence) {
  for (Operator* top = operator_stack.Top(); top; top = operator_stack.Top()) {
    // Operators below an open bracket or a call (the entry with 0 operands) belong to the
    // surrounding expression and must wait until it closes.
    if (top->id == ID_OPEN_BRACKET || top->operands == 0) break;
    // Equal precedence releases a two-operand operator, so 1 - 2 - 3 subtracts 2 before 3 is
    // pushed. A one-operand operator yields only to a lower precedence, so bitoc 1 bitand 2
    // applies bitoc to the whole.
    bool binds = top->operands >= 2 ? top->precedence >= precedence : top->precedence > precedence;
    if (!binds) break;
    operator_stack.Pop();
    int r = Output_Operator(top);
    delete top;
    if (r) return r;
  }
  return 0;
}

int CompilerParser::Flush_Operator_Queue_Until(int id) {
  // Down to and including the operator: a fault on the way still pops it,
  // so that nothing is written twice.
  int result = 0;
  for (Operator* top = operator_stack.Top(); top; top = operator_stack.Top()) {
    // Unlike Flush_Operator_Queue, this loop does not stop at an open bracket, which
    // Output_Operator then reports.
    operator_stack.Pop();
    int top_id = top->id;
    int r = Output_Operator(top);
    delete top;
    if (r && !result) result = r;
    if (top_id == id) break;
  }
  return result;
}

int CompilerParser::end_subexpression(int* values, int expected) {
  SubexpressionStatistic* stat = statistics.Top();
  if (!stat) return Report(Diagnostic::E112_TooManyCloseParentheses);
  statistics.Pop();
  *values = stat->values;
  int type_class = stat->type_class;
  delete stat;
  SubexpressionStatistic* enclosing = statistics.Top();
  // -1 closes the level without judging or adding its count. The end of a call uses it, since no
  // arguments is a valid count and the call leaves one value however many it takes.
  if (expected == -1) {
    if (!enclosing) return Report(Diagnostic::E178_ExpressionTooFewOperands);
    if (type_class == TYPE_MIXED) enclosing->type_class = TYPE_MIXED;
    return 0;
  }
  int result = 0;
  // Each operator swaps its operands for one result, so too small a count means an operator lacked
  // an operand, and too large a count means values that nothing joined.
  if (*values < expected)
    result = Report(Diagnostic::E178_ExpressionTooManyOperators);
  else if (*values > expected)
    result = Report(Diagnostic::E178_ExpressionTooFewOperators);
  if (!enclosing) return Report(Diagnostic::E178_ExpressionTooFewOperands);
  enclosing->values += *values;
  // Only a mixed class is carried outward, so that End_Of_Expression can warn about it. A plain
  // numeric or string class ends with its level.
  if (type_class == TYPE_MIXED) enclosing->type_class = TYPE_MIXED;
  return result;
}

int CompilerParser::Output_Operator(Operator* op) {
  SubexpressionStatistic* top = statistics.Top();
  if (!top) return Report(Diagnostic::E113_InternalErrorExpressionStatisticStack);
  // Operands go and one result comes: two operands change the count by -1, one operand by 0. A
  // call has 0 operands here and is counted by Expression_CloseParen instead.
  if (op->operands >= 1) top->values += 1 - op->operands;
  top->operators++;
  operators_written++;
  // An element or member may be written to when it names the variable of the tag or is passed to a
  // function. In other places the read-only instructions are used.
  bool writable = expression_mode == ATTREXPR_VARIABLE || call_stack.Entries() > 0;
  switch (op->id) {
    case ID_CLOSE_BRACKET:
      return opcode_queue->Queue_Opcode(writable ? OP_elem : OP_elem_ro, 0, 0);
    case ID_MEMBER:
      return opcode_queue->Queue_Opcode(writable ? OP_memb : OP_memb_ro, 0, 0);
    case ID_COMMA:
      return 0;
    case ID_DECREMENT:
    case ID_INCREMENT:
      opcode_queue->Clear_RHS();
      return Output_Operator_IncrementDecrement(op->id, op->flags);
    case ID_OPEN_BRACKET:
      return Report(Diagnostic::E112_TooManyOpenSquareBrackets);
    case ID_CALL: {
      // Popped before anything else, so that code after the call is no longer treated as one of
      // its arguments.
      if (!call_stack.Top()) return Report(Diagnostic::E113_InternalErrorCallOpcodeWithout);
      Function_Resolution_Info* record = call_stack.Pop();
      int result = 0;
      if (!Suspended()) {
        if (app()) {
          // Only the first call of a name is kept here, and later ones are compared with it. f(1)
          // + f(1, 2) is reported once, at the second call. A first record with line -1 sets no
          // count to compare with.
          Function_Resolution_Info* first = called_functions->Find(record->name.buffer, record->name.length);
          if (!first)
            called_functions->Insert(record);
          else if (first->line != -1 && first->count != record->count)
            result = Report(Diagnostic::E191_FunctionCalledHereParametersBut,
                            {record->name, record->count, first->count, first->line});
        }
        opcode_queue->Queue_Opcode(OP_call, record->name.buffer, record->name.length, 1);
        // The called function may have changed the file and line in force, so both are set again
        // after the call.
        String const& file = tokenizer_->name;
        opcode_queue->Queue_Opcode(OP_sourcefile,
                                   Generate_String_Directive(file.buffer ? file.buffer : "", file.length,
                                                             EXPRESSIONSTATE_RAW),
                                   0);
        opcode_queue->Queue_Opcode(OP_lineno, Linenumber(), 0);
        call_list.Insert(record, LIST_LAST);
      }
      // Recorded even while Suspended, when no call is written.
      call_records->Insert(record);
      return result;
    }
    default: {
      int instruction = Plain_Instruction(op->id);
      if (!instruction) {
        Report(Diagnostic::E113_InternalErrorUnexpectedOperatorNumber, {op->id});
        return 1;
      }
      return opcode_queue->Queue_Opcode(instruction, 0, 0);
    }
  }
}

int CompilerParser::Output_Operator_IncrementDecrement(int id, int flags) {
  // The operand is about to be stored to. While its instructions are still held, they can be
  // changed to the writable form, so l.x[1]++ uses elem and not elem_ro.
  opcode_queue->Clear_RHS();
  int arithmetic;
  if (id == ID_INCREMENT)
    arithmetic = OP_add;
  else if (id == ID_DECREMENT)
    arithmetic = OP_sub;
  else
    return Report(Diagnostic::E113_InternalErrorUnexpectedOperatorNumber, {id});
  bool prefix = flags & 2;
  OpcodeQueue* q = opcode_queue;
  if (app() && Target_Version() < 5.17) {
    // The scratch local becomes a reference to the operand, and the new
    // value is stored through it.
    int scratch = Find_ScratchVariable_Ident("incdec", 0);
    // The operand is on the stack on entry, and exactly one value replaces it: the new value for
    // the prefix form, the old one for the postfix form. The count of values therefore does not
    // change.
    q->Queue_Opcode(OP_dup, 0, 0);
    q->Queue_Variable_Instruction(0, scratch, SCOPE_LOCAL, 0, 0);
    q->Queue_Opcode(OP_refer, 0, 0);
    if (prefix) {
      q->Queue_Opcode(OP_pushi, 1, 0);
      q->Queue_Opcode(arithmetic, 0, 0);
      q->Queue_Opcode(OP_dup, 0, 0);
    } else {
      // Adding 0 makes a value apart from the operand, so the later store does not touch what is
      // left. With 5 in the operand, 5 stays on the stack and 6 is stored.
      q->Queue_Opcode(OP_pushi, 0, 0);
      q->Queue_Opcode(OP_add, 0, 0);
      q->Queue_Opcode(OP_dup, 0, 0);
      q->Queue_Opcode(OP_pushi, 1, 0);
      q->Queue_Opcode(arithmetic, 0, 0);
    }
    return q->Queue_Variable_Instruction(1, scratch, SCOPE_LOCAL, 0, 0);
  }
  // Asked for before any instruction of the sequence, so that a refusal leaves none of it half
  // written.
  int result = Output_Version(1, 9);
  if (result) return result;
  if (prefix) {
    // With 5 in r, top at the right: r r, then r 6, then r 6 6. The swapn exchanges the top with
    // the entry two below, giving 6 6 r, and store takes the upper two and leaves 6.
    q->Queue_Opcode(OP_dup, 0, 0);
    q->Queue_Opcode(OP_pushi, 1, 0);
    q->Queue_Opcode(arithmetic, 0, 0);
    q->Queue_Opcode(OP_dup, 0, 0);
    q->Queue_Opcode(OP_swapn, 0, 2);
    q->Queue_Opcode(OP_store, 0, 0);
  } else {
    // With 5 in r, top at the right: r r, r 5, 5 r, 5 r r, 5 r 6, 5 6 r. The store takes the
    // reference and the 6 below it, and the old value 5 remains.
    q->Queue_Opcode(OP_dup, 0, 0);
    q->Queue_Opcode(OP_pushi, 0, 0);
    q->Queue_Opcode(OP_add, 0, 0);
    q->Queue_Opcode(OP_swap, 0, 0);
    q->Queue_Opcode(OP_dup, 0, 0);
    q->Queue_Opcode(OP_pushi, 1, 0);
    q->Queue_Opcode(arithmetic, 0, 0);
    q->Queue_Opcode(OP_swap, 0, 0);
    q->Queue_Opcode(OP_store, 0, 0);
  }
  return 0;
}

int CompilerParser::Output_Call(const char* name, int length, int parameters, int lower_case) {
  // For calls that do not come from an expression. Only the first call of a name is recorded,
  // marked as generated, and parameter counts are not compared here.
  if (!Suspended() && !called_functions->Find(name, length)) {
    Function_Resolution_Info* record =
        new Function_Resolution_Info(Linenumber(), name, length, Current_File());
    record->count = parameters;
    record->generated = true;
    call_list.Insert(record, LIST_LAST);
    called_functions->Insert(record);
    call_records->Insert(record);
  }
  int result = opcode_queue->Queue_Opcode(OP_call, name, length, lower_case);
  // A function of the script leaves its own file and line in force, as after
  // a call in an expression; the engine's own functions leave them alone.
  bool engine =
      external_calls && !defined_functions->Find(name, length) && external_calls->Lookup_External(name, length);
  // A function defined by the script wins over an engine function of the same name. Without
  // external_calls each name counts as a script function, and the file and line are set again.
  if (!Suspended() && !engine) {
    Queue_Source(Current_Source());
    opcode_queue->Queue_Opcode(OP_lineno, Linenumber(), 0);
  }
  return result;
}

// Brackets, parentheses and calls.

int CompilerParser::Expression_Operator_Close_Elem(int inline_call) {
  if (!statistics.Top()) return Report(Diagnostic::E168_BracketWithoutOpen);
  bool open = false;
  // The search comes before any pop, so that a stray ], as in l.a], leaves the operator stack as
  // it was.
  for (Operator* op = operator_stack.Top(); op; op = operator_stack.Peek())
    if (op->id == ID_OPEN_BRACKET) {
      open = true;
      break;
    }
  if (!open) return Report(Diagnostic::E168_BracketWithoutOpen);

  int result = 0;
  // Writes the operators of the index and drops the [ itself, which has no instruction of its own.
  for (Operator* top = operator_stack.Top(); top; top = operator_stack.Top()) {
    operator_stack.Pop();
    if (top->id == ID_OPEN_BRACKET) {
      delete top;
      break;
    }
    int r = Output_Operator(top);
    delete top;
    if (r && !result) result = r;
  }

  SubexpressionStatistic* stat = statistics.Top();
  if (!stat) return Report(Diagnostic::E168_BracketWithoutOpen);
  statistics.Pop();
  int values = stat->values, kind = stat->kind, type_class = stat->type_class;
  delete stat;
  if (values <= 0)
    result = Report(Diagnostic::E178_ExpressionTooManyOperators);
  else if (values > 1)
    result = Report(Diagnostic::E178_ExpressionTooFewOperators);
  // In l.a[(1] the open parenthesis is on top, so the ] closes the wrong level.
  if (kind != KIND_BRACKET) result = Report(Diagnostic::E179_CloseParenExpectingBracket);
  // The index is not added here: elem takes container and index and leaves one value, which the
  // enclosing level already counts as the container. After an inline call's bracket,
  // Expression_StartFunctionCall adds that one value.
  SubexpressionStatistic* enclosing = statistics.Top();
  if (enclosing && type_class == TYPE_MIXED) enclosing->type_class = TYPE_MIXED;
  // The ] of an inline call leaves the file on the stack for the call.
  if (!inline_call) {
    bool writable = expression_mode == ATTREXPR_VARIABLE || call_stack.Entries() > 0;
    opcode_queue->Queue_Opcode(writable ? OP_elem : OP_elem_ro, 0, 0);
  }
  return result;
}

int CompilerParser::Expression_StartParen() {
  statistics.Push(new SubexpressionStatistic{0, 0, KIND_PARENTHESIS});
  // Must be matched by the same subtraction in Expression_CloseParen, since End_Of_Expression
  // reads the remainder as unbalanced parentheses.
  precedence_bias += PAREN_BIAS;
  return 0;
}

int CompilerParser::Expression_CloseParen() {
  SubexpressionStatistic* top = statistics.Top();
  if (!top) return Report(Diagnostic::E112_TooManyCloseParentheses);
  int values;
  switch (top->kind) {
    case KIND_PARENTHESIS: {
      // Flushed while the bias still includes this parenthesis, so that just the operators inside
      // it are written.
      int result = Flush_Operator_Queue(precedence_bias);
      precedence_bias -= PAREN_BIAS;
      int r = end_subexpression(&values, 1);
      return result ? result : r;
    }
    case KIND_ARGUMENT: {
      int result = Flush_Operator_Queue(precedence_bias);
      int last, earlier;
      // An empty last argument (f(1,)) leaves nothing; one whose operators
      // took every value (f(l.a +)) is not empty.
      bool consumed = statistics.Top() && statistics.Top()->operators > 0;
      int r = end_subexpression(&last, -1);
      if (r && !result) result = r;
      // f() and f(1,) have an empty last argument and pass. In f(not) the operator has taken the
      // only count, leaving 0 with an operator written, and that is reported.
      if (last < 0 || (last == 0 && consumed))
        result = Report(Diagnostic::E178_ExpressionTooManyOperators);
      else if (last > 1)
        result = Report(Diagnostic::E178_ExpressionTooFewOperators);
      r = end_subexpression(&earlier, -1);
      if (r && !result) result = r;
      Function_Resolution_Info* record = call_stack.Top();
      // Set before the call is written below, because Output_Operator compares this count with
      // that of the first call. f(1, 2) has 1 finished argument and 1 last one, so 2.
      if (record) record->count = earlier + last;
      SubexpressionStatistic* enclosing = statistics.Top();
      // The result of the call, one value whatever its arguments were.
      if (enclosing) enclosing->values++;
      precedence_bias -= CALL_BIAS;
      r = Flush_Operator_Queue_Until(ID_CALL);
      return result ? result : r;
    }
    case KIND_BRACKET:
      // The level is left open, so l.a[1) gets a second message for its open bracket at the end of
      // the expression.
      return Report(Diagnostic::E179_CloseParenExpectingBracket);
    default:
      return Report(Diagnostic::E112_TooManyCloseParentheses);
  }
}

int CompilerParser::Expression_StartFunctionCall(char const* text, int length, int inline_call) {
  if (!inline_call) {
    // The first level collects finished arguments, the second counts the current one.
    // Expression_CloseParen closes both.
    statistics.Push(new SubexpressionStatistic{0, 0, KIND_ARGUMENT});
    statistics.Push(new SubexpressionStatistic{0, 0, KIND_ARGUMENT});
    // While this record is on the stack, elements and members in the arguments are written in
    // their writable form.
    call_stack.Push(new Function_Resolution_Info(Linenumber(), text, length, Current_File()));
    // Pushed with 0 operands, the call stops Flush_Operator_Queue, so that no operator from
    // outside is written among the arguments.
    operator_stack.Push(new Operator{ID_CALL, precedence_bias, 0, 0});
    precedence_bias += CALL_BIAS;
    return 0;
  }
  // Here text is the whole call with its arguments. It is checked, then pushed as one string above
  // the file that the closing bracket left on the stack, and do_function takes both.
  int result = Check_Dynamic_Expression_String(text, length, "external function parameter");
  if (result) return result;
  Push_String_Constant(text, length, EXPRESSIONSTATE_DYNAMIC);
  SubexpressionStatistic* top = statistics.Top();
  if (top) top->values++;
  return opcode_queue->Queue_Opcode(OP_do_function, 0, 0);
}
