/*
 * Emits the parser's instructions either at once or later. One kind of queue passes each operation
 * straight to the parser, preceded by its line number output; the other records operations in
 * order, each with its source line, and writes them when Flush runs. Holding them back leaves time
 * to settle rhs, which decides at Flush whether OP_elem_ro and OP_memb_ro stay as queued or are
 * replaced. Confirm_Type moves from one kind to the other with the parser's help.
 */
#include "compiler/opcode_queue.h"

#include <string.h>

#include "assembler/opcode_lookup.h"
#include "compiler/compiler_parser.h"

// The result may be a different object, so a caller must go on with the returned pointer. A queue
// already of the wanted type comes back untouched, along with whatever it holds.
OpcodeQueue* OpcodeQueue::Confirm_Type(OpcodeQueue* queue, _OpcodeQueueType type) {
  if (queue->type == type) return queue;
  CompilerParser* owner = queue->parser;
  if (type == OPCODEQUEUE_OUTPUT) {
    // Replayed through a pass-through queue, so that the line directives of
    // the replay land before their instructions.
    owner->Flush_Opcode_Queue();
    return owner->Opcode_Queue();
  }
  // A pass-through queue holds nothing: the spare held queue takes over.
  owner->Retire_Queue(queue);
  return owner->Fresh_Queue(true);
}

// Returns the parser's own result, whereas the held counterpart returns 0 because nothing has been
// written yet.
int OpcodeQueueOutput::Queue_Generated_Label(ParserLabelType label, int number) {
  parser->Output_LineNo();
  return parser->Output_Generated_Label(label, number);
}

int OpcodeQueueOutput::Queue_Opcode_With_Label(int opcode, ParserLabelType label, int number) {
  parser->Output_LineNo();
  return parser->Output_Opcode_With_Label(opcode, label, number);
}

int OpcodeQueueOutput::Queue_Opcode_With_Label_and_Immediate(int opcode, ParserLabelType label, int number,
                                                             int immediate) {
  parser->Output_LineNo();
  return parser->Output_Opcode_With_Label_and_Immediate(opcode, label, number, immediate);
}

int OpcodeQueueOutput::Queue_Opcode(int opcode, double value) {
  parser->Output_LineNo();
  return parser->Output_Opcode(opcode, value);
}

int OpcodeQueueOutput::Queue_Opcode(int opcode, int operand1, int operand2) {
  // A file change is no source line of its own.
  if (opcode != OP_sourcefile) parser->Output_LineNo();
  return parser->Output_Opcode(opcode, operand1, operand2);
}

int OpcodeQueueOutput::Queue_Opcode(int opcode, const char* text, int length, int lower_case) {
  parser->Output_LineNo();
  return parser->Output_Opcode(opcode, text, length, lower_case);
}

int OpcodeQueueOutput::Queue_Variable_Instruction(int operation, int ident, Variable_Scope scope, int alias,
                                                  int reference) {
  parser->Output_LineNo();
  return parser->Output_Variable_Instruction(operation, ident, scope, alias, reference);
}

// Takes the line number now, since the parser will have moved on by the time of the replay. The
// returned reference is good only until the next Add, which may reallocate the buffer, so callers
// fill in the operands immediately.
OpcodeQueueQueue::Held& OpcodeQueueQueue::Add(Held::Kind kind, int opcode) {
  queue.push_back(Held{kind, opcode, parser->Linenumber(), {0, 0, 0, 0, 0}, 0.0});
  return queue.back();
}

int OpcodeQueueQueue::Queue_Generated_Label(ParserLabelType label, int number) {
  Held& held = Add(Held::kLabel, 0);
  held.operands[0] = label;
  held.operands[1] = number;
  return 0;
}

int OpcodeQueueQueue::Queue_Opcode_With_Label(int opcode, ParserLabelType label, int number) {
  Held& held = Add(Held::kWithLabel, opcode);
  held.operands[0] = label;
  held.operands[1] = number;
  return 0;
}

