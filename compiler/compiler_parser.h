#ifndef OXEL_COMPILER_COMPILER_PARSER_H
#define OXEL_COMPILER_COMPILER_PARSER_H

#include <initializer_list>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "compiler/attribute_lookup.h"
#include "compiler/attribute_value.h"
#include "compiler/compiler_parser_types.h"
#include "compiler/parser.h"
#include "compiler/resolution_info.h"
#include "compiler/string_constant.h"
#include "compiler/tag_attributes.h"
#include "compiler/tag_ids.h"
#include "core/containers/hash_table.h"
#include "core/containers/list.h"
#include "core/containers/stack.h"
#include "core/strings/string.h"

class CompilerOutput;
class ExternalCallManager;
class FilterParser;
class OpcodeQueue;
class StringOutput;
class Variable;

// An operator waiting on the expression operator stack.
struct Operator {
  int id;
  int precedence;  // biased by the open parentheses and calls
  int operands;
  int flags;
};

// What one open level of an expression leaves on the run-time stack.
struct SubexpressionStatistic {
  int values;      // net number of values
  int type_class;  // 0 nothing yet, 1 numeric, 2 string, 4 mixed
  int kind;        // 1 call argument, 2 parenthesis, 3 square bracket, 4 whole expression
  int operators = 0;  // operators written at this level
};

// The code generator: turns tags, attributes, expressions and page text into
// instructions, labels and directives for the writer, through its opcode queue.
class CompilerParser : public Parser {
 public:
  CompilerParser(Tokenizer* tokenizer, ExternalCallManager* external_calls, CompilerApplication* application,
                 int output_level, int access, ParserStartState start_state, HashTable<Variable>* local_table,
                 HashTable<Variable>* global_table, HashTable<Variable>* system_table);
  ~CompilerParser() override;

  // Expressions.
  int Reset_Expression() override;
  int Start_Of_Expression() override;
  int End_Of_Expression() override;
  int Reset_Output() override;

  // Tags, page text and files.
  int Start_Of_Tag(int id, int closing, int required, int optional, char const* name) override;
  int End_Of_Tag(int empty) override;
  int Unknown(char const* text, int length) override;
  int Unknown_Compress(char const* text, int length) override;
  int Start_Of_File() override;
  int End_Of_File(ParserStatus status) override;

  // Attributes of script tags.
  int Attribute_Name(char const* text, int length) override;
  int Attribute_Value(char const* text, int length) override;

  // Events of the expression parser.
  int Expression_Variable(char const* name, int length, Variable_Scope scope, char const* alias, int alias_length,
                          char const* text, int text_length) override;
  int Expression_Operator(int id, int precedence, int operands, int type, int flags) override;
  int Expression_StartParen() override;
  int Expression_StartFunctionCall(char const* text, int length, int inline_call) override;
  int Expression_CloseParen() override;
  int Expression_StringLiteral(char const* text, int length) override;
  int Expression_NumericLiteral(char const* text, int length) override;
  int Expression_FloatLiteral(char const* text, int length) override;
  int Expression_Member(char const* text, int length) override;

  OpcodeQueue* Opcode_Queue() override { return opcode_queue; }
  int Find_Variable_Ident(char const* name, int length, Variable_Scope scope) override;
  String ScratchVariable_Ident() override;
  int Decrement_Stackcount() override;
  void Set_Output_Flags(int flags) override;

  // The ident of a scratch local for a purpose and a number.
  virtual int Find_ScratchVariable_Ident(const char* purpose, int number);
  // Makes a new pass-through queue current and replays the old one.
  virtual void Flush_Opcode_Queue();
  // An empty holding (or pass-through) queue: the spare one, or a new one.
  OpcodeQueue* Fresh_Queue(bool held);
  // Keeps an emptied queue as the spare of its type, or deletes it.
  void Retire_Queue(OpcodeQueue* queue);
  // Reports every record left on a block stack as unclosed; the new status.
  virtual int Check_State_Empty(Stack<Resolution_Info>* stack, const char* name, ParserStatus status);
  virtual int Check_State_Empty(Stack<Ifdef_Resolution_Info>* stack, ParserStatus status);
  // Page text as string constants and the output instruction.
  virtual int Unknown_Common(const char* text, int length, int instruction);

