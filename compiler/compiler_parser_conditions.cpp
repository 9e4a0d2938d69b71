// Conditions, loops and conditional compilation.

#include <string.h>

#include "assembler/opcode_lookup.h"
#include "compiler/attribute_value.h"
#include "compiler/compiler_output.h"
#include "compiler/compiler_parser.h"
#include "compiler/opcode_queue.h"

namespace {

// Turns branch, loop and conditional-compilation tags into queued opcodes and labels. An opening
// tag pushes a record holding a label number, later tags of the block jump to or place labels with
// that number, and the closing tag pops it. Check_Block_Region runs before stop, continue, else
// and closing tags emit code, and a nonzero result means no code is generated. Conditional blocks
// keep their own stack: entering the outermost false one swaps the output for a discarding one,
// and leaving it calls Resume_Generation, which restores the output and the saved switches.
template <class T>
T* Pop_Top(Stack<T>& stack) {
  stack.Top();
  return stack.Pop();
}

// While this symbol is defined, suspending and resuming output each report a W14 warning. It is an
// array, not a pointer, so sizeof less one gives its length.
const char kDebugSymbol[] = "DEBUG_OXEL_COMPILER";

// Compares bytes, so case matters. Two empty strings are equal without reaching memcmp, which must
// not be handed a null buffer.
bool Same_Text(String const& a, String const& b) {
  return a.length == b.length && (a.length == 0 || memcmp(a.buffer, b.buffer, static_cast<size_t>(a.length)) == 0);
}

}  // namespace

// Leaves on the stack the truth value that the callers' OP_jmp_eq tests to skip the body. Callers
// check Given(0) first, because element 0 is read here unconditionally.
int CompilerParser::Generate_Condition() {
  AttributeValue* value = tag_attributes->Element(0);
  // Only an expression can have counted logical operators; a literal never has.
  bool logical = value->code && top_level_logical_count > 0;
  tag_attributes->Output(1, 0);
  // A plain value is compared with zero, so 5 becomes the result of 5 != 0. An expression with a
  // top-level logical operator goes without the comparison.
  if (!logical) {
    Opcode_Queue()->Queue_Opcode(OP_pushi, 0, 0);
    Opcode_Queue()->Queue_Opcode(OP_ne, 0, 0);
  }
  return 0;
}

// The jump taken when the condition fails goes to this record's start label, which Generate_Else
// or Generate_End_If places later. Chain -1 marks the first record of an if chain.
int CompilerParser::Generate_If() {
  if (!Given(0)) return Report(Diagnostic::E155_ZtifRequiresExpressionAttribute);
  Generate_Condition();
  int number = Next_Label();
  if_stack.Push(Opened(new If_Resolution_Info(number, Linenumber(), Current_File(), -1)));
  Opcode_Queue()->Queue_Opcode_With_Label(OP_jmp_eq, LABEL_START, number);
  return 0;
}

// Ends the branch before it and, for an else-if, opens a further record with its own label and
// condition. The earlier records stay on the stack until Generate_End_If, since their end labels
// are still to be placed.
int CompilerParser::Generate_Else(int else_if) {
  If_Resolution_Info* top = if_stack.Top();
  if (!top) return Report(Diagnostic::E122_ZtelseWithoutZtif);
  if (int result = Check_Block_Region(top->Opening(), "ZtIF", BLOCK_BRANCH)) return result < 0 ? 0 : result;
  // This jump must come before the start label, or a branch that was taken would run on into the
  // next one.
  Jump_To_End(OP_jmp, top);
  Opcode_Queue()->Queue_Generated_Label(LABEL_START, top->number);
  Arrive(top->head_source);
  Settle();
  // An else-if marks the old record and then pushes a new one, so a following else meets a fresh
  // record. Two plain else tags meet the same record, and the second is reported.
  if (top->Set_Else_Used()) return Report(Diagnostic::E123_TooManyZtelseClauses);
  if (!else_if) return 0;
  if (!Given(0)) return Report(Diagnostic::E155_ZtifRequiresExpressionAttribute);
  Generate_Condition();
  // Every else-if carries the number of the first if. With labels 1, 2 and 3 for an if and two
  // else-ifs, the chains are -1, 1 and 1.
  int chain = top->chain == -1 ? top->number : top->chain;
  int number = Next_Label();
  If_Resolution_Info* record = Opened(new If_Resolution_Info(number, Linenumber(), Current_File(), chain));
  // Region checks go through Opening(), so the new record is checked against the same opening as
  // the one before it.
  record->head = top->Opening();
  if_stack.Push(record);
  Opcode_Queue()->Queue_Opcode_With_Label(OP_jmp_eq, LABEL_START, number);
  return 0;
}