int OpcodeQueueQueue::Queue_Opcode_With_Label_and_Immediate(int opcode, ParserLabelType label, int number,
                                                            int immediate) {
  Held& held = Add(Held::kWithLabelAndImmediate, opcode);
  held.operands[0] = label;
  held.operands[1] = number;
  held.operands[2] = immediate;
  return 0;
}

int OpcodeQueueQueue::Queue_Opcode(int opcode, double value) {
  // The value has a field of its own because the int operands would drop its fraction.
  Add(Held::kDouble, opcode).value = value;
  return 0;
}

int OpcodeQueueQueue::Queue_Opcode(int opcode, int operand1, int operand2) {
  Held& held = Add(Held::kInteger, opcode);
  held.operands[0] = operand1;
  held.operands[1] = operand2;
  return 0;
}

int OpcodeQueueQueue::Queue_Opcode(int opcode, const char* text, int length, int lower_case) {
  // A negative length would turn into a huge size_t in the append below.
  if (length < 0) length = 0;
  Held& held = Add(Held::kText, opcode);
  // An offset is stored, not a pointer, because a later append may move the buffer. Queueing "abc"
  // and then "de" gives texts "abcde", with offsets 0 and 3 and lengths 3 and 2; no terminator
  // separates them, so the length is essential.
  held.operands[0] = static_cast<int>(texts.size());
  held.operands[1] = length;
  held.operands[2] = lower_case;
  texts.append(text, static_cast<size_t>(length));
  return 0;
}

int OpcodeQueueQueue::Queue_Variable_Instruction(int operation, int ident, Variable_Scope scope, int alias,
                                                 int reference) {
  Held& held = Add(Held::kVariable, 0);
  // The operation travels in the operands and opcode stays 0; Output must unpack these five slots
  // in the same order.
  held.operands[0] = operation;
  held.operands[1] = ident;
  held.operands[2] = scope;
  held.operands[3] = alias;
  held.operands[4] = reference;
  return 0;
}

// Writes one record by the parser call matching its kind. The text pointer is used for kText alone
// and is null otherwise.
void OpcodeQueueQueue::Output(Held const& held, const char* text) {
  parser->Force_LineNo(held.line);
  const int* o = held.operands;
  switch (held.kind) {
    case Held::kInteger:
      parser->Output_Opcode(held.opcode, o[0], o[1]);
      break;
    case Held::kDouble:
      parser->Output_Opcode(held.opcode, held.value);
      break;
    case Held::kWithLabel:
      parser->Output_Opcode_With_Label(held.opcode, static_cast<ParserLabelType>(o[0]), o[1]);
      break;
    case Held::kWithLabelAndImmediate:
      parser->Output_Opcode_With_Label_and_Immediate(held.opcode, static_cast<ParserLabelType>(o[0]), o[1], o[2]);
      break;
    case Held::kLabel:
      parser->Output_Generated_Label(static_cast<ParserLabelType>(o[0]), o[1]);
      break;
    case Held::kText:
      parser->Output_Opcode(held.opcode, text, o[1], o[2]);
      break;
    case Held::kVariable:
      parser->Output_Variable_Instruction(o[0], o[1], static_cast<Variable_Scope>(o[2]), o[3], o[4]);
      break;
  }
}

void OpcodeQueueQueue::Flush() {
  // Taken in order by index, so that whatever the replay queues here itself
  // is replayed too, never lost; each record is copied out first, as such
  // additions may move the buffer. A text is read in place: the writer
  // queues no text operations, so the texts stay where they are.
  for (size_t next = 0; next < queue.size(); next++) {
    Held held = queue[next];
    // Only the local copy is changed. With rhs false, a held OP_elem_ro goes out as OP_elem; with
    // rhs true it goes out as it was queued.
    if (!rhs) {
      if (held.opcode == OP_elem_ro) held.opcode = OP_elem;
      if (held.opcode == OP_memb_ro) held.opcode = OP_memb;
    }
    Output(held, held.kind == Held::kText ? texts.data() + held.operands[0] : nullptr);
  }
  queue.clear();
  texts.clear();
  // Emptied, the queue is as new and may serve another expression.
  rhs = true;
  // Ends the line forcing begun in Output, so that later instructions are not tied to the last
  // held line.
  parser->Unforce_LineNo();
}
