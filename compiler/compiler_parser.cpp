/*
 * Turns the tags, page text and names met while parsing into numbered constants and variables,
 * written as directives, and into queued opcodes. A tag comes in through Start_Of_Tag, which runs
 * Tag_Open or Tag_Close; an opening tag is finished by End_Of_Tag, which runs Tag_End once the
 * attributes are read. Open blocks wait as records on stacks or in single pointers until their
 * closing tags. The source bookkeeping keeps the running code aware of its file across includes.
 * At the end of the outermost file, End_Of_File reports unclosed blocks and then checks the
 * collected calls.
 */
#include "compiler/compiler_parser.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "assembler/opcode_lookup.h"
#include "compiler/compiler_application.h"
#include "compiler/compiler_output.h"
#include "compiler/filter_parser.h"
#include "compiler/opcode_queue.h"
#include "core/app/oxel_application.h"
#include "core/strings/md5.h"
#include "program/engine_calls.h"
#include "program/external_call_manager.h"
#include "program/variable.h"

namespace {

// Lookups go through each table's index of its keys, so the tables that grow
// with the program (constants, globals, functions, locals, localized ids)
// stay fast with the usual bucket count.
const int kTableBits = 12;
const int kTableSlots = 512;

// Tables made with own set to 0 only index their variables: a scratch variable also sits in
// local_table, and two owners would free it twice.
HashTable<Variable>* New_Variable_Table(int own, int nocase, int bits) {
  return new HashTable<Variable>(own, nocase, bits, kTableSlots);
}

// Constants are told apart by case, and the table does not own its records, which come from
// constant_records.Make.
HashTable<StringConstant>* New_Constant_Table(int bits) {
  return new HashTable<StringConstant>(0, 0, bits, kTableSlots);
}

HashTable<Function_Resolution_Info>* New_Function_Table(int own, int bits) {
  return new HashTable<Function_Resolution_Info>(own, 1, bits, kTableSlots);
}

}  // namespace

CompilerParser::CompilerParser(Tokenizer* tokenizer, ExternalCallManager* external_calls,
                               CompilerApplication* application, int output_level, int access,
                               ParserStartState start_state, HashTable<Variable>* local_table,
                               HashTable<Variable>* global_table, HashTable<Variable>* system_table)
    : Parser(tokenizer, application, start_state),
      external_calls(external_calls),
      string_constants(New_Constant_Table(kTableBits)),
      default_output_level(output_level),
      default_access(access),
      current_output_flags(3),
      captured_output_flags(-1),
      localized_output_flags(7),
      tag_id(-1),
      attribute_code(0),
      local_table(local_table),
      global_table(global_table),
      system_table(system_table),
      function_table(New_Variable_Table(1, 1, kTableBits)),
      scratch_table(nullptr),
      top_scratch_table(New_Variable_Table(0, 1, kTableBits)),
      function_scratch_table(New_Variable_Table(0, 1, kTableBits)),
      next_string_constant(0),
      call_records(new CallRecords()),
      called_functions(New_Function_Table(0, kTableBits)),
      call_stack(1),
      call_list(0),
      label_counter(1),
      last_line_number(0),
      line_forced(false),
      directive_output(nullptr),
      suspended_output(nullptr),
      tag_attributes(nullptr),
      array_block_kind(0),
      array_block_count(0),
      array_block_attributes(nullptr),
      opcode_queue(nullptr),
      include_interpret(1),
      owns_global_table(false),
      owns_system_table(false),
      operator_stack(1),
      precedence_bias(0),
      statistics(1),
      top_level_logical_count(0),
      expression_mode(ATTREXPR_VALUE),
      html_expressions(1),
      operators_written(0),
      tag_error_tag(-1),
      undefined_functions(New_Function_Table(0, kTableBits)),
      defined_functions(New_Function_Table(1, kTableBits)),
      named_functions(New_Function_Table(1, kTableBits)),
      while_stack(1),
      if_stack(1),
      ifdef_stack(1),
      import_stack(1),
      commerce_stack(1),
      pop_stack(1),
      lockfile_stack(1),
      call_block_stack(1),
      foreach_stack(1),
      for_stack(1),
      capture_stack(1),
      async_depth(0),
      open_async(nullptr),
      open_smtp(nullptr),
      saved_function_output_flags(3),
      saved_localized_output_flags(3),
      localized_text_count(0),
      localized_ids(new HashTable<String>(1, 1, kTableBits, kTableSlots)),
      localized_id_counter(0),
      localized_text(nullptr),
      filter_parser(nullptr),
      escaped_constants(New_Constant_Table(kTableBits)) {
  // A table the caller did not supply is made here and marked as owned, so the destructor knows
  // whether to delete it. The parameters have the members' names, hence this-> in the body.
  if (!this->global_table) {
    this->global_table = New_Variable_Table(1, 1, kTableBits);
    owns_global_table = true;
  }
  if (!this->system_table) {
    this->system_table = New_Variable_Table(1, 1, kTableBits);
    owns_system_table = true;
  }
  // Without a local table from the caller, locals and globals share one table. This has to follow
  // the creation of the global table, or local_table would stay null.
  if (!this->local_table) this->local_table = this->global_table;
  scratch_table = top_scratch_table;
  memset(file_id, '0', 32);
  file_id[32] = 0;
  tag_attributes = new AttributeValueArray(this, 15, 10);
  opcode_queue = new OpcodeQueueOutput(this);
}