int CompilerParser::Generate_End_If() {
  if (!if_stack.Entries()) return Report(Diagnostic::E126_ZtifWithoutMatchingZtif);
  // A negative result leaves the whole chain on the stack. A positive one still pops it below, but
  // places no labels.
  int result = Check_Block_Region(if_stack.Top()->Opening(), "ZtIF", BLOCK_END);
  if (result < 0) return 0;
  int chain;
  do {
    If_Resolution_Info* record = Pop_Top(if_stack);
    if (!result) {
      // Generate_Else has already placed the start label of a record whose else was used, and a
      // label must not be placed twice.
      if (!record->else_used) {
        Opcode_Queue()->Queue_Generated_Label(LABEL_START, record->number);
        Arrive(record->head_source);
      }
      Opcode_Queue()->Queue_Generated_Label(LABEL_END, record->number);
      Arrive(record->end_sources);
    }
    // Read before the record is deleted. The loop stops after popping the record with chain -1,
    // which leaves enclosing ifs on the stack.
    chain = record->chain;
    delete record;
  } while (if_stack.Entries() && chain != -1);
  Settle();
  return result;
}

// The start label stands ahead of the condition, so a jump back to it evaluates the condition
// again.
int CompilerParser::Generate_While() {
  int number = Next_Label();
  while_stack.Push(New_Block(number));
  Opcode_Queue()->Queue_Generated_Label(LABEL_START, number);
  return 0;
}

// Adds the exit jump to the innermost while. A missing expression is reported even when no while
// is open; otherwise that case generates nothing.
int CompilerParser::Generate_While_Condition() {
  Block_Resolution_Info* top = while_stack.Top();
  if (!Given(0)) return Report(Diagnostic::E155_ZtwhileRequiresExpressionAttribute);
  if (!top) return 0;
  Generate_Condition();
  Jump_To_End(OP_jmp_eq, top);
  return 0;
}

// Stop tags leave for the end label. Continue goes to the start label in a while, where the
// condition is tested again, and to the loop label in the other two kinds.
int CompilerParser::Generate_Loop_Jump(int id) {
  Block_Resolution_Info* top;
  ParserLabelType label;
  Diagnostic outside;
  const char* name;
  switch (id) {
    case TAG_WHILESTOP:
      top = while_stack.Top(), label = LABEL_END, outside = Diagnostic::E130_ZtwhilestopOutsideZtwhileBlock;
      name = "ZtWHILE";
      break;
    case TAG_WHILECONTINUE:
      top = while_stack.Top(), label = LABEL_START, outside = Diagnostic::E198_ZtwhilecontinueOutsideZtwhileBlock;
      name = "ZtWHILE";
      break;
    case TAG_FOREACHSTOP:
      top = foreach_stack.Top(), label = LABEL_END, outside = Diagnostic::E201_ZtforeachstopOutsideZtforeachBlock;
      name = "ZtFOREACH";
      break;
    case TAG_FOREACHCONTINUE:
      top = foreach_stack.Top(), label = LABEL_LOOP,
      outside = Diagnostic::E202_ZtforeachcontinueOutsideZtforeachBlock;
      name = "ZtFOREACH";
      break;
    case TAG_FORSTOP:
      top = for_stack.Top(), label = LABEL_END, outside = Diagnostic::E205_ZtforstopOutsideZtforBlock;
      name = "ZtFOR";
      break;
    default:
      top = for_stack.Top(), label = LABEL_LOOP, outside = Diagnostic::E206_ZtforcontinueOutsideZtforBlock;
      name = "ZtFOR";
      break;
  }
  if (!top) return Report(outside);
  if (int result = Check_Block_Region(top, name)) return result < 0 ? 0 : result;
  if (label == LABEL_END)
    Jump_To_End(OP_jmp, top);
  else
    Jump_Back(OP_jmp, label, top);
  return 0;
}

