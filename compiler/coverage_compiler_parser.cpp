#include "compiler/coverage_compiler_parser.h"

#include <stdio.h>

#include "assembler/opcode_lookup.h"
#include "compiler/compiler_application.h"
#include "compiler/compiler_output.h"
#include "compiler/tag_ids.h"
#include "compiler/tokenizer.h"
#include "core/files/file_manager.h"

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

CoverageCompilerParser::CoverageCompilerParser(Tokenizer* included, CoverageCompilerParser* host)
    : CoverageCompilerParser(included, nullptr, host->external_calls, host->app(), host->default_output_level,
                             host->default_access) {
  host_ = host;
}

int CoverageCompilerParser::End_Of_Tag(int empty) {
  if (tag_id != TAG_INCLUDE) return FileCompilerParser::End_Of_Tag(empty);
  String* given = Literal(0);
  // A file included only in another configuration is not read.
  int result = Suspended() ? 0 : Check_Include(given ? *given : String(""));
  tag_id = -1;
  attribute_code = 0;
  return result;
}

int CoverageCompilerParser::Check_Include(String const& name) {
  int result;
  refusing_ = true;
  bool refused = Include_Refused(name, result);
  refusing_ = false;
  if (refused) {
    refused_ = true;
    return result;
  }
  CoverageCompilerParser* host = host_ ? host_ : this;
  // A file read once has given its includes: a header included by every
  // part of a page is read once, and an include loop ends.
  if (!Include_Interpret() || !host->read_.emplace(name.buffer ? name.buffer : "", name.length).second) return 0;
  FileManager* files = app() ? app()->filemanager() : nullptr;
  if (!files) return 0;
  Tokenizer* included = new Tokenizer(files);
  // A file the list never reads need not be there.
  if (!included->Open(name)) {
    delete included;
    return 0;
  }
  if (host_) return Enter_Include(included);
  CoverageCompilerParser reader(included, this);
  reader.Start();
  if (!reader.refused_) return 0;
  // Already said; the run fails all the same.
  refused_ = true;
  error_count_++;
  return 1;
}

int CoverageCompilerParser::CompileError(ErrorCode code, String const& message, int line, String* file) {
  if (!host_ || refusing_) return FileCompilerParser::CompileError(code, message, line, file);
  last_error_ = message;
  if (Is_Warning(code)) return 0;
  error_count_++;
  return 1;
}

void CoverageCompilerParser::Report_Include_Chain() {
  FileCompilerParser::Report_Include_Chain();
  if (host_ && host_->tokenizer()) Report_Included_From(host_->tokenizer());
}

int CoverageCompilerParser::Output_Opcode(int opcode, int operand1, int) {
  if (opcode == OP_lineno) {
    // Code of a false ZtIFDEF block is never run: its lines carry no code;
    // nor does a file read for its includes give any.
    if (!host_ && !Suspended() && !lines_.Find(operand1)) lines_.Insert(new int(operand1));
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