// Leaves local_table alone, which is another name for one of the other tables or belongs to the
// caller, and scratch_table, which points to top_scratch_table from the start. A global or system
// table supplied by the caller is left to its owner.
CompilerParser::~CompilerParser() {
  if (owns_global_table) delete global_table;
  if (owns_system_table) delete system_table;
  delete function_table;
  delete top_scratch_table;
  delete function_scratch_table;
  delete tag_attributes;
  delete array_block_attributes;
  delete array_block_values;
  delete array_block_start;
  delete localized_block;
  delete localized_text_start;
  delete filter_parser;
  delete open_async;
  delete open_smtp;
  delete opcode_queue;
  delete spare_queues[OPCODEQUEUE_OUTPUT];
  delete spare_queues[OPCODEQUEUE_QUEUE];
  // The writer is gone: its output cannot be handed back, only the stand-in freed.
  delete null_output;
  delete localized_text;
  delete string_constants;
  delete escaped_constants;
  delete localized_ids;
  delete called_functions;
  delete undefined_functions;
  delete named_functions;
  delete call_records;
  delete defined_functions;
}

// ---------------------------------------------------------------------------
// Settings of the application

int CompilerParser::Pedantic_Warn_Mask() { return application_ ? application_->Pedantic_Warn() : 0; }

int CompilerParser::Pedantic_Error_Mask() { return application_ ? application_->Pedantic_Error() : 0; }

bool CompilerParser::Is_Defined(const char* name, int length) {
  return application_ && application_->Is_Defined(name, length);
}

String CompilerParser::Engine_Version_Text() {
  char text[64];
  // %f writes six decimals: 5.5 becomes 5.500000 and ends as 5.5, while 5.0 loses its point too
  // and ends as 5. Zeros are cut only where there is a point, so a text 10 could not shrink to 1.
  snprintf(text, sizeof text, "%f", Target_Version());
  int n = static_cast<int>(strlen(text));
  if (strchr(text, '.')) {
    while (n > 0 && text[n - 1] == '0') n--;
    if (n > 0 && text[n - 1] == '.') n--;
  }
  return String(text, n);
}

String const& CompilerParser::Current_File() {
  static String const kNone;
  return tokenizer_ ? tokenizer_->name : kNone;
}

// The line and file of the opening tag go into the record, where later messages find them.
// end_sources begins with the tag's own source and is widened by Jump_To_End.
Block_Resolution_Info* CompilerParser::New_Block(int number) {
  Block_Resolution_Info* record = Opened(new Block_Resolution_Info(number, Linenumber(), Current_File()));
  // The opening tag's own jump to the end, if the block has one.
  record->end_sources = record->head_source;
  return record;
}

// Gives the constant number of the current file's name, kept in current_source once it is looked
// up. The result is -1 where no source opcode belongs, in code that is not compiled or in a lone
// expression; a negative current_source means not yet looked up.
int CompilerParser::Current_Source() {
  if (Suspended() || start_state_ == PARSER_START_EXPRESSION) return -1;
  if (current_source < 0) {
    String const& name = Current_File();
    current_source = Generate_String_Directive(name.buffer ? name.buffer : "", name.length, EXPRESSIONSTATE_RAW);
  }
  return current_source;
}

void CompilerParser::Queue_Source(int source) {
  if (source >= 0) Opcode_Queue()->Queue_Opcode(OP_sourcefile, source, 0);
}

void CompilerParser::Arrive(int source) {
  // Called at a label with the source its jumps came from. If that is not the current one, or
  // there are several, running code may get here with the wrong file set. The correction is only
  // noted here and left to Settle.
  if (source == kSeveralSources || (source >= 0 && source != Current_Source())) source_pending = true;
}

void CompilerParser::Settle() {
  if (!source_pending) return;
  source_pending = false;
  Queue_Source(Current_Source());
}

void CompilerParser::Jump_Back(int opcode, ParserLabelType label, Block_Resolution_Info* record) {
  int head = record->head_source;
  // A block opened in source 3 and closed in source 5 needs sourcefile 3 before the jump, because
  // the code at the start label was written for source 3.
  if (head >= 0 && head != Current_Source()) {
    // The tag's own line is marked under its own file first.
    Output_LineNo();
    Queue_Source(head);
    // A loop instruction goes on here once the loop is done.
    if (opcode != OP_jmp) source_pending = true;
  }
  Opcode_Queue()->Queue_Opcode_With_Label(opcode, label, record->number);
}

void CompilerParser::Jump_To_End(int opcode, Block_Resolution_Info* record) {
  int source = Current_Source();
  // Collects the sources that jump to the end label: -1 takes the first one, 3 followed by 3 stays
  // 3, and 3 followed by 5 becomes kSeveralSources. Arrive reads the result when the label is
  // placed.
  if (record->end_sources == -1)
    record->end_sources = source;
  else if (record->end_sources != source)
    record->end_sources = kSeveralSources;
  Opcode_Queue()->Queue_Opcode_With_Label(opcode, LABEL_END, record->number);
}

// Decides whether a tag may close or leave the block in record: 0 lets it go ahead, -1 tells the
// caller to ignore the tag, and otherwise the result is that of the report. A null record passes,
// so a caller must test for it on its own.
int CompilerParser::Check_Block_Region(Resolution_Info* record, const char* name, BlockTag tag) {
  if (!record) return 0;
  if (record->function != current_function) return Report(Diagnostic::E235_BlocksCannotCrossZtfunction, {name});
  if (record->suspended == Suspended()) {
    // A jump may leave inner blocks that are still open, so the crossing check is not for it.
    if (tag == BLOCK_JUMP) return 0;
    if (tag == BLOCK_END) {
      if (int result = Check_End_File(record, name)) return result;
    }
    return Check_Crossing(record, name);
  }
  // The block is compiled but this tag is not, so the block stays open for a closing tag that is
  // compiled. The opposite case, a tag outside the false part in which its block began, is an
  // error.
  if (Suspended()) return -1;
  return Report(Diagnostic::E237_BlocksCannotLeaveFalseZtifdef, {name});
}

int CompilerParser::Check_Same_File(int region, const char* name, int line, String const& file) {
  // Regions are compared, not names: Start_Of_File numbers each inclusion afresh, so a file
  // included twice counts as two places.
  if (region == Current_Region()) return 0;
  return Report(Diagnostic::E242_BlocksMustEndInTheirFile, {name, file, line});
}

