#ifndef OXEL_COMPILER_OPCODE_QUEUE_H
#define OXEL_COMPILER_OPCODE_QUEUE_H

#include "compiler/compiler_parser_types.h"
#include "core/containers/list.h"

class CompilerParser;

enum _OpcodeQueueType { OPCODEQUEUE_OUTPUT = 0, OPCODEQUEUE_QUEUE = 1 };

// Where the code generator's instructions, labels and line directives go on
// their way to the writer: straight through, or held until the end of an
// expression shows whether its element accesses are read or written.
class OpcodeQueue {
 public:
  OpcodeQueue(CompilerParser* parser, _OpcodeQueueType type) : parser(parser), type(type) {}
  virtual ~OpcodeQueue() {}
  OpcodeQueue(OpcodeQueue const&) = delete;
  OpcodeQueue& operator=(OpcodeQueue const&) = delete;

  // Marks the expression as modifying what it accesses.
  virtual void Clear_RHS() = 0;
  // A label definition.
  virtual int Queue_Generated_Label(ParserLabelType label, int number) = 0;
  // An instruction whose operand is a label.
  virtual int Queue_Opcode_With_Label(int opcode, ParserLabelType label, int number) = 0;
  // An instruction with a label and an integer operand.
  virtual int Queue_Opcode_With_Label_and_Immediate(int opcode, ParserLabelType label, int number, int immediate) = 0;
  // An instruction with a double operand.
  virtual int Queue_Opcode(int opcode, double value) = 0;
  // An instruction with up to two numeric operands.
  virtual int Queue_Opcode(int opcode, int operand1, int operand2) = 0;
  // An instruction whose operand is written as text.
  virtual int Queue_Opcode(int opcode, const char* text, int length, int lower_case) = 0;
  // A push (operation 0) or pop of a variable.
  virtual int Queue_Variable_Instruction(int operation, int ident, Variable_Scope scope, int alias, int reference) = 0;
  // Hands on what is held.
  virtual void Flush() = 0;

  _OpcodeQueueType Type() const { return type; }

  // The queue when it has this type; otherwise it is flushed and deleted and
  // a new empty queue of the type is returned.
  static OpcodeQueue* Confirm_Type(OpcodeQueue* queue, _OpcodeQueueType type);

 protected:
  CompilerParser* parser;
  _OpcodeQueueType type;
};

// Forwards every operation to the writer at once.
class OpcodeQueueOutput : public OpcodeQueue {
 public:
  explicit OpcodeQueueOutput(CompilerParser* parser) : OpcodeQueue(parser, OPCODEQUEUE_OUTPUT) {}
  void Clear_RHS() override {}
  int Queue_Generated_Label(ParserLabelType label, int number) override;
  int Queue_Opcode_With_Label(int opcode, ParserLabelType label, int number) override;
  int Queue_Opcode_With_Label_and_Immediate(int opcode, ParserLabelType label, int number, int immediate) override;
  int Queue_Opcode(int opcode, double value) override;
  int Queue_Opcode(int opcode, int operand1, int operand2) override;
  int Queue_Opcode(int opcode, const char* text, int length, int lower_case) override;
  int Queue_Variable_Instruction(int operation, int ident, Variable_Scope scope, int alias, int reference) override;
  void Flush() override {}
};

// One held operation, replayed with the source line at which it was queued.
class QueuedOpcode {
 public:
  QueuedOpcode(CompilerParser* parser, int opcode);
  virtual ~QueuedOpcode() {}
  QueuedOpcode(QueuedOpcode const&) = delete;
  QueuedOpcode& operator=(QueuedOpcode const&) = delete;
  // Forces the queued line, then calls the writer.
  virtual void Output(CompilerParser* parser);

  int opcode;
  int line;
};

class QueuedOpcode_Integer : public QueuedOpcode {
 public:
  QueuedOpcode_Integer(CompilerParser* parser, int opcode, int operand1, int operand2)
      : QueuedOpcode(parser, opcode), operand1(operand1), operand2(operand2) {}
  void Output(CompilerParser* parser) override;
  int operand1, operand2;
};

class QueuedOpcode_Double : public QueuedOpcode {
 public:
  QueuedOpcode_Double(CompilerParser* parser, int opcode, double value) : QueuedOpcode(parser, opcode), value(value) {}
  void Output(CompilerParser* parser) override;
  double value;
};

class QueuedOpcode_With_Label : public QueuedOpcode {
 public:
  QueuedOpcode_With_Label(CompilerParser* parser, int opcode, ParserLabelType label, int number)
      : QueuedOpcode(parser, opcode), label(label), number(number) {}
  void Output(CompilerParser* parser) override;
  ParserLabelType label;
  int number;
};

class QueuedOpcode_With_Label_and_Immediate : public QueuedOpcode {
 public:
  QueuedOpcode_With_Label_and_Immediate(CompilerParser* parser, int opcode, ParserLabelType label, int number,
                                        int immediate)
      : QueuedOpcode(parser, opcode), label(label), number(number), immediate(immediate) {}
  void Output(CompilerParser* parser) override;
  ParserLabelType label;
  int number;
  int immediate;
};

class QueuedOpcode_Label : public QueuedOpcode {
 public:
  QueuedOpcode_Label(CompilerParser* parser, ParserLabelType label, int number)
      : QueuedOpcode(parser, 0), label(label), number(number) {}
  void Output(CompilerParser* parser) override;
  ParserLabelType label;
  int number;
};

class QueuedOpcode_Text : public QueuedOpcode {
 public:
  QueuedOpcode_Text(CompilerParser* parser, int opcode, const char* text, int length, int lower_case);
  ~QueuedOpcode_Text() override;
  void Output(CompilerParser* parser) override;
  char* text;
  int length;
  int lower_case;
};

class QueuedOpcode_Variable : public QueuedOpcode {
 public:
  QueuedOpcode_Variable(CompilerParser* parser, int operation, int ident, Variable_Scope scope, int alias,
                        int reference)
      : QueuedOpcode(parser, 0), operation(operation), ident(ident), scope(scope), alias(alias),
        reference(reference) {}
  void Output(CompilerParser* parser) override;
  int operation;
  int ident;
  Variable_Scope scope;
  int alias;
  int reference;
};

// Holds every operation until Flush replays them in order.
class OpcodeQueueQueue : public OpcodeQueue {
 public:
  explicit OpcodeQueueQueue(CompilerParser* parser)
      : OpcodeQueue(parser, OPCODEQUEUE_QUEUE), queue(1), rhs(true) {}
  void Clear_RHS() override { rhs = false; }
  int Queue_Generated_Label(ParserLabelType label, int number) override;
  int Queue_Opcode_With_Label(int opcode, ParserLabelType label, int number) override;
  int Queue_Opcode_With_Label_and_Immediate(int opcode, ParserLabelType label, int number, int immediate) override;
  int Queue_Opcode(int opcode, double value) override;
  int Queue_Opcode(int opcode, int operand1, int operand2) override;
  int Queue_Opcode(int opcode, const char* text, int length, int lower_case) override;
  int Queue_Variable_Instruction(int operation, int ident, Variable_Scope scope, int alias, int reference) override;
  // Replays every held operation (element and member reads turned into
  // writes when the expression modifies them) and empties the queue.
  void Flush() override;

 private:
  int Add(QueuedOpcode* opcode);

  List<QueuedOpcode> queue;
  bool rhs;
};

#endif