// The loop's record must already be on its stack: the depth and number read from it select the
// scratch variables.
int CompilerParser::Generate_Loop_Header(int id) {
  if (id == TAG_FOREACH) {
    // ITERATOR 0, ARRAY 1, FIRST 2, NEXT 3, LAST 4, INDEX 5, COUNT 6.
    if (!Given(0)) return Report(Diagnostic::E203_ZtforeachRequiresIteratorAttribute);
    if (!Given(1)) return Report(Diagnostic::E204_ZtforeachRequiresArrayAttribute);
    if (Given(6) && (Given(2) || Given(3) || Given(4)))
      return Report(Diagnostic::E208_CountAttributeSpecifiedFirstNext);
    Resolution_Info* top = foreach_stack.Top();
    int depth = foreach_stack.Entries();
    // The scratch locals are declared before the head, in a fixed order.
    Find_ScratchVariable_Ident("foreach_array", depth);
    // The index is keyed by the loop's own number, the array and last value by nesting depth. Two
    // foreach loops in sequence at depth 1 therefore ask for the same array scratch but for an
    // index by their own numbers.
    Find_ScratchVariable_Ident("foreach_index", top->number);
    Find_ScratchVariable_Ident("foreach_last", depth);
    return tag_attributes->Output_Foreach(depth, top->number);
  }
  // INDEX 0, FIRST 1, NEXT 2, LAST 3, COUNT 4, EXPRESSION 5.
  if (Given(3) && (Given(5) || Given(4))) return Report(Diagnostic::E208_LastAttributeSpecifiedExprCount);
  if (!Given(3) && Given(5) && Given(4)) return Report(Diagnostic::E208_ExprAttributeSpecifiedLastCount);
  // Past this check exactly one of LAST, COUNT and EXPRESSION is given, as the two checks before
  // it refuse any pair.
  if (!Given(3) && !Given(5) && !Given(4)) return Report(Diagnostic::E207_ZtforRequiresCountLastExpr);
  if (Given(4) && (Given(1) || Given(2))) return Report(Diagnostic::E208_CountExcludesFirstNext);
  Resolution_Info* top = for_stack.Top();
  int depth = for_stack.Entries();
  Find_ScratchVariable_Ident("for_index", top->number);
  if (Given(4)) Find_ScratchVariable_Ident("for_count", depth);
  return tag_attributes->Output_For(depth, top->number);
}

int CompilerParser::Generate_End_Loop(int id) {
  Stack<Block_Resolution_Info>& stack = id == TAG_FOREACH ? foreach_stack : for_stack;
  Block_Resolution_Info* record = stack.Top();
  if (!record)
    return Report(id == TAG_FOREACH ? Diagnostic::E143_ClosingZtforeachTagWithoutMatching
                                    : Diagnostic::E143_ClosingZtforTagWithoutMatching);
  int result = Check_Block_Region(record, id == TAG_FOREACH ? "ZtFOREACH" : "ZtFOR", BLOCK_END);
  // The record stays on the stack here, while a positive result removes it without generating
  // code.
  if (result < 0) return 0;
  stack.Pop();
  if (result) {
    delete record;
    return result;
  }
  // The jump back precedes the end label, so that stop jumps land behind it and leave the loop.
  Jump_Back(OP_jmp, LABEL_LOOP, record);
  Opcode_Queue()->Queue_Generated_Label(LABEL_END, record->number);
  Arrive(record->end_sources);
  Settle();
  delete record;
  return 0;
}