int CompilerParser::Check_End_File(Resolution_Info* record, const char* name) {
  if (Suspended()) return 0;
  return Check_Same_File(record->region, name, record->line, record->file);
}

// Looks for a block opened after record that is still open. With ZtWHILE opened as order 1 and
// ZtIF as order 2, closing ZtWHILE first meets the ZtIF, whose order is greater, and the message
// names the ZtIF with its file and line.
int CompilerParser::Check_Crossing(Resolution_Info* record, const char* name) {
  // Code that is not compiled crosses nothing; conditional compilation and
  // functions have their own rules.
  if (!record || Suspended()) return 0;
  struct OpenBlock {
    Resolution_Info const* record;
    const char* name;
  };
  // A ZtIF chain opened where its ZtIF stands.
  If_Resolution_Info* chain = if_stack.Top();
  OpenBlock const open[] = {
      {chain ? chain->Opening() : nullptr, "ZtIF"},
      {while_stack.Top(), "ZtWHILE"},
      {for_stack.Top(), "ZtFOR"},
      {foreach_stack.Top(), "ZtFOREACH"},
      {lockfile_stack.Top(), "ZtLOCKFILE"},
      {capture_stack.Top(), "ZtCAPTURE"},
      {import_stack.Top(), "ZtIMPORT"},
      {pop_stack.Top(), "ZtPOP"},
      {call_block_stack.Top(), "ZtCALL"},
      {commerce_stack.Top(), "ZtCOMMERCE"},
      {open_async, "ZtASYNCHRONOUS"},
      {open_smtp, "ZtSMTP"},
      {localized_block, "ZtLOCALIZED"},
      {localized_text_start, "ZtLOCALIZED-TEXT"},
  };
  // Each stack's top is its latest block: the latest of the tops is the
  // innermost block still open.
  OpenBlock const* inner = nullptr;
  for (OpenBlock const& block : open) {
    Resolution_Info const* r = block.record;
    // A lower order means a block around record, which may stay open. Blocks of another function
    // and blocks begun in skipped code do not count either.
    if (!r || r == record || r->order <= record->order || r->function != current_function || r->suspended) continue;
    if (!inner || r->order > inner->record->order) inner = &block;
  }
  if (!inner) return 0;
  return Report(Diagnostic::E240_BlocksCannotCrossBlock,
                {name, inner->name, inner->record->file, inner->record->line});
}

// ---------------------------------------------------------------------------
// Tags

namespace {

// Tags that may stand inside ZtASSIGNARRAY and ZtREFERENCEARRAY blocks.
bool Allowed_In_Array_Block(int id) {
  switch (id) {
    case TAG_COMMENT:
    case TAG_ASSIGNARRAY:
    case TAG_DIMENSION:
    case TAG_MEMBER:
    case TAG_REFERENCEARRAY:
    case TAG_IFDEF:
    case TAG_IFNDEF:
    case TAG_ASSEMBLY:
      return true;
    default:
      return false;
  }
}

// The bound relies on TAG_ASYNCHRONOUS having the highest id; a tag numbered above it is refused
// until the bound moves.
bool Unimplemented(int id) { return id > TAG_ASYNCHRONOUS || id < 0; }

}  // namespace

// A tag refused inside an array block is still handed to Tag_Open or Tag_Close, so that the block
// stacks keep matching the source and one mistake does not set off others. The refusal is returned
// ahead of the handler's own result.
int CompilerParser::Start_Of_Tag(int id, int closing, int required, int optional, char const* name) {
  attribute_code = 0;
  // The vocabulary's name for expressions is no tag a source may write; a
  // ZtASSEMBLY block is read whole by the tag parser, up to its end.
  int refused = id == TAG_EXPRESSION ? Report(Diagnostic::E239_TagNameReserved, {"expression"}) : 0;
  if (closing) {
    tag_id = -1;
    tag_name = String();
    if (id == TAG_ASSEMBLY) return Report(Diagnostic::E238_ZtassemblyWithoutMatchingZtassembly);
    if (refused) return refused;
    // Closing an outer block would leave the array's assignment after the block's end.
    if (array_block_kind && !Allowed_In_Array_Block(id))
      refused = Report(Diagnostic::E211_ThisTagAllowedZtassignarrayZtreferencearray, {});
    if (Unimplemented(id)) return Report(Diagnostic::E113_InternalErrorUnimplementedTagNumber, {id});
    int result = Tag_Close(id);
    return refused ? refused : result;
  }
  // A reserved tag takes no attributes of its own either.
  if (refused) {
    tag_id = -1;
    tag_name = String();
    return refused;
  }
  tag_id = id;
  tag_name.assign(name ? name : "", -1);
  dynamic_value_refused = false;
  if (required != -1 && optional != -1) tag_attributes->Reset(required + optional);
  if (array_block_kind && !Allowed_In_Array_Block(id))
    refused = Report(Diagnostic::E211_ThisTagAllowedZtassignarrayZtreferencearray, {});
  if (Unimplemented(id)) return Report(Diagnostic::E113_InternalErrorUnimplementedTagNumber, {id});
  int result = Tag_Open(id);
  return refused ? refused : result;
}

int CompilerParser::End_Of_Tag(int) {
  int id = tag_id;
  int result = 0;
  // -1 marks a closing or reserved tag, which Start_Of_Tag has already finished. Setting it again
  // below keeps a second call from generating the same tag twice.
  if (id != -1) {
    Complete_Presence_Flag();
    result = Tag_End(id);
  }
  tag_id = -1;
  attribute_code = 0;
  return result;
}