  // Expression code generation.
  virtual int Expression_Operator_Close_Elem(int inline_call);
  virtual int Flush_Operator_Queue_Until(int id);
  virtual int Flush_Operator_Queue(int precedence);
  virtual int end_subexpression(int* values, int expected);
  virtual int Output_Operator(Operator* op);
  virtual int Output_Operator_IncrementDecrement(int id, int flags);

  // The writer.
  int Output_Variable_Instruction(int pop, int number, Variable_Scope scope, int second, int by_reference) override = 0;
  int Output_Assembly(char const* text, int length) override = 0;
  virtual int Generate_Label(ParserLabelType label, int number) = 0;
  virtual int Output_String_Directive(CompilerOutput* output, const char* text, int length, int number,
                                      ExpressionState mode) = 0;
  virtual int Output_Variable_Directive(CompilerOutput* output, const char* name, int length, int number,
                                        Variable_Scope scope) = 0;
  virtual int Output_Generated_Label(ParserLabelType label, int number) = 0;
  virtual int Output_Opcode_With_Label(int opcode, ParserLabelType label, int number) = 0;
  virtual int Output_Opcode_With_Label_and_Immediate(int opcode, ParserLabelType label, int number,
                                                     int immediate) = 0;
  virtual int Output_Opcode(int opcode, double value) = 0;
  virtual int Output_Opcode(int opcode, int operand1, int operand2) = 0;
  virtual int Output_Opcode(int opcode, const char* text, int length, int lower_case) = 0;
  // A call the generator makes itself (not from an expression).
  virtual int Output_Call(const char* name, int length, int parameters, int lower_case);
  // Line directives: a replayed operation forces the line it was queued at.
  virtual void Force_LineNo(int line);
  virtual void Output_LineNo();
  virtual void Unforce_LineNo();
  virtual void Reset_LineNo();
  virtual int Output_Version(int major, int minor) = 0;
  virtual int Output_Localized_Directive(const char* language, int language_length, const char* id, int id_length,
                                         const char* text, int text_length) = 0;
  virtual int Output_Function_Directive(const char* name, int length, int flags, int output_flags,
                                        int error_level, int access) = 0;
  virtual int Output_End_Function_Directive() = 0;
  virtual int Output_Parameter_Directive(const char* name, int length, int number, int by_value) = 0;
  virtual int Output_Ident_Directive(CompilerOutput* output, const char* text, int length) = 0;
  virtual int Output_DisableLogging_Directive() = 0;
  virtual int Output_End_Of_File() = 0;
  // Makes output current; returns the previous one.
  virtual CompilerOutput* Set_Output(CompilerOutput* output) = 0;
  // Moves a fragment's text into the current output.
  virtual int Output_Fragment(StringOutput* fragment) = 0;

  // Services for the tag generators.
  // The number of the string constant of a text, declared when new.
  virtual int Generate_String_Directive(const char* text, int length, ExpressionState state);
  // As above after checking that the text is an integer above 0.
  virtual int Generate_Integral_String_Directive(const char* text, int length, ExpressionState state);
  // Checks the syntax of a text the engine evaluates as an expression.
  virtual int Check_Dynamic_Expression_String(const char* text, int length, const char* description);
  // Takes the calls another generator compiled from a value of the current
  // tag as calls made at this tag, so that their argument counts are checked
  // at the end like any other call's.
  void Adopt_Calls(CompilerParser* other);
  // Closes a counted block: the loop instruction back to its start, its end label.
  virtual int Generate_End_Block_Code(const char* name, Stack<Block_Resolution_Info>* stack, int loop_instruction);
  // The .function directive; a file start follows unless the function is external.
  virtual int Generate_Function_Directive(const char* name, int length, int flags, int output_level, int error_level,
                                          int access);

