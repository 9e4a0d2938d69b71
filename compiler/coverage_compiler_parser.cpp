#include "compiler/coverage_compiler_parser.h"

#include <stdio.h>

#include "assembler/opcode_lookup.h"
#include "compiler/compiler_output.h"
#include "compiler/tag_ids.h"

CoverageCompilerParser::CoverageCompilerParser(Tokenizer* tokenizer, CompilerOutput* output,
                                               ExternalCallManager* external_calls, CompilerApplication* application,
                                               int output_flags, int access)
    : FileCompilerParser(tokenizer, output, external_calls, application, output_flags, access, PARSER_START_SOURCE,
                         nullptr, nullptr, nullptr),
      lines_(1) {}

CoverageCompilerParser::~CoverageCompilerParser() {
  for (int* line = lines_.First(); line; line = lines_.Next(*line)) {
    char text[16];
    int length = snprintf(text, sizeof text, "%d\n", *line);
    Write(text, length);
  }
  if (output_) output_->Flush();
}

int CoverageCompilerParser::End_Of_Tag(int empty) {
  if (tag_id == TAG_INCLUDE) {
    tag_id = -1;
    attribute_code = 0;
    return 0;
  }
  return FileCompilerParser::End_Of_Tag(empty);
}

int CoverageCompilerParser::Output_Opcode(int opcode, int operand1, int) {
  if (opcode == OP_lineno) {
    // Code of a false ZtIFDEF block is never run: its lines carry no code.
    if (!Suspended() && !lines_.Find(operand1)) lines_.Insert(new int(operand1));
  } else if (opcode != OP_sourcefile) {
    Output_LineNo();
  }
  return 0;
}

int CoverageCompilerParser::Output_Opcode(int, const char*, int, int) {
  Output_LineNo();
  return 0;
}

int CoverageCompilerParser::Output_Opcode(int, double) {
  Output_LineNo();
  return 0;
}

int CoverageCompilerParser::Output_Opcode_With_Label(int, ParserLabelType, int) {
  Output_LineNo();
  return 0;
}

int CoverageCompilerParser::Output_Opcode_With_Label_and_Immediate(int, ParserLabelType, int, int) {
  Output_LineNo();
  return 0;
}

int CoverageCompilerParser::Output_End_Of_File() {
  Output_LineNo();
  return 0;
}