int CompilerParser::Tag_Open(int id) {
  switch (id) {
    case TAG_WHILE:
      return Generate_While();
    case TAG_WHILESTOP:
    case TAG_WHILECONTINUE:
    case TAG_FOREACHSTOP:
    case TAG_FOREACHCONTINUE:
    case TAG_FORSTOP:
    case TAG_FORCONTINUE:
      return Generate_Loop_Jump(id);
    case TAG_FOREACH:
      // Pushed before the attributes are read, so the record has the line and source where the tag
      // begins. Tag_End completes the loop with Generate_Loop_Header.
      foreach_stack.Push(New_Block(Next_Label()));
      return 0;
    case TAG_FOR:
      for_stack.Push(New_Block(Next_Label()));
      return 0;
    case TAG_FUNCTION:
      return Generate_Function_Start();
    case TAG_FUNCTIONRETURN:
      return FunctionReturn_Checks();
    case TAG_INCLUDE:
      include_interpret = 1;
      return 0;
    case TAG_CAPTURE:
      captured_output_flags = -1;
      return 0;
    case TAG_ASYNCHRONOUS:
      async_depth++;
      return 0;
    case TAG_ASSIGNARRAY:
      return Generate_Array_Start(1);
    case TAG_REFERENCEARRAY:
      return Generate_Array_Start(2);
    case TAG_IMPORTCONTINUE:
    case TAG_POPCONTINUE:
    case TAG_CALLCONTINUE:
    case TAG_COMMERCECONTINUE:
      return Generate_Block_Continue(id);
    case TAG_LOCALIZED:
      return Generate_Localized_Start();
    case TAG_LOCALIZED_TEXT:
      return Generate_Localized_Text();
    case TAG_LOCALIZED_TOKEN:
      return Check_Localized_Token();
    default:
      return 0;
  }
}

// Runs after the attributes, when their values are known. Tags whose work was done in Tag_Open,
// such as the loop jumps, end up in the default case and give 0.
int CompilerParser::Tag_End(int id) {
  switch (id) {
    case TAG_IF:
      return Generate_If();
    case TAG_ELSE:
      return Generate_Else(0);
    case TAG_ELSEIF:
      return Generate_Else(1);
    case TAG_WHILE:
      return Generate_While_Condition();
    case TAG_FOREACH:
    case TAG_FOR:
      return Generate_Loop_Header(id);
    case TAG_IFDEF:
      return Process_IFDEF(0);
    case TAG_IFNDEF:
      return Process_IFDEF(1);
    case TAG_FUNCTION:
      return Generate_Function();
    case TAG_FUNCTIONRETURN:
      return Generate_FunctionReturn();
    case TAG_ASSIGN:
      return Generate_Assign();
    case TAG_EVAL:
      return Generate_Eval();
    case TAG_HIDE:
      return Generate_Hide();
    case TAG_DO:
      return Generate_Do();
    case TAG_EXIT:
      Opcode_Queue()->Queue_Opcode(OP_exit, 0, 0);
      return 0;
    case TAG_INCLUDE:
      return Generate_Include();
    case TAG_REFERENCE:
      return Generate_Reference();
    case TAG_OXEL:
      return Generate_Oxel();
    case TAG_LOCKFILE:
      return Generate_Lockfile();
    case TAG_CAPTURE:
      return Generate_Capture();
    case TAG_ASYNCHRONOUS:
      return Generate_Asynchronous();
    case TAG_ASSIGNARRAY:
      return Generate_Array_Values(1);
    case TAG_REFERENCEARRAY:
      return Generate_Array_Values(2);
    case TAG_IMPORT:
    case TAG_POP:
    case TAG_CALL:
    case TAG_COMMERCE:
      return Generate_Block_Start(id);
    case TAG_IMPORTSTOP:
    case TAG_POPSTOP:
    case TAG_POPDELETE:
    case TAG_CALLSTOP:
    case TAG_COMMERCESTOP:
      return Generate_Block_Stop(id);
    case TAG_SMTP:
      return Generate_SMTP();
    case TAG_EXPORT:
      return Generate_Export();
    case TAG_LOCALIZED:
      return Generate_Localized();
    case TAG_LOCALIZED_TEXT:
      return Take_Localized_Language();
    case TAG_LOCALIZED_TOKEN:
      return Generate_Localized_Token();
    default:
      // The range test relies on the numbering: a tag added between TAG_OPEN and TAG_FILTER is
      // taken for a database tag. The four others lie outside the range and are named one by one.
      if ((id >= TAG_OPEN && id <= TAG_FILTER) || id == TAG_COMMIT || id == TAG_ROLLBACK || id == TAG_TRANSACT ||
          id == TAG_DBCOMMAND)
        return Generate_Database(id);
      return 0;
  }
}