  // Keyword-list attributes.
  int String_To_Bitmap(int* bits, const char* text, int length, _String_To_Bitmap_Entry* table, int count,
                       const char* attribute);
  int Parse_ErrorOutputLevel(int* bits, const char* text, int length);
  int Parse_StandardOutputLevel(int* bits, const char* text, int length);
  int Set_StandardOutputLevel(int* bits, const char* text, int length);
  int Oxel_Interpret(const char* text, int length);
  int Tag_Error_Value(int* bits, const char* text, int length);

  // Read by the tag generators.
  AttributeValueArray* Tag_Attributes() { return tag_attributes; }
  int Top_Level_Logical_Count() const { return top_level_logical_count; }
  int Attribute_Code() const { return attribute_code; }
  int Html_Expressions() const { return html_expressions; }
  int Include_Interpret() const { return include_interpret; }
  // Whether code generation is suspended (a false ZtIFDEF block).
  bool Suspended() const { return suspended_output != nullptr; }
  bool Code_Left_Out() override { return Suspended(); }
  // The target engine version; the highest when there is no application.
  double Target_Version();
  // The obfuscation size (0: none).
  int Obfuscation_Bytes();

 protected:
  // Reports a diagnostic of the catalogue; CompileError's result.
  int Report(Diagnostic id, std::initializer_list<DiagnosticArg> args = {}, int line = -1);
  // Pushes one part of a literal and counts nothing.
  int Push_String_Constant(const char* text, int length, ExpressionState state);
  int Check_Types(int type_class);
  // The expression's target: the value that receives its code.
  AttributeValue* Expression_Target(int* mode, int* result);
  // Gives a presence flag still waiting for its value the value it stands for.
  void Complete_Presence_Flag();

  // What a tag does to an open block: jumps out of it, ends one branch of it, or ends it.
  enum BlockTag { BLOCK_JUMP, BLOCK_BRANCH, BLOCK_END };
  // The reading of a file the parser is in: 0 for the inputs, a number of its own for each included file.
  int Current_Region() const { return file_regions.empty() ? 0 : file_regions.back(); }
  // The result of CE_242 for a block opened at line and file in another region; else 0.
  int Check_Same_File(int region, const char* name, int line, String const& file);
  // The same for the end of a block opened where the record says, unless
  // the end stands in code that is left out.
  int Check_End_File(Resolution_Info* record, const char* name);

  // Tag dispatch.
  int Tag_Open(int id);
  int Tag_End(int id);
  int Tag_Close(int id);
  // The application's settings, with the defaults of a generator without one.
  int Pedantic_Warn_Mask();
  int Pedantic_Error_Mask();
  bool Is_Defined(const char* name, int length);
  // "Engine version " and the target version as the messages print it.
  String Engine_Version_Text();
  // The current file's name, as the include stack holds it.
  String const& Current_File();
  // A new record for a block, at the current line and file.
  Block_Resolution_Info* New_Block(int number);
  // Marks a block record as opened in the current function and generation state.
  template <class T>
  T* Opened(T* record) {
    record->function = current_function;
    record->suspended = Suspended();
    record->order = ++blocks_opened;
    record->region = Current_Region();
    if constexpr (std::is_base_of_v<Block_Resolution_Info, T>) record->head_source = Current_Source();
    return record;
  }
  // Where a tag that continues, leaves or closes a block stands: 0 the tag
  // acts; -1 it stands in suspended code and the block does not, so it is
  // dropped with that code and does nothing; else the result of CE_235 (another
  // function: the labels would belong to two code segments) or CE_237 (a block
  // whose opening code was dropped). A tag that closes the block's code (its
  // end, a ZtELSE) also needs every block opened inside it closed first; an
  // end must stand in the file the block opened in (CE_242), as a reader of
  // one file without its includes sees the blocks.
  int Check_Block_Region(Resolution_Info* record, const char* name, BlockTag tag = BLOCK_JUMP);
  // The result of the crossing report when a block opened after record, in
  // the same function and compiled code, is still open; else 0.
  int Check_Crossing(Resolution_Info* record, const char* name);

