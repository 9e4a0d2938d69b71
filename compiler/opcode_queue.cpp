#include "compiler/opcode_queue.h"

#include <string.h>

#include "assembler/opcode_lookup.h"
#include "compiler/compiler_parser.h"

OpcodeQueue* OpcodeQueue::Confirm_Type(OpcodeQueue* queue, _OpcodeQueueType type) {
  if (queue && queue->type == type) return queue;
  CompilerParser* parser = queue ? queue->parser : nullptr;
  if (parser && parser->Opcode_Queue() == queue) {
    // Replayed through a pass-through queue, so that the line directives of
    // the replay land before their instructions.
    parser->Flush_Opcode_Queue();
    queue = parser->Opcode_Queue();
    if (queue->type == type) return queue;
  }
  if (queue) {
    queue->Flush();
    delete queue;
  }
  if (type == OPCODEQUEUE_QUEUE) return new OpcodeQueueQueue(parser);
  return new OpcodeQueueOutput(parser);
}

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

QueuedOpcode::QueuedOpcode(CompilerParser* parser, int opcode) : opcode(opcode), line(parser->Linenumber()) {}

void QueuedOpcode::Output(CompilerParser* parser) { parser->Force_LineNo(line); }

void QueuedOpcode_Integer::Output(CompilerParser* parser) {
  QueuedOpcode::Output(parser);
  parser->Output_Opcode(opcode, operand1, operand2);
}

void QueuedOpcode_Double::Output(CompilerParser* parser) {
  QueuedOpcode::Output(parser);
  parser->Output_Opcode(opcode, value);
}

void QueuedOpcode_With_Label::Output(CompilerParser* parser) {
  QueuedOpcode::Output(parser);
  parser->Output_Opcode_With_Label(opcode, label, number);
}

void QueuedOpcode_With_Label_and_Immediate::Output(CompilerParser* parser) {
  QueuedOpcode::Output(parser);
  parser->Output_Opcode_With_Label_and_Immediate(opcode, label, number, immediate);
}

void QueuedOpcode_Label::Output(CompilerParser* parser) {
  QueuedOpcode::Output(parser);
  parser->Output_Generated_Label(label, number);
}

QueuedOpcode_Text::QueuedOpcode_Text(CompilerParser* parser, int opcode, const char* source, int source_length,
                                     int lower_case)
    : QueuedOpcode(parser, opcode), text(nullptr), length(source_length < 0 ? 0 : source_length),
      lower_case(lower_case) {
  text = new char[length + 1];
  if (length) memcpy(text, source, length);
  text[length] = 0;
}

QueuedOpcode_Text::~QueuedOpcode_Text() { delete[] text; }

void QueuedOpcode_Text::Output(CompilerParser* parser) {
  QueuedOpcode::Output(parser);
  parser->Output_Opcode(opcode, text, length, lower_case);
}

void QueuedOpcode_Variable::Output(CompilerParser* parser) {
  QueuedOpcode::Output(parser);
  parser->Output_Variable_Instruction(operation, ident, scope, alias, reference);
}

int OpcodeQueueQueue::Add(QueuedOpcode* opcode) {
  queue.Insert(opcode, LIST_LAST);
  return 0;
}

int OpcodeQueueQueue::Queue_Generated_Label(ParserLabelType label, int number) {
  return Add(new QueuedOpcode_Label(parser, label, number));
}

int OpcodeQueueQueue::Queue_Opcode_With_Label(int opcode, ParserLabelType label, int number) {
  return Add(new QueuedOpcode_With_Label(parser, opcode, label, number));
}

int OpcodeQueueQueue::Queue_Opcode_With_Label_and_Immediate(int opcode, ParserLabelType label, int number,
                                                            int immediate) {
  return Add(new QueuedOpcode_With_Label_and_Immediate(parser, opcode, label, number, immediate));
}

int OpcodeQueueQueue::Queue_Opcode(int opcode, double value) {
  return Add(new QueuedOpcode_Double(parser, opcode, value));
}

int OpcodeQueueQueue::Queue_Opcode(int opcode, int operand1, int operand2) {
  return Add(new QueuedOpcode_Integer(parser, opcode, operand1, operand2));
}

int OpcodeQueueQueue::Queue_Opcode(int opcode, const char* text, int length, int lower_case) {
  return Add(new QueuedOpcode_Text(parser, opcode, text, length, lower_case));
}

int OpcodeQueueQueue::Queue_Variable_Instruction(int operation, int ident, Variable_Scope scope, int alias,
                                                 int reference) {
  return Add(new QueuedOpcode_Variable(parser, operation, ident, scope, alias, reference));
}

void OpcodeQueueQueue::Flush() {
  // Taken one by one from the front, so that whatever the replay queues here
  // itself is replayed too, never lost.
  while (queue.Entries() > 0) {
    queue.First();
    QueuedOpcode* op = queue.Remove(LIST_FIRST);
    if (!rhs) {
      if (op->opcode == OP_elem_ro) op->opcode = OP_elem;
      if (op->opcode == OP_memb_ro) op->opcode = OP_memb;
    }
    op->Output(parser);
    delete op;
  }
  parser->Unforce_LineNo();
}
