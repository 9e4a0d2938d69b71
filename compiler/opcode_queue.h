#ifndef OXEL_COMPILER_OPCODE_QUEUE_H
#define OXEL_COMPILER_OPCODE_QUEUE_H

#include <string>
#include <vector>

#include "compiler/compiler_parser_types.h"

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

  // The parser's current queue when it has this type; otherwise what it
  // holds is replayed and an empty queue of the type (the parser's spare one
  // or a new one) is returned for the parser to make current.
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

// Holds every operation until Flush replays them in order.
class OpcodeQueueQueue : public OpcodeQueue {
 public:
  explicit OpcodeQueueQueue(CompilerParser* parser)
      : OpcodeQueue(parser, OPCODEQUEUE_QUEUE), rhs(true) {}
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
  // One held operation, replayed with the source line at which it was
  // queued; which operands count depends on its kind.
  struct Held {
    enum Kind { kInteger, kDouble, kWithLabel, kWithLabelAndImmediate, kLabel, kText, kVariable };
    Kind kind;
    int opcode;
    int line;
    int operands[5];
    double value;
  };

  // A record of the kind at the current line, appended to the queue.
  Held& Add(Held::Kind kind, int opcode);
  void Output(Held const& held, const char* text);

  // Kept flat: holding an operation allocates nothing of its own.
  std::vector<Held> queue;
  // The texts of text operations, one after the other (operands 0 and 1:
  // offset and length).
  std::string texts;
  bool rhs;
};

#endif