  // The file in force. `sourcefile` names the file the code after it comes
  // from, until the next one. Control that arrives from code of another file
  // (a jump from a tag in an included file or in another input, the end of a
  // function that spans two inputs, a call) would run the code under that
  // file's name: there the current file is named again.
  // The string constant naming the current file; -1 while code is left out.
  int Current_Source();
  // Queues `sourcefile` naming the file of that string constant.
  void Queue_Source(int source);
  // Notes that control reaches the labels being defined from code under source.
  void Arrive(int source);
  // After labels or a loop's tail: names the current file again when control
  // may arrive there under another.
  void Settle();
  // A jump back to a loop's head, made under the file the head stands in.
  void Jump_Back(int opcode, ParserLabelType label, Block_Resolution_Info* record);
  // A jump to a block's end label; its file is noted for the label.
  void Jump_To_End(int opcode, Block_Resolution_Info* record);
  // The next block number.
  int Next_Label() { return label_counter++; }
  // Whether the output replaces the file an include names; result is then
  // the report of the refusal.
  bool Include_Refused(String const& name, int& result);
  // Reads an open included file next; the including one waits on the include
  // stack. The result of the new file's start.
  int Enter_Include(Tokenizer* included);
  // Whether element i of the tag's values holds anything.
  bool Given(int element);
  // The literal text of element i (null when none).
  String* Literal(int element);

  // Conditions and loops.
  int Generate_Condition();
  int Generate_If();
  int Generate_Else(int else_if);
  int Generate_End_If();
  int Generate_While();
  int Generate_While_Condition();
  int Generate_Loop_Jump(int id);
  int Generate_Loop_Header(int id);
  int Generate_End_Loop(int id);
  int Process_IFDEF(int negated);
  int Process_End_IFDEF(int negated);

  // Functions, includes and statements.
  // Empties the function's variable and scratch tables for the next function.
  void Empty_Function_Tables();
  int Generate_Function_Start();
  int Generate_Function();
  int Parameter_Directive(const char* text, int length);
  int Generate_End_Function();
  int FunctionReturn_Checks();
  int Generate_FunctionReturn();
  int Generate_Do();
  int Generate_Include();
  int Generate_Assign();
  int Generate_Eval();
  int Generate_Hide();
  int Generate_Reference();
  int Generate_Array_Start(int kind);
  // End of an opening array tag: its checks, then its values are set apart.
  int Generate_Array_Values(int kind);
  int Generate_End_Array(int kind);
  // The element of the open array block that a ZtDIMENSION or ZtMEMBER
  // value goes to; null with the report's result outside a block.
  AttributeValue* Array_Block_Element(int tag, int* result);
  int Generate_Lockfile();
  int Generate_End_Lockfile();
  int Generate_Capture();
  int Generate_End_Capture();
  int Generate_Asynchronous();
  int Generate_End_Asynchronous();
  int Generate_Oxel();

  // Mail, HTTP, commerce, import, localized and database tags.
  int Generate_Block_Start(int id);
  int Generate_Block_Continue(int id);
  int Generate_Block_Stop(int id);
  int Generate_SMTP();
  int Generate_End_SMTP();
  int Generate_Export();
  int Generate_Localized_Start();
  int Generate_Localized();
  int Generate_End_Localized();
  int Generate_Localized_Token();
  int Generate_Localized_Text();
  // End of an opening ZtLOCALIZED-TEXT: its LANGUAGE is set apart.
  int Take_Localized_Language();
  int Generate_End_Localized_Text();
  // Whether page text goes into the open ZtLOCALIZED-TEXT: not inside a
  // function defined within it, whose page text is the function's own.
  bool Collecting_Localized_Text() const {
    return localized_text && localized_text_start && localized_text_start->function == current_function;
  }
  int Check_Localized_Token();
  int Generate_Call(int number);
  Stack<Block_Resolution_Info>* Loop_Block_Stack(int open_tag);
  int Generate_Import();
  int Generate_Database(int id);
  // Readies a filter value for the instruction: unbraced, trimmed, made an
  // expression of its type. *empty when nothing is left of it.
  int Prepare_Filter(int element, AttrExpr_Filter_Type type, bool* empty);
  // The filter type of a type attribute; CE_134 for an unknown one.
  int Filter_Type_Of(int element, AttrExpr_Filter_Type* type);
  // Warns about the names of a literal field list that are not scoped variables.
  int Validate_SQL_Fields(int element);
  int Validate_SQL_Field(const char* text, int length);

