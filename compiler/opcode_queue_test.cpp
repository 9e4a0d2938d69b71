/*
 * Checks the exact instruction text that the two kinds of opcode queue make a code generator
 * write. Each test builds a Fixture, sends hand-made operations through the generator's current
 * queue and compares all the output so far with a literal string. The queue pointer is fetched
 * again once a queue has been flushed or replaced.
 */
#include "compiler/opcode_queue.h"

#include <gtest/gtest.h>

#include <string>

#include "assembler/opcode_lookup.h"
#include "compiler/compiler_output.h"
#include "compiler/file_compiler_parser.h"
#include "compiler/test_application.h"
#include "compiler/tokenizer.h"

namespace {

class Generator : public FileCompilerParser {
 public:
  Generator(CompilerOutput* output, CompilerApplication* application)
      : FileCompilerParser(new Tokenizer("", 0, 0), output, nullptr, application, -1, -1, PARSER_START_SOURCE, nullptr,
                           nullptr, nullptr) {}
  void At_Line(int line) { tokenizer()->line = line - 1; }
  void Hold() { opcode_queue = OpcodeQueue::Confirm_Type(opcode_queue, OPCODEQUEUE_QUEUE); }
  void Pass() { opcode_queue = OpcodeQueue::Confirm_Type(opcode_queue, OPCODEQUEUE_OUTPUT); }
};

struct Fixture {
  TestApplication application;
  StringOutput output;
  // The generator is given pointers to the two members above, so they must be declared before it:
  // they are then built first and destroyed last.
  Generator generator{&output, &application};
  std::string Text() {
    int length;
    const char* text = output.Contents(&length);
    return std::string(text ? text : "", length);
  }
};

TEST(OpcodeQueueTest, PassThroughWritesALineDirectiveWhenTheLineChanges) {
  Fixture f;
  OpcodeQueue* queue = f.generator.Opcode_Queue();
  queue->Queue_Opcode(OP_sourcefile, 0, 0);  // no line of its own
  queue->Queue_Opcode(OP_add, 0, 0);
  queue->Queue_Opcode(OP_sub, 0, 0);
  f.generator.At_Line(2);
  queue->Queue_Generated_Label(LABEL_END, 1);  // a label is tied to its line too
  queue->Queue_Variable_Instruction(0, 3, SCOPE_LOCAL, 0, 0);
  // The line is still 2, but after the reset the next instruction writes its lineno again.
  f.generator.Reset_LineNo();
  queue->Queue_Opcode(OP_mul, 0, 0);
  EXPECT_EQ(f.Text(),
            "\n\tsourcefile\ts_0\n\tlineno\t1\n\tadd\n\tsub\n\tlineno\t2\nL_end_1:\n\tpushl\tl_3\n\tlineno\t2\n\tmul");
}

TEST(OpcodeQueueTest, HeldCodeKeepsTheLinesItWasQueuedAt) {
  Fixture f;
  f.generator.Hold();
  OpcodeQueue* queue = f.generator.Opcode_Queue();
  EXPECT_EQ(OpcodeQueue::Confirm_Type(queue, OPCODEQUEUE_QUEUE), queue);
  f.generator.At_Line(3);
  queue->Queue_Opcode(OP_pushi, "1", 1, 0);
  queue->Queue_Opcode(OP_elem_ro, 0, 0);
  f.generator.At_Line(5);
  queue->Queue_Opcode(OP_pushf, 2.5);
  queue->Queue_Opcode_With_Label(OP_jmp, LABEL_START, 4);
  EXPECT_EQ(f.Text(), "");  // nothing written while held
  f.generator.At_Line(9);
  f.generator.Flush_Opcode_Queue();
  f.generator.Opcode_Queue()->Queue_Opcode(OP_add, 0, 0);
  EXPECT_EQ(f.Text(), "\n\tlineno\t3\n\tpushi\t1\n\telem_ro\n.version\t1.3\n\tlineno\t5\n\tpushf\t2.5\n\tjmp\tL_start_4"
                      "\n\tlineno\t9\n\tadd");
}

TEST(OpcodeQueueTest, AModifyingExpressionWritesItsElementsAndMembers) {
  Fixture f;
  f.generator.Hold();
  OpcodeQueue* queue = f.generator.Opcode_Queue();
  queue->Queue_Opcode(OP_elem_ro, 0, 0);
  queue->Queue_Opcode(OP_memb_ro, 0, 0);
  // The call covers the whole queue: the reads queued before it and the one after it all replay as
  // writes.
  queue->Clear_RHS();
  queue->Queue_Opcode(OP_memb_ro, 0, 0);
  f.generator.Pass();  // a queue left holding is replayed when replaced
  EXPECT_EQ(f.generator.Opcode_Queue()->Type(), OPCODEQUEUE_OUTPUT);
  EXPECT_EQ(f.Text(), "\n\tlineno\t1\n\telem\n\tmemb\n\tmemb");
}

}  // namespace