int CompilerParser::Process_IFDEF(int negated) {
  String* name = Literal(0);
  // A name that is not a literal counts as undefined, which makes a negated block true.
  bool defined = name && Is_Defined(name->buffer ? name->buffer : "", name->length);
  bool holds = defined != (negated != 0);
  Ifdef_Resolution_Info* top = ifdef_stack.Top();
  // A block nested in a false one is inactive whatever its own condition says.
  bool enclosing_active = !top || top->active;
  bool active = enclosing_active && holds;
  Ifdef_Resolution_Info* record = new Ifdef_Resolution_Info(Linenumber(), Current_File(), active, negated);
  // Counting starts at 1, leaving 0 for Conditional_Position to return outside all conditional
  // blocks.
  record->number = ++conditional_blocks_opened;
  record->region = Current_Region();
  ifdef_stack.Push(record);
  // Only the outermost false block swaps the output. A nested one would otherwise save the
  // discarding output as the real one.
  if (!active && enclosing_active) {
    int result = 0;
    if (Is_Defined(kDebugSymbol, sizeof kDebugSymbol - 1))
      result = Report(Diagnostic::W14_CodeGenerationSuspendingEnteringFalse);
    // An expression abandoned unfinished still holds the output it borrowed: give it back first, so the
    // suspended output is the real one.
    Reset_Output();
    null_output = new NullCompilerOutput();
    suspended_output = Set_Output(null_output);
    suspended_switches = {current_output_flags, html_expressions,       include_interpret,
                          captured_output_flags, localized_output_flags, tag_error_tag};
    // Lines met in the dropped code must not stand for the real output's line.
    suspended_line_number = last_line_number;
    return result;
  }
  return 0;
}

int CompilerParser::Process_End_IFDEF(int negated) {
  Ifdef_Resolution_Info* record = Pop_Top(ifdef_stack);
  if (!record) {
    Report(negated ? Diagnostic::E113_ZtifndefNoMatchingZtifndef : Diagnostic::E113_ZtifdefNoMatchingZtifdef);
    return 1;
  }
  // With the record popped, this is the enclosing block, or null at the outermost level.
  Ifdef_Resolution_Info* top = ifdef_stack.Top();
  if (record->negated != negated) {
    Report(negated ? Diagnostic::E113_ZtifndefExpectingZtifdef : Diagnostic::E113_ZtifdefExpectingZtifndef);
    // The block still ends here: a later false block must not suspend the output a second time.
    if (!record->active && (!top || top->active)) Resume_Generation();
    delete record;
    return 1;
  }
  int result = 0;
  // Left open at the end of a file, a false block would drop what the next file
  // begins with; even a true one is no block to a reader of the first file alone.
  if (record->region != Current_Region() || !Same_Text(record->file, Current_File())) {
    result = Report(Diagnostic::E242_BlocksMustEndInTheirFile,
                    {negated ? "ZtIFNDEF" : "ZtIFDEF", record->file, record->line});
  }
  if (!record->active && (!top || top->active) && suspended_output) {
    if (Is_Defined(kDebugSymbol, sizeof kDebugSymbol - 1) && !result)
      result = Report(Diagnostic::W14_CodeGenerationRestarting);
    Resume_Generation();
  }
  delete record;
  return result;
}

int CompilerParser::Conditional_Position() {
  Ifdef_Resolution_Info* top = ifdef_stack.Top();
  return top ? top->number : 0;
}

void CompilerParser::Resume_Generation() {
  // A null suspended_output means that generation is running, so a call in that state does
  // nothing.
  if (!suspended_output) return;
  // Nothing may go on holding the discarded output, nor code of the left-out
  // text (an expression abandoned there) wait to be written after it.
  Reset_Output();
  Flush_Opcode_Queue();
  Set_Output(suspended_output);
  suspended_output = nullptr;
  // Deleted only after Set_Output has switched away from it.
  delete null_output;
  null_output = nullptr;
  last_line_number = suspended_line_number;
  Switches const& kept = suspended_switches;
  Set_Output_Flags(kept.output_flags);
  html_expressions = kept.html_expressions;
  include_interpret = kept.include_interpret;
  captured_output_flags = kept.captured_output_flags;
  localized_output_flags = kept.localized_output_flags;
  tag_error_tag = kept.tag_error_tag;
}