  // End of the last input.
  // The parameter count of a called name: defined, from a plug-in, or -1.
  int Known_Parameter_Count(Function_Resolution_Info* call);
  // Declares a name unresolved and reports it; the new status.
  int Declare_Unresolved(Function_Resolution_Info* call, ParserStatus status);
  // Resolves every call and compares argument counts; the new status.
  int Check_Calls(ParserStatus status);
  // Declares the plug-in functions the program calls.
  void Declare_External_Functions();
  // Reports a block left open at the end, at its own line and file, and
  // deletes its record; 1, the new status.
  int Report_Open_Block(Resolution_Info** record, const char* name);
  // Reports and deletes every record left on a stack.
  template <class T>
  int Report_Unclosed(Stack<T>* stack, const char* name, ParserStatus status);

  ExternalCallManager* external_calls;
  // Holds the records of both constant tables, which do not own them.
  StringConstantArena constant_records;
  HashTable<StringConstant>* string_constants;
  int default_output_level;
  int default_access;
  int current_output_flags;
  int captured_output_flags;
  int localized_output_flags;
  int tag_id;
  String tag_name;
  int attribute_code;
  HashTable<Variable>* local_table;
  HashTable<Variable>* global_table;
  HashTable<Variable>* system_table;
  HashTable<Variable>* function_table;
  HashTable<Variable>* scratch_table;
  HashTable<Variable>* top_scratch_table;
  HashTable<Variable>* function_scratch_table;
  char file_id[33];
  AttributeLookup attribute_lookup;
  int next_string_constant;
  CallRecords* call_records;
  HashTable<Function_Resolution_Info>* called_functions;
  Stack<Function_Resolution_Info> call_stack;
  List<Function_Resolution_Info> call_list;
  int label_counter;
  int last_line_number;
  bool line_forced;
  CompilerOutput* directive_output;
  CompilerOutput* suspended_output;
  AttributeValueArray* tag_attributes;
  int array_block_kind;
  int array_block_count;
  AttributeValueArray* array_block_attributes;
  // The open array block's own VALUE, NAME, VARIABLE and COPY, kept apart from
  // the tag attributes that the tags inside the block reset; where it opened.
  AttributeValueArray* array_block_values = nullptr;
  Resolution_Info* array_block_start = nullptr;
  bool array_block_starting = false;  // the opening tag being read opened the block
  bool array_block_complete = false;  // its opening tag passed its checks
  // The names of the files on the include stack, bottom first, and how often each is there: a
  // recursive include is found without walking the stack. The stack pops on its own, so the list
  // is cut to the stack's depth before each use.
  std::vector<std::string> include_names;
  std::unordered_map<std::string, int> include_name_counts;
  AttributeValue scratch_value;
  OpcodeQueue* opcode_queue;
  // An emptied queue of each type (indexed by type), kept for the next expression so that
  // switching queues allocates nothing.
  OpcodeQueue* spare_queues[2] = {nullptr, nullptr};
  int include_interpret;
  bool owns_global_table;
  bool owns_system_table;

  // Expression state.
  Stack<Operator> operator_stack;
  int precedence_bias;
  Stack<SubexpressionStatistic> statistics;
  int top_level_logical_count;
  AttrExprType expression_mode;
  int html_expressions;
  int operators_written;
  int expression_errors = 0;  // errors counted before the current expression