int CompilerParser::Tag_Close(int id) {
  switch (id) {
    case TAG_IF:
      return Generate_End_If();
    case TAG_ELSE:
      return Report(Diagnostic::E176_ZtelseSupportedUseZtelseZtelse, {});
    case TAG_WHILE:
      // ZtWHILE goes back with a plain jump, as its condition is tested at the start of each
      // round. ZtIMPORT, ZtPOP, ZtCALL and ZtCOMMERCE pass a loop instruction, which goes on to
      // the next opcode once the loop is done.
      return Generate_End_Block_Code("ZtWHILE", &while_stack, OP_jmp);
    case TAG_WHILESTOP:
    case TAG_WHILECONTINUE:
    case TAG_FOREACHSTOP:
    case TAG_FOREACHCONTINUE:
    case TAG_FORSTOP:
    case TAG_FORCONTINUE:
      return Generate_Loop_Jump(id);
    case TAG_FOREACH:
    case TAG_FOR:
      return Generate_End_Loop(id);
    case TAG_IFDEF:
      return Process_End_IFDEF(0);
    case TAG_IFNDEF:
      return Process_End_IFDEF(1);
    case TAG_FUNCTION:
      return Generate_End_Function();
    case TAG_FUNCTIONRETURN: {
      int result = FunctionReturn_Checks();
      int closing = Report(Diagnostic::E176_ZtfunctionreturnSupportedUseZtfunctionreturnZtfunctionreturn, {});
      return closing ? closing : result;
    }
    case TAG_INCLUDE:
      include_interpret = 1;
      return 0;
    case TAG_LOCKFILE:
      return Generate_End_Lockfile();
    case TAG_CAPTURE:
      return Generate_End_Capture();
    case TAG_ASYNCHRONOUS:
      return Generate_End_Asynchronous();
    case TAG_ASSIGNARRAY:
      return Generate_End_Array(1);
    case TAG_REFERENCEARRAY:
      return Generate_End_Array(2);
    case TAG_COMMENT:
      return Report(Diagnostic::E121_ZtcommentWithoutMatchingZtcomment, {});
    case TAG_IMPORT:
      return Generate_End_Block_Code("ZtIMPORT", &import_stack, OP_import_loop);
    case TAG_POP:
      return Generate_End_Block_Code("ZtPOP", &pop_stack, OP_pop3_loop);
    case TAG_CALL: {
      int result = Generate_End_Block_Code("ZtCALL", &call_block_stack, OP_http_loop);
      // Queued behind the end label, so it runs when the loop is done and also after a jump to
      // that label.
      Opcode_Queue()->Queue_Opcode(OP_spop, 0, 0);
      return result;
    }
    case TAG_COMMERCE: {
      int result = Generate_End_Block_Code("ZtCOMMERCE", &commerce_stack, OP_commerce_loop);
      Opcode_Queue()->Queue_Opcode(OP_spop, 0, 0);
      return result;
    }
    case TAG_IMPORTCONTINUE:
    case TAG_POPCONTINUE:
    case TAG_CALLCONTINUE:
    case TAG_COMMERCECONTINUE:
      return Generate_Block_Continue(id);
    case TAG_SMTP:
      return Generate_End_SMTP();
    case TAG_LOCALIZED:
      return Generate_End_Localized();
    case TAG_LOCALIZED_TEXT:
      return Generate_End_Localized_Text();
    case TAG_LOCALIZED_TOKEN:
      return Check_Localized_Token();
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Blocks

int CompilerParser::Generate_End_Block_Code(const char* name, Stack<Block_Resolution_Info>* stack,
                                            int loop_instruction) {
  // Closes the innermost block of one kind: jumps back to the start label, places the end label,
  // then names the current file again if a jump from another file can arrive there.
  Block_Resolution_Info* record = stack->Top();
  if (!record) return Report(Diagnostic::E143_ClosingTagWithoutMatchingStart, {name, name});
  int result = Check_Block_Region(record, name, BLOCK_END);
  // The tag is in code that is not compiled, so the record stays on the stack for the real closing
  // tag.
  if (result < 0) return 0;
  stack->Pop();
  // After a refusal the record goes too, so End_Of_File does not report the same block again as
  // unclosed.
  if (result) {
    delete record;
    return result;
  }
  Jump_Back(loop_instruction, LABEL_START, record);
  Opcode_Queue()->Queue_Generated_Label(LABEL_END, record->number);
  // These come after the label so that the jumps also run the sourcefile opcode; placed before it,
  // they would skip it.
  Arrive(record->end_sources);
  Settle();
  delete record;
  return 0;
}

// Reports at the line and file of the opening tag, not at the end of the program. The pointer is
// cleared, so a member passed in does not dangle, and the result is 1 whatever the application
// makes of the message.
int CompilerParser::Report_Open_Block(Resolution_Info** record, const char* name) {
  if (*record) {
    CompileError(Diagnostic_Code(Diagnostic::E165_BlockWithoutClose),
                 Diagnostic_Text(Diagnostic::E165_BlockWithoutClose, {name, name}), (*record)->line, &(*record)->file);
    delete *record;
    *record = nullptr;
  }
  return 1;
}

template <class T>
int CompilerParser::Report_Unclosed(Stack<T>* stack, const char* name, ParserStatus status) {
  while (Resolution_Info* record = stack->Pop()) status = Report_Open_Block(&record, name);
  return status;
}

int CompilerParser::Check_State_Empty(Stack<Resolution_Info>* stack, const char* name, ParserStatus status) {
  return Report_Unclosed(stack, name, status);
}

int CompilerParser::Check_State_Empty(Stack<Ifdef_Resolution_Info>* stack, ParserStatus status) {
  while (Ifdef_Resolution_Info* record = stack->Pop()) {
    const char* name = record->negated ? "ZtIFNDEF" : "ZtIFDEF";
    Resolution_Info* open = record;
    status = Report_Open_Block(&open, name);
  }
  return status;
}

// ---------------------------------------------------------------------------
// Page text and files

int CompilerParser::Unknown(char const* text, int length) { return Unknown_Common(text, length, OP_out); }

int CompilerParser::Unknown_Compress(char const* text, int length) {
  return Unknown_Common(text, length, OP_out_comp);
}

int CompilerParser::Unknown_Common(const char* text, int length, int instruction) {
  // Text carries no line of its own: the marker stays where the code left it.
  Force_LineNo(last_line_number);
  if (Collecting_Localized_Text()) {
    // Text of a false ZtIFDEF is not part of the localized text around it.
    if (Suspended()) length = 0;
    // The text's own growth step is small: a long localized text arriving in many pieces must not be copied
    // over and over.
    if (length > 0 && localized_text->length + length + 1 > localized_text->capacity) {
      // With 90 bytes in a capacity of 100, a piece of 30 wants 121 and doubling gives 200, which
      // leaves room for the next pieces. The cap is the largest int, the type in which the
      // capacity is passed on.
      long wanted = static_cast<long>(localized_text->length) + length + 1;
      long capacity = static_cast<long>(localized_text->capacity) * 2;
      if (capacity < wanted) capacity = wanted;
      if (capacity > 0x7FFFFFFF) capacity = 0x7FFFFFFF;
      char* grown = new char[capacity];
      if (localized_text->length > 0)
        memcpy(grown, localized_text->buffer, static_cast<size_t>(localized_text->length));
      grown[localized_text->length] = 0;
      localized_text->assign_nocopy(grown, localized_text->length, static_cast<int>(capacity));
    }
    localized_text->cat(text, length);
  } else if (length > 0) {
    int size = Obfuscation_Bytes();
    if (size <= 0) size = length;
    // Each piece becomes a constant with its own push and output: 10 bytes at a size of 4 give 4,
    // 4 and 2. A size of 0 or less keeps the text whole.
    for (int at = 0; at < length; at += size) {
      int piece = length - at < size ? length - at : size;
      int number = Generate_String_Directive(text + at, piece, EXPRESSIONSTATE_RAW);
      Opcode_Queue()->Queue_Opcode(OP_pushc, number, 0);
      Opcode_Queue()->Queue_Opcode(instruction, 0, 0);
    }
  }
  Unforce_LineNo();
  return 0;
}

// Runs when a file begins, when an including file goes on and, by way of
// Generate_Function_Directive, when a function is defined. It rebuilds file_id as the MD5 of the
// file's name, which keeps the scratch variables of different files apart, and queues a sourcefile
// opcode except for a lone expression.
int CompilerParser::Start_Of_File() {
  String name = Current_File();
  MD5Encoder md5;
  unsigned char digest[16];
  md5.Encode(reinterpret_cast<const unsigned char*>(name.buffer ? name.buffer : ""),
             static_cast<unsigned int>(name.length), digest);
  MD5Encoder::Make_Printable(digest, file_id);
  file_id[32] = 0;
  if (start_state_ != PARSER_START_EXPRESSION) {
    // Back in an including file, or in a newly included one.
    size_t depth = static_cast<size_t>(include_stack().Entries()) + 1;
    // There is one region per include level, and the main file is region 0. Going back to depth 1
    // cuts off the included file's region, so the next include at depth 2 gets a new number.
    if (file_regions.size() > depth) file_regions.resize(depth);
    while (file_regions.size() < depth) file_regions.push_back(file_regions.empty() ? 0 : ++regions_opened);
    int number = Generate_String_Directive(name.buffer ? name.buffer : "", name.length, EXPRESSIONSTATE_RAW);
    Opcode_Queue()->Queue_Opcode(OP_sourcefile, number, 0);
    // The opcode just queued names the right file, so nothing stays pending. In skipped code, -1
    // makes Current_Source() look the name up once compiling goes on.
    current_source = Suspended() ? -1 : number;
    source_pending = false;
  }
  return 0;
}

int CompilerParser::End_Of_File(ParserStatus status) {
  // The end of an included file checks nothing here; open blocks and unknown calls are judged when
  // the outermost file ends.
  if (include_stack().Entries() > 0) {
    if (status == 0) Output_End_Of_File();
    return status;
  }
  // The end checks are about the whole program, compiled or not.
  Resume_Generation();
  status = Report_Unclosed(&if_stack, "ZtIF", status);
  status = Check_State_Empty(&ifdef_stack, status);
  status = Report_Unclosed(&commerce_stack, "ZtCOMMERCE", status);
  status = Report_Unclosed(&import_stack, "ZtIMPORT", status);
  status = Report_Unclosed(&pop_stack, "ZtPOP", status);
  status = Check_State_Empty(&lockfile_stack, "ZtLOCKFILE", status);
  status = Report_Unclosed(&while_stack, "ZtWHILE", status);
  status = Report_Unclosed(&call_block_stack, "ZtCALL", status);
  status = Report_Unclosed(&capture_stack, "ZtCAPTURE", status);
  status = Report_Unclosed(&for_stack, "ZtFOR", status);
  status = Report_Unclosed(&foreach_stack, "ZtFOREACH", status);
  // An array block assigns at its closing tag, a localized block localizes there: without it nothing happens.
  if (array_block_kind) {
    status = Report_Open_Block(&array_block_start, array_block_kind == 1 ? "ZtASSIGNARRAY" : "ZtREFERENCEARRAY");
    array_block_kind = 0;
  }
  if (localized_text_start) status = Report_Open_Block(&localized_text_start, "ZtLOCALIZED-TEXT");
  if (localized_block) status = Report_Open_Block(&localized_block, "ZtLOCALIZED");
  if (open_smtp) {
    status = Report(Diagnostic::E165_ZtsmtpTagWithoutMatchingZtsmtp, {}, open_smtp->line);
    delete open_smtp;
    open_smtp = nullptr;
  }
  if (open_async) {
    status = Report(Diagnostic::E165_ZtasynchronousTagWithoutMatchingZtasynchronous, {}, open_async->line);
    delete open_async;
    open_async = nullptr;
  }
  // The locals are still those of a function, so its closing tag never came.
  if (local_table == function_table) status = Report(Diagnostic::E166_ReachedEndFileWithoutFinding, {});
  // Calls are checked this late because a function may be defined after its first call. The
  // placeholder and plug-in declarations written by these two steps have to precede the end of the
  // output.
  status = Check_Calls(status);
  Declare_External_Functions();
  if (status == 0) Output_End_Of_File();
  return status;
}

// The parameter count of a called name: defined, from a plug-in, or -1.
int CompilerParser::Known_Parameter_Count(Function_Resolution_Info* call) {
  if (Function_Resolution_Info* defined = defined_functions->Find(call->name.buffer, call->name.length))
    return defined->count;
  if (external_calls) {
    if (ExternalCall* external = external_calls->Lookup_External(call->name.buffer, call->name.length))
      return external->descriptor()->parameter_count;
  }
  return -1;
}

// Reports an unknown name and still writes a directive for it, with invented parameters: a call
// with 2 arguments gives param1 and param2. The entry in undefined_functions keeps Check_Calls
// from coming back to the name.
int CompilerParser::Declare_Unresolved(Function_Resolution_Info* call, ParserStatus status) {
  undefined_functions->Insert(call);
  Generate_Function_Directive(call->name.buffer, call->name.length, 1, -1, -1, -1);
  for (int i = 1; i <= call->count; i++) {
    String name("param");
    name += i;
    Output_Parameter_Directive(name.buffer, name.length, i, 1);
  }
  Output_End_Function_Directive();
  String* file = call->file.length ? &call->file : nullptr;
  String text = Diagnostic_Text(Diagnostic::E167_FunctionNameDefinedNorRecognized, {call->name});
  // The user never wrote this call: say where it came from and what resolves it.
  if (call->generated) {
    text += " The call was generated for the ZtFOREACH; the plug-in ";
    text += kEnginePlugin;
    text += " declares it.";
  }
  int result = CompileError(Diagnostic_Code(Diagnostic::E167_FunctionNameDefinedNorRecognized), text,
                            call->line, file);
  return result ? result : status;
}

int CompilerParser::Check_Calls(ParserStatus status) {
  bool compare = false;  // on for good once a count mismatch was reported
  for (Function_Resolution_Info* call = call_list.First(); call; call = call_list.Next()) {
    int parameters = Known_Parameter_Count(call);
    if (parameters < 0) {
      // Later calls of an unresolved name have nothing to be compared with.
      if (undefined_functions->Find(call->name.buffer, call->name.length)) continue;
      status = Declare_Unresolved(call, status);
      // Takes this call's own count as the right one, so an unresolved call does not also give a
      // count mismatch.
      parameters = call->count;
    }
    // Counts are compared while nothing has failed. A reported mismatch can make status nonzero,
    // so compare keeps the test going for the calls after it. A function of 2 parameters called
    // with 3 arguments ends up here.
    if ((status == 0 || compare) && call->count != parameters) {
      int result = CompileError(
          Diagnostic_Code(Diagnostic::E180_FunctionTakesParametersCalledParameters),
          Diagnostic_Text(Diagnostic::E180_FunctionTakesParametersCalledParameters, {call->name, parameters, call->count}),
          call->line, &call->file);
      if (result) status = result;
      compare = true;
    }
  }
  // Names met only in dynamic expressions, reported where the expression
  // stands; their argument counts are unknown.
  for (int slot = 0; slot < named_functions->Entries(); slot++) {
    Function_Resolution_Info* named = named_functions->Index(slot);
    if (!named || Known_Parameter_Count(named) >= 0) continue;
    if (undefined_functions->Find(named->name.buffer, named->name.length)) continue;
    status = Declare_Unresolved(named, status);
  }
  return status;
}

void CompilerParser::Declare_External_Functions() {
  if (!external_calls) return;
  for (int slot = 0; slot < called_functions->Entries(); slot++) {
    Function_Resolution_Info* called = called_functions->Index(slot);
    // called_functions has one record per name, so a plug-in function is declared once however
    // often it is called. A name the program defines itself needs no declaration.
    if (!called || defined_functions->Find(called->name.buffer, called->name.length)) continue;
    ExternalCall* external = external_calls->Lookup_External(called->name.buffer, called->name.length);
    if (!external) continue;
    _ZT_EL_Function* descriptor = external->descriptor();
    Generate_Function_Directive(called->name.buffer, called->name.length, 2, -1, -1, -1);
    for (int i = 0; i < descriptor->parameter_count; i++) {
      _ZT_EL_Parameter* parameter = &descriptor->parameters[i];
      Output_Parameter_Directive(parameter->name, parameter->name_length, i, (parameter->by_reference & 1) ? 0 : 1);
    }
    Output_End_Function_Directive();
  }
}

int CompilerParser::Generate_Function_Directive(const char* name, int length, int flags, int output_level,
                                                int error_level, int access) {
  int result = Output_Function_Directive(name, length, flags, output_level, error_level, access);
  // Flag 2 is passed for plug-in functions, which have no code here. For the others the source
  // file is named again, since a function's opcodes cannot rely on what ran before them.
  if (!(flags & 2)) Start_Of_File();
  return result;
}

// ---------------------------------------------------------------------------
// String constants and variables

int CompilerParser::Generate_String_Directive(const char* text, int length, ExpressionState state) {
  // In skipped code no constant is made and the result is a plain 0. That is also the number of
  // the first constant, so a caller cannot read it as a failure.
  if (Suspended()) return 0;
  if (length < 0) length = text ? static_cast<int>(strlen(text)) : 0;
  if (!text) text = "";
  // With escapes processed a backslash means something else than in the
  // other modes: such texts are a constant of their own.
  HashTable<StringConstant>* table =
      state == EXPRESSIONSTATE_ESCAPED && memchr(text, '\\', length) ? escaped_constants : string_constants;
  // The same text in the same table gets the same number, so repeated page text costs one
  // directive. Both tables draw from next_string_constant, so a number names one constant across
  // the two.
  if (StringConstant* known = table->Find(text, length)) return known->number;
  int number = next_string_constant++;
  Output_String_Directive(directive_output, text, length, number, state);
  table->Insert(constant_records.Make(text, length, number));
  return number;
}

int CompilerParser::Generate_Integral_String_Directive(const char* text, int length, ExpressionState state) {
  int error = 0;
  if (length < 0) length = text ? static_cast<int>(strlen(text)) : 0;
  int value = OxelApplication::stoi(text ? text : "", length, &error);
  int result = Generate_String_Directive(text, length, state);
  if (value <= 0) Report(Diagnostic::E118_LiteralArrayIndexPositiveInteger, {});
  return result;
}

// Gives the number of a variable in its scope's table, making the variable and its directive on
// first use. Outside the three scopes the name becomes a string constant, and the result is that
// constant's number.
int CompilerParser::Find_Variable_Ident(char const* name, int length, Variable_Scope scope) {
  HashTable<Variable>* table;
  switch (scope) {
    case SCOPE_LOCAL:
      table = local_table;
      break;
    case SCOPE_GLOBAL:
      table = global_table;
      break;
    case SCOPE_SYSTEM:
      table = system_table;
      break;
    default:
      return Generate_String_Directive(name, length, EXPRESSIONSTATE_ESCAPED);
  }
  if (length < 0) length = name ? static_cast<int>(strlen(name)) : 0;
  if (!name) name = "";
  // A backslash only protects the byte after it, as in the written name: "a\b" is the variable "ab", so the
  // two spellings share one directive.
  const char* key = name;
  int key_length = length;
  std::string unprotected;
  if (memchr(name, '\\', length)) {
    for (int i = 0; i < length; i++) {
      // A backslash at the very end protects nothing and is dropped.
      if (name[i] == '\\' && ++i >= length) break;
      unprotected += name[i];
    }
    key = unprotected.data();
    key_length = static_cast<int>(unprotected.size());
  }
  // Known variables are found in skipped code as well; the test below keeps such code from adding
  // new ones.
  if (Variable* known = table->Find(key, key_length)) return known->value_integer();
  if (Suspended()) return 0;
  // The size before the insertion is the next free number, so variables are numbered 0, 1, 2 and
  // so on. This holds as long as nothing is removed from the table.
  int number = table->Entries();
  table->Insert(new Variable(key, key_length, number));
  // The directive carries the name as written, backslashes included, while the table is keyed by
  // the bare name.
  Output_Variable_Directive(directive_output, name, length, number, scope);
  return number;
}

// Gives the number of an internal variable, made on first use for this purpose, number and file.
// Purpose foreach with number 3 gives __scratch:foreach_3: followed by the 32 characters of
// file_id.
int CompilerParser::Find_ScratchVariable_Ident(const char* purpose, int number) {
  if (Suspended()) return 0;
  // "__scratch:PURPOSE_NUMBER:FILEID", cut to the buffer; put together by
  // hand, as loops ask for these names over and over.
  char name[256];
  int length = 0;
  auto put = [&](char const* text, size_t count) {
    size_t room = sizeof name - 1 - static_cast<size_t>(length);
    if (count > room) count = room;
    memcpy(name + length, text, count);
    length += static_cast<int>(count);
  };
  put("__scratch:", 10);
  put(purpose, strlen(purpose));
  char digits[12] = {'_'};
  put(digits, static_cast<size_t>(1 + decimal_text(digits + 1, number)));
  put(":", 1);
  put(file_id, strnlen(file_id, 32));
  name[length] = 0;
  // The search is among scratch variables alone, but a new one is numbered and stored with the
  // locals as well, as one shared object. The count of local_table therefore includes it, and no
  // later local gets the same number.
  if (Variable* known = scratch_table->Find(name, length)) return known->value_integer();
  int ident = local_table->Entries();
  Variable* variable = new Variable(name, length, ident);
  local_table->Insert(variable);
  scratch_table->Insert(variable);
  Output_Variable_Directive(directive_output, name, length, ident, SCOPE_LOCAL);
  return ident;
}

void CompilerParser::Set_Output_Flags(int flags) {
  current_output_flags = flags;
  Parser::Set_Output_Flags(flags);
}

int CompilerParser::Expression_Member(char const* text, int length) {
  int number = Generate_String_Directive(text, length, EXPRESSIONSTATE_ESCAPED);
  Opcode_Queue()->Queue_Opcode(OP_pushc, number, 0);
  return 0;
}

// ---------------------------------------------------------------------------
// Dynamic expressions

void CompilerParser::Adopt_Calls(CompilerParser* other) {
  // Copies the calls of a checked expression into this parser's lists, so that Check_Calls sees
  // them at the end. In skipped code they are just dropped.
  if (!Suspended()) {
    for (Function_Resolution_Info* call = other->call_list.First(); call; call = other->call_list.Next()) {
      // The copy takes this parser's line and file, so a later message about the call points to
      // where the expression stands in the page.
      auto* record = new Function_Resolution_Info(Linenumber(), call->name, Current_File());
      record->count = call->count;
      call_list.Insert(record, LIST_LAST);
      call_records->Insert(record);
      if (!called_functions->Find(record->name.buffer, record->name.length)) called_functions->Insert(record);
    }
  }
  // The other generator owns its records and may be used again.
  other->call_list.RemoveAll();
}

// Parses the expression text with a separate generator to find its errors and the functions it
// calls. The calls are adopted only when there was no error, and the result is then 0.
int CompilerParser::Check_Dynamic_Expression_String(const char* text, int length, const char* description) {
  if (length < 0) length = text ? static_cast<int>(strlen(text)) : 0;
  if (!text) text = "";
  if (!filter_parser) filter_parser = new FilterParser(this, nullptr, called_functions, named_functions);
  // A text that begins with a brace is taken as it is; for others, the empty one included, the
  // tokenizer gets wrap set.
  int wrap = !(length > 0 && text[0] == '{');
  delete filter_parser->Set_Tokenizer(new Tokenizer(text, length, wrap));
  filter_parser->Begin(Linenumber(), Current_File());
  filter_parser->Start();
  if (filter_parser->error_count() == 0) {
    Adopt_Calls(filter_parser);
    return 0;
  }
  // Calls of a faulty expression must not remain in the list, or the next successful check would
  // adopt them.
  filter_parser->call_list.RemoveAll();
  int line = filter_parser->First_Error_Line();
  if (line != 1)
    return Report(Diagnostic::E145_ErrorExpressionLine, {description, line, filter_parser->First_Error()});
  return Report(Diagnostic::E145_ErrorExpression, {description, filter_parser->First_Error()});
}