  // Attribute state.
  int tag_error_tag;
  // A checked dynamic expression of the current tag was refused (and reported) where it stood.
  bool dynamic_value_refused = false;

  // Blocks, functions and calls.
  HashTable<Function_Resolution_Info>* undefined_functions;
  HashTable<Function_Resolution_Info>* defined_functions;
  // Functions named in dynamic expressions; shared with the scanner.
  HashTable<Function_Resolution_Info>* named_functions;
  Stack<Block_Resolution_Info> while_stack;
  Stack<If_Resolution_Info> if_stack;
  Stack<Ifdef_Resolution_Info> ifdef_stack;
  Stack<Block_Resolution_Info> import_stack;
  Stack<Block_Resolution_Info> commerce_stack;
  Stack<Block_Resolution_Info> pop_stack;
  Stack<Resolution_Info> lockfile_stack;
  Stack<Block_Resolution_Info> call_block_stack;
  Stack<Block_Resolution_Info> foreach_stack;
  Stack<Block_Resolution_Info> for_stack;
  Stack<Capture_Resolution_Info> capture_stack;
  int async_depth;
  Block_Resolution_Info* open_async;
  Block_Resolution_Info* open_smtp;
  int saved_function_output_flags;
  bool function_suspended = false;  // the open function began in suspended code
  // The function being compiled, numbered from 1 per definition; 0 outside.
  int current_function = 0;
  int functions_opened = 0;
  int blocks_opened = 0;
  // The regions of the files on the include stack, the input's first.
  std::vector<int> file_regions;
  int regions_opened = 0;
  // The string constant of the current file's name (-1: not known yet), and
  // whether `sourcefile` must name it again before the next instruction.
  int current_source = -1;
  bool source_pending = false;
  // The file in force in the code outside functions when the open function began.
  int function_outer_source = -1;
  // Where the open function began.
  int function_region = 0;
  int function_line = 0;
  String function_file;
  int saved_localized_output_flags;
  // The output flags the open block's STANDARDOUTPUTLEVEL replaced; -1 none.
  int localized_restore = -1;
  int localized_text_count;
  HashTable<String>* localized_ids;
  int localized_id_counter;
  String* localized_text;
  // The open ZtLOCALIZED block (where it opened), its ID and NAME, kept apart
  // from the tag attributes: a tag inside the block resets those it uses.
  Resolution_Info* localized_block = nullptr;
  String localized_block_id;
  AttributeValue localized_block_name;
  // Where the open ZtLOCALIZED-TEXT began, and its LANGUAGE once its tag ended.
  Resolution_Info* localized_text_start = nullptr;
  AttributeValue localized_text_language;
  bool localized_language_taken = false;
  // Opening tags refused while a block was open (or, for texts, outside a
  // block): their closing tags say nothing more.
  int refused_localized_blocks = 0;
  int refused_localized_texts = 0;
  // The line last written to the real output when generation was suspended.
  int suspended_line_number = 0;
  // ZtIFDEF and ZtIFNDEF blocks opened so far: each record's number. A block opened
  // inside one conditional block closes inside the same one (0: none).
  int conditional_blocks_opened = 0;
  int Conditional_Position();
  int array_block_position = 0;
  int localized_block_position = 0;
  int localized_text_position = 0;
  FilterParser* filter_parser;
  // The sink that stands in for the writer's output while generation is suspended.
  CompilerOutput* null_output = nullptr;
  // The switches tags and directives set (output level, interpretation and
  // the like), as they stood when generation was suspended: code left out
  // leaves them as it found them.
  struct Switches {
    int output_flags;
    int html_expressions;
    int include_interpret;
    int captured_output_flags;
    int localized_output_flags;
    int tag_error_tag;
  };
  Switches suspended_switches{};
  // Makes the writer's real output current again.
  void Resume_Generation();
  // String constants whose escapes are processed and that hold a backslash.
  HashTable<StringConstant>* escaped_constants;

  friend class FilterParser;
  friend class AttributeValue;
};

#endif
