// Functions, includes and the statement tags.

#include <ctype.h>
#include <limits.h>
#include <string.h>

#include "assembler/opcode_lookup.h"
#include "compiler/attribute_value.h"
#include "compiler/compiler_application.h"
#include "compiler/compiler_parser.h"
#include "compiler/opcode_queue.h"
#include "core/files/file.h"
#include "core/files/file_manager.h"
#include "core/files/input_limit.h"
#include "core/strings/hashing.h"
#include "program/variable.h"

namespace {

// Generate_Function looks this symbol up to decide whether a definition dropped in suspended code
// is worth a warning. Its length is passed as sizeof minus 1, which leaves out the terminating
// zero.
const char kDebugSymbol[] = "DEBUG_OXEL_COMPILER";

// The cast matters: isspace and isalnum are undefined for negative values, which a plain char can
// hold for bytes above 127.
bool Is_Space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

bool Is_Name_Byte(char c) { return c == '_' || isalnum(static_cast<unsigned char>(c)); }

// Trims white space at both ends of text[0, length).
void Trim(const char** text, int* length) {
  while (*length > 0 && Is_Space(**text)) ++*text, --*length;
  while (*length > 0 && Is_Space((*text)[*length - 1])) --*length;
}

}  // namespace

// Tells whether the current tag carries the attribute at this position. An element beyond the
// capacity counts as not given, so callers may ask without checking the range. The highest mark is
// put back because reaching an element through Element can raise it.
bool CompilerParser::Given(int element) {
  if (element < 0 || element >= tag_attributes->Capacity()) return false;
  // Looking must not count as asking for the element.
  int highest = tag_attributes->highest;
  bool given = tag_attributes->Element(element)->Given();
  tag_attributes->highest = highest;
  return given;
}

// Gives the element's own text, not a copy, so the caller must not delete it. The result is null
// both for an element out of range and for one without text, and callers read null as "no such
// literal". As in Given, the highest mark is saved and restored around the look.
String* CompilerParser::Literal(int element) {
  if (element < 0 || element >= tag_attributes->Capacity()) return nullptr;
  int highest = tag_attributes->highest;
  String* text = tag_attributes->Element(element)->text;
  tag_attributes->highest = highest;
  return text;
}

// ---------------------------------------------------------------------------
// ZtFUNCTION

// Takes out the entries one by one: a function has few, and emptying the
// whole table would clear every bucket at every function.
void CompilerParser::Empty_Function_Tables() {
  // Walks from the last slot down, so that taking an entry out cannot disturb the slots still to
  // be visited. A slot may be empty, hence the null test. Variables taken from this table are not
  // deleted, unlike those of function_table below.
  for (int slot = function_scratch_table->Entries() - 1; slot >= 0; slot--) {
    Variable* variable = function_scratch_table->Index(slot);
    if (variable) function_scratch_table->Remove(variable->name().buffer, variable->name().length);
  }
  for (int slot = function_table->Entries() - 1; slot >= 0; slot--) {
    Variable* variable = function_table->Index(slot);
    if (variable) delete function_table->Remove(variable->name().buffer, variable->name().length);
  }
  // Names equal but for case would leave holes; the numbering starts again at 0.
  if (function_table->Entries() || function_scratch_table->Entries()) {
    function_scratch_table->Dump();
    function_table->Dump();
  }
}

// Opens the function's scope before Generate_Function looks at the attributes. It must run first:
// Parameter_Directive numbers parameters by the entries in function_table, which is emptied here.
// The region, line, file and suspended state are kept for Generate_End_Function to compare with
// the closing tag. A nested opening tag is reported before anything changes, so the outer function
// stays intact.
int CompilerParser::Generate_Function_Start() {
  if (local_table == function_table) return Report(Diagnostic::E125_NestedZtfunctionDeclarationsSupported);
  local_table = function_table;
  scratch_table = function_scratch_table;
  // Counting up gives each function its own number above 0, while 0 stands for code outside a
  // function. Generate_End_Array relies on this to notice an array block that began in another
  // function.
  current_function = ++functions_opened;
  function_suspended = Suspended();
  function_region = Current_Region();
  function_line = Linenumber();
  function_file = Current_File();
  Empty_Function_Tables();
  // The flags must be saved before they are set for the function, since Generate_End_Function puts
  // this saved value back.
  saved_function_output_flags = current_output_flags;
  Set_Output_Flags(3);
  return 0;
}

// Checks the name first, then registers the definition, then works out the output level, error
// level and access, and only then writes the function directive, followed by its parameters. A
// failure in any of the attributes before the directive returns early, without a directive; the
// scope opened by Generate_Function_Start stays open until the closing tag.
int CompilerParser::Generate_Function() {
  String* text = Literal(0);
  if (!text) return Report(Diagnostic::E135_ZtfunctionRequiresNameAttribute);
  String name(*text);
  if (name.length == 0) return Report(Diagnostic::E181_FunctionNameMustContainOnly, {name});
  if (name.buffer[0] != '_' && !isalpha(static_cast<unsigned char>(name.buffer[0])))
    return Report(Diagnostic::E181_FunctionNameMustStartUnderscore, {name});
  for (int i = 1; i < name.length; i++)
    if (!Is_Name_Byte(name.buffer[i])) return Report(Diagnostic::E181_FunctionNameMustContainOnly, {name});
  // The name is checked even in suspended code, but nothing is registered there. The same function
  // name can therefore stand in both branches of a conditional without being reported as a
  // duplicate.
  if (Suspended()) {
    if (Is_Defined(kDebugSymbol, sizeof kDebugSymbol - 1)) Report(Diagnostic::W14_DiscardingFunctionDefinition, {name});
    return 0;
  }
  if (defined_functions->Find(name.buffer, name.length))
    return Report(Diagnostic::E136_FunctionNameAlreadyDefined, {name});
  // Registered before the level and access attributes are read, so a name stays taken even if one
  // of those is refused, and a second definition of it reports E136.
  Function_Resolution_Info* definition = new Function_Resolution_Info(Linenumber(), name, Current_File());
  defined_functions->Insert(definition);

  int level = default_output_level;
  // The given levels are parsed on top of the flags in force, so bits starts from
  // current_output_flags rather than 0. Without the attribute the default applies; a default of -1
  // means none was set, in which case the flags stay as they are and -1 goes into the directive.
  if (String* levels = Literal(2)) {
    int bits = current_output_flags;
    int result = Parse_StandardOutputLevel(&bits, levels->buffer ? levels->buffer : "", levels->length);
    if (result) return result;
    Set_Output_Flags(bits);
    level = bits;
  } else if (default_output_level != -1) {
    Set_Output_Flags(default_output_level);
  }

  // -1 tells the directive that no error level was given, which differs from an attribute that
  // parses to 0.
  int error_level = -1;
  if (String* levels = Literal(3)) {
    int bits = 0;
    int result = Parse_ErrorOutputLevel(&bits, levels->buffer ? levels->buffer : "", levels->length);
    if (result) return result;
    error_level = bits;
  }

  // The word is compared without regard to case and after trimming: " Public " has length 6 once
  // trimmed and gives 1, "private" gives 2. A blank value keeps default_access, yet it still needs
  // an engine version that knows the attribute, because that test comes first.
  int access = default_access;
  if (String* given = Literal(4)) {
    if (Target_Version() < 5.35) return Report(Diagnostic::E229_EngineVersionDoesSupportAccess, {Engine_Version_Text()});
    const char* word = given->buffer ? given->buffer : "";
    int length = given->length;
    Trim(&word, &length);
    if (length == 6 && memcmpi(word, "public", 6) == 0) {
      access = 1;
    } else if (length == 7 && memcmpi(word, "private", 7) == 0) {
      access = 2;
    } else if (length != 0) {
      return Report(Diagnostic::E228_ZtfunctionAccessMustPublicPrivate, {DiagnosticArg(word, length)});
    }
  }

  // Remembers the input the function begins in. Generate_End_Function compares it with the input
  // the function ends in; it stays -1 if the definition never got this far.
  function_outer_source = Current_Source();
  int result = Generate_Function_Directive(name.buffer, name.length, 0, level, error_level, access);

  if (String* parameters = Literal(1)) {
    const char* list = parameters->buffer ? parameters->buffer : "";
    int length = parameters->length;
    if (length > 0) {
      int count = 0;
      int start = 0;
      // The loop runs one step past the last byte, so the end of the list closes a parameter just
      // as a comma does. "a,b var" gives the pieces "a" and "b var" and a count of 2. "a," also
      // gives two pieces, the second of them blank, which Parameter_Directive reports.
      for (int i = 0; i <= length; i++) {
        if (i < length && list[i] != ',') continue;
        // A refused parameter does not stop the loop, so every faulty one is reported in one pass.
        // The last failure becomes the result, and refused parameters are counted too.
        int failed = Parameter_Directive(list + start, i - start);
        if (failed) result = failed;
        count++;
        start = i + 1;
      }
      definition->count = count;
    }
  }
  return result;
}

// Splits one list entry into its first word, the name, and whatever follows the white space after
// it. Only "var", in any case, may follow. For "b var" the name has length 1, the rest starts at
// 2, and 5 - 2 = 3 bytes match "var". For "a b c" three bytes are left as well, but they differ,
// so the whole entry is reported with E213.
int CompilerParser::Parameter_Directive(const char* text, int length) {
  Trim(&text, &length);
  if (length == 0) return Report(Diagnostic::E215_ParameterCannotBlank);
  int name_length = 0;
  while (name_length < length && !Is_Space(text[name_length])) name_length++;
  for (int i = 0; i < name_length; i++)
    if (!Is_Name_Byte(text[i]))
      return Report(Diagnostic::E216_ParameterNameMustContainOnly, {DiagnosticArg(text, name_length)});
  int rest = name_length;
  while (rest < length && Is_Space(text[rest])) rest++;
  bool by_reference = false;
  if (rest < length) {
    if (length - rest == 3 && memcmpi(text + rest, "var", 3) == 0)
      by_reference = true;
    else
      return Report(Diagnostic::E213_ParameterNameCannotContainSpaces, {DiagnosticArg(text, length)});
  }
  if (function_table->Find(text, name_length))
    return Report(Diagnostic::E144_AlreadyUsedParameterName, {DiagnosticArg(text, name_length)});
  // The number is taken before the insertion, so parameters are numbered 0, 1, 2 in the order of
  // the list. A refused parameter returns earlier and uses up no number.
  int number = function_table->Entries();
  function_table->Insert(new Variable(text, name_length, number));
  Output_Parameter_Directive(text, name_length, number, by_reference ? 0 : 1);
  return 0;
}

// Closes what Generate_Function_Start opened: it writes the end directive, goes back to the global
// tables and restores the saved output flags. Except where the closing tag stands in suspended
// code and the opening one did not, this clean-up also runs after a reported error, so that later
// code is not compiled as part of the function.
int CompilerParser::Generate_End_Function() {
  if (local_table != function_table) return Report(Diagnostic::E124_ZtfunctionWithoutMatchingZtfunction);
  // A closing tag left out with suspended code leaves the compiled function open;
  // one in compiled code would end a function that was never begun.
  int result = 0;
  if (function_suspended != Suspended()) {
    if (Suspended()) return 0;
    result = Report(Diagnostic::E237_BlocksCannotLeaveFalseZtifdef, {"ZtFUNCTION"});
  } else if (!Suspended()) {
    result = Check_Same_File(function_region, "ZtFUNCTION", function_line, function_file);
  }
  Output_End_Function_Directive();
  // The code after the function goes on where the function ends, maybe in
  // another input than the one it began in.
  if (function_outer_source >= 0 && function_outer_source != Current_Source()) Queue_Source(Current_Source());
  function_outer_source = -1;
  current_function = 0;
  local_table = global_table;
  scratch_table = top_scratch_table;
  Set_Output_Flags(saved_function_output_flags);
  return result;
}

// Queues no code; it only reports a return placed inside a block that is still open. The result is
// the highest value of the reports made, so a later, lower one cannot hide an earlier one.
int CompilerParser::FunctionReturn_Checks() {
  int warn = Pedantic_Warn_Mask();
  int error = Pedantic_Error_Mask();
  int result = 0;
  auto note = [&result](int r) {
    if (r > result) result = r;
  };
  // Inside a lock or a capture both switches report; inside an
  // asynchronous block the warning wins.
  if (lockfile_stack.Entries()) {
    if (warn & PEDANTIC_LOCK) note(Report(Diagnostic::W7_ZtfunctionreturnWithinZtlockfileBlock));
    if (error & PEDANTIC_LOCK) note(Report(Diagnostic::E190_ZtfunctionreturnWithinZtlockfileBlock));
  }
  if (capture_stack.Entries()) {
    if (warn & PEDANTIC_CAPTURE) note(Report(Diagnostic::W12_ZtfunctionreturnWithinZtcaptureBlock));
    if (error & PEDANTIC_CAPTURE) note(Report(Diagnostic::E194_ZtfunctionreturnWithinZtcaptureBlock));
  }
  if (open_async) {
    if (warn & PEDANTIC_ASYNC)
      note(Report(Diagnostic::W19_ZtfunctionreturnWithinZtasyncBlock));
    else if (error & PEDANTIC_ASYNC)
      note(Report(Diagnostic::E227_ZtfunctionreturnWithinZtasyncBlock));
  }
  return result;
}

// With a value, the expression is put out first so that OP_ret finds it; without one, OP_retn is
// used. Outside a function the tag is refused, judged by local_table, which
// Generate_Function_Start and Generate_End_Function switch.
int CompilerParser::Generate_FunctionReturn() {
  if (local_table != function_table) return Report(Diagnostic::E153_ZtfunctionreturnOutsideZtfunctionBlock);
  if (Given(0)) {
    tag_attributes->Output(1, 0);
    Opcode_Queue()->Queue_Opcode(OP_ret, 0, 0);
  } else {
    Opcode_Queue()->Queue_Opcode(OP_retn, 0, 0);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// ZtDO and ZtINCLUDE

int CompilerParser::Generate_Do() {
  // FILE 0, NAME 1, VALUE 2.
  if (!Given(0)) return Report(Diagnostic::E133_ZtdoRequiresFileAttribute);
  // VALUE without NAME leaves the result with nowhere to go. If the report returns 0, compiling
  // goes on and the OP_pop at the end discards that result.
  if (Given(2) && !Given(1)) {
    int result = Report(Diagnostic::W2_ZtdoValueAttributeNoName);
    if (result) return result;
  }
  // The file goes out before the value, so OP_do_function finds the value on top of it. OP_do_file
  // needs the file alone.
  tag_attributes->Element(0)->Output(this, 0, 0, 0);
  if (!Given(2)) {
    Opcode_Queue()->Queue_Opcode(OP_do_file, 0, 0);
    return 0;
  }
  AttributeValue* value = tag_attributes->Element(2);
  if (value->text) {
    int result = Check_Dynamic_Expression_String(value->text->buffer, value->text->length, "ZtDO value");
    if (result) return result;
  }
  int result = value->Make_Expression_Literal(this);
  if (result) return result;
  value->Output(this, 0, 0, 0);
  Opcode_Queue()->Queue_Opcode(OP_do_function, 0, 0);
  // The first argument is -1 where Generate_Assign passes the position of its VALUE attribute:
  // what is stored here is the result the call has left behind, not an attribute.
  if (Given(1)) return tag_attributes->Output_Assignment(-1, 1, -1, -1, nullptr, 0);
  Opcode_Queue()->Queue_Opcode(OP_pop, 0, 0);
  return 0;
}

// Includes a file in one of two ways. With include_interpret it is opened as a new tokenizer and
// compiled in place; otherwise its bytes become a string constant that is written out unchanged.
// The checks for recursion and for refused input come before the choice and so hold for both.
int CompilerParser::Generate_Include() {
  // A file included only in another configuration need not exist in this one.
  if (Suspended()) return 0;
  String* given = Literal(0);
  String name = given ? *given : String("");
  const char* path = name.buffer ? name.buffer : "";
  Stack<Tokenizer>& including = include_stack();
  // include_names follows include_stack but is not shortened when a file ends, so it is brought
  // into step here. With 1 entry on the stack and 3 names, the last two names are dropped and
  // their counts lowered. A count reaching 0 must be erased, because the recursion test below asks
  // only whether the name is present.
  while (include_names.size() > static_cast<size_t>(including.Entries())) {
    auto counted = include_name_counts.find(include_names.back());
    if (counted != include_name_counts.end() && --counted->second == 0) include_name_counts.erase(counted);
    include_names.pop_back();
  }
  bool recursive = include_name_counts.count(std::string(path, name.length)) > 0;
  if (recursive) {
    Report(Diagnostic::E185_RecursiveZtincludeDetected);
    // Returns 2 whatever Report gives back, so a recursive include fails in any case and cannot go
    // on to open the file.
    return 2;
  }
  FileManager* files = app() ? app()->filemanager() : nullptr;
  int refused;
  if (Include_Refused(name, refused)) return refused;
  if (include_interpret) {
    Tokenizer* included = new Tokenizer(files);
    if (!files || !included->Open(name)) {
      // The report has to come before the delete, since it uses the error text held by the
      // tokenizer.
      int result = Report(Diagnostic::E186_ZtincludeCannotOpenFile, {name, included->error});
      delete included;
      return result;
    }
    return Enter_Include(included);
  }
  if (!files) return Report(Diagnostic::E186_ZtincludeCannotOpenFile, {name, ""});
  File* file = files->Open(path, FILE_MODE_READ);
  if (!file) return Report(Diagnostic::E186_ZtincludeCannotOpenFile, {name, files->error()});
  long size = file->Length();
  // A string constant holds at most INT_MAX bytes.
  const char* bytes = size > INT_MAX ? nullptr : size > 0 ? static_cast<const char*>(file->Map(0, -1)) : "";
  bool mapped = size > 0;
  // Without a length (a pipe, a device) the bytes are known by reading them.
  StreamInput streamed;
  String stream_error;
  // The streamed object owns these bytes, so it is declared outside this branch to outlive the
  // string directive. A file that is truly empty and reads without error ends up as an empty
  // constant rather than as an error.
  if (size == 0 && streamed.Read(file, stream_error)) {
    bytes = streamed.data();
    size = streamed.size();
  } else if (size == 0) {
    bytes = nullptr;
  }
  int result = 0;
  if (size > INT_MAX) {
    result = Report(Diagnostic::E218_FailedMapBufferZtincludeFile, {name, "File too large"});
    size = 0;
  } else if (!bytes) {
    // The reason is taken from the step that failed: the file's own error if mapping was tried,
    // the reader's message if the bytes were to be read as a stream.
    result = Report(Diagnostic::E218_FailedMapBufferZtincludeFile, {name, mapped ? file->error() : stream_error});
  } else {
    int number = Generate_String_Directive(bytes, static_cast<int>(size > 0 ? size : 0), EXPRESSIONSTATE_RAW);
    Opcode_Queue()->Queue_Opcode(OP_pushc, number, 0);
    Opcode_Queue()->Queue_Opcode(OP_out, 0, 0);
  }
  // The mapping may be released only after the string directive has used the bytes.
  if (mapped) file->Release();
  delete file;
  return result;
}

// Returns whether the include is refused, and hands over the report's result separately, because
// that result alone could not tell a refusal from a pass. The result is set only when true is
// returned, and without an application nothing is refused.
bool CompilerParser::Include_Refused(String const& name, int& result) {
  String refusal;
  if (!app() || !app()->Output_Refuses_Input(name.buffer ? name.buffer : "", refusal)) return false;
  result = Report(Diagnostic::E186_ZtincludeCannotOpenFile, {name, refusal});
  return true;
}

// Makes the included file the current input and puts the interrupted one on the stack. Stack, name
// list and count must grow together here, since Generate_Include trims the names by comparing
// their number with the stack's entries. With no current input there is nothing to come back to,
// so nothing is pushed.
int CompilerParser::Enter_Include(Tokenizer* included) {
  Tokenizer* current = Set_Tokenizer(included);
  if (current) {
    current->File_Deactivate();
    include_stack().Push(current);
    include_names.emplace_back(current->name.buffer ? current->name.buffer : "", current->name.length);
    include_name_counts[include_names.back()]++;
  }
  return Start_Of_File();
}

// ---------------------------------------------------------------------------
// Statements

int CompilerParser::Generate_Assign() {
  // Both attributes are checked before returning, so a tag lacking both gets two reports. The
  // second result replaces the first only if it is not 0, which keeps an earlier failure from
  // being lost.
  int result = 0;
  if (!Given(0)) result = Report(Diagnostic::E187_ZtassignRequiresValueAttribute);
  if (!Given(1)) {
    int r = Report(Diagnostic::E187_ZtassignRequiresNameAttribute);
    if (r) result = r;
  }
  if (result) return result;
  return tag_attributes->Output_Assignment(0, 1, 2, 3, nullptr, 0);
}

int CompilerParser::Generate_Eval() {
  // The expression is put out before the opcode that consumes it; Generate_Hide and
  // Generate_Lockfile keep the same order.
  if (!Given(0)) return Report(Diagnostic::E151_ZtevaluateRequiresExpressionAttribute);
  tag_attributes->Output(1, 0);
  Opcode_Queue()->Queue_Opcode(OP_out, 0, 0);
  return 0;
}

int CompilerParser::Generate_Hide() {
  if (!Given(0)) return Report(Diagnostic::E154_ZthideRequiresFieldsAttribute);
  tag_attributes->Output(1, 0);
  Opcode_Queue()->Queue_Opcode(OP_hide, 0, 0);
  return 0;
}

int CompilerParser::Generate_Reference() {
  int result = 0;
  if (!Given(0)) result = Report(Diagnostic::E187_ZtreferenceRequiresVariableAttribute);
  if (!Given(1)) {
    int r = Report(Diagnostic::E187_ZtreferenceRequiresNameAttribute);
    if (r) result = r;
  }
  if (result) return result;
  return tag_attributes->Output_Reference(0, 1, 2, 3, nullptr, 0);
}

// First of three steps: this opens the block, Generate_Array_Values stores the opening tag's
// attributes, and Generate_End_Array writes the assignment. Only one array block can be open, of
// either kind. The record and the conditional position are taken now so that the closing tag can
// be checked against the place where the block began.
int CompilerParser::Generate_Array_Start(int kind) {
  if (array_block_kind)
    return Report(kind == 1 ? Diagnostic::E120_NestedZtassignarrayBlocksAllowed
                            : Diagnostic::E120_NestedZtreferencearrayBlocksAllowed);
  array_block_kind = kind;
  array_block_count = 0;
  delete array_block_attributes;
  array_block_attributes = new AttributeValueArray(this, 10, 10);
  delete array_block_start;
  array_block_start = New_Block(0);
  array_block_position = Conditional_Position();
  // Tells Generate_Array_Values that this opening tag was accepted. A refused nested tag returns
  // above and leaves the flag false, so its attributes do not overwrite those of the open block.
  array_block_starting = true;
  array_block_complete = false;
  return 0;
}

int CompilerParser::Generate_Array_Values(int kind) {
  // A nested opening tag was refused: the open block keeps its values.
  if (!array_block_starting) return 0;
  array_block_starting = false;
  int result = 0;
  if (kind == 1) {
    if (!Given(1)) result = Report(Diagnostic::E230_ZtassignarrayRequiresNameAttribute);
  } else {
    if (!Given(0)) result = Report(Diagnostic::E209_ZtreferencearrayRequiresVariableAttribute);
    if (!Given(1)) {
      int r = Report(Diagnostic::E210_ZtreferencearrayRequiresNameAttribute);
      if (r) result = r;
    }
  }
  // When a required attribute is missing the block stays open but is marked incomplete. Its
  // closing tag then ends it quietly instead of reporting a missing opening tag.
  array_block_complete = result == 0;
  // VALUE 0, NAME 1 (VARIABLE 0, NAME 1, COPY 4): ZtIFDEF and the other tags inside the block reset the tag's
  // values for their own attributes.
  const int kValues = 5;
  if (!array_block_values) array_block_values = new AttributeValueArray(this, kValues, kValues);
  // The mark is read before the loop because Element can raise it while the values are moved. Both
  // arrays get the original value, so the moved values look just as the tag gave them.
  // array_block_values is created once and reused by later blocks.
  int highest = tag_attributes->highest;
  for (int i = 0; i < kValues; i++) array_block_values->Element(i)->Move_From(*tag_attributes->Element(i));
  array_block_values->highest = highest;
  tag_attributes->highest = highest;
  return result;
}

int CompilerParser::Generate_End_Array(int kind) {
  // A closing tag in another conditional block than its opening one has no opening tag in some configuration.
  if (!array_block_kind || array_block_position != Conditional_Position())
    return Report(kind == 1 ? Diagnostic::E119_ZtassignarrayWithoutMatchingZtassignarray
                            : Diagnostic::E119_ZtreferencearrayWithoutMatchingZtreferencearray);
  // This return leaves the block open, so the closing tag of the right kind can still end it.
  if (array_block_kind != kind)
    return Report(kind == 1 ? Diagnostic::E220_ZtassignarrayWhileExpectingZtreferencearray
                            : Diagnostic::E220_ZtreferencearrayWhileExpectingZtassignarray);
  // An opening tag that failed its checks was reported: there is nothing to assign.
  // The values were compiled against the variables of the function they stand in.
  int result = 0;
  const char* name = kind == 1 ? "ZtASSIGNARRAY" : "ZtREFERENCEARRAY";
  // The checks run in order and the first that fails decides: another function, then another file.
  // Code is written only if both pass and the block is complete. The clean-up below runs in every
  // one of these cases, so one bad block does not make the next opening tag look nested.
  if (array_block_start->function != current_function)
    result = Report(Diagnostic::E235_BlocksCannotCrossZtfunction, {name});
  else if (int elsewhere = Check_End_File(array_block_start, name))
    result = elsewhere;
  else if (array_block_complete)
    result = kind == 1
                 ? array_block_values->Output_Assignment(0, 1, 2, 3, array_block_attributes, array_block_count)
                 : array_block_values->Output_Reference(0, 1, 2, 3, array_block_attributes, array_block_count);
  delete array_block_attributes;
  array_block_attributes = nullptr;
  delete array_block_start;
  array_block_start = nullptr;
  array_block_kind = 0;
  array_block_count = 0;
  return result;
}

// ---------------------------------------------------------------------------
// Small blocks

int CompilerParser::Generate_Lockfile() {
  if (!Given(0)) return Report(Diagnostic::E156_ZtlockfileRequiresFileAttribute);
  tag_attributes->Output(1, 0);
  lockfile_stack.Push(New_Block(label_counter));
  Opcode_Queue()->Queue_Opcode(OP_lockfile, 0, 0);
  return 0;
}

int CompilerParser::Generate_End_Lockfile() {
  Resolution_Info* record = lockfile_stack.Top();
  if (!record) return Report(Diagnostic::E128_EndZtlockfileWithoutMatchingStart);
  // A negative result means this closing tag is to be passed over and the block stays open. A
  // positive one is an error: the record is dropped without an end opcode. Only 0 closes the lock
  // in the compiled code. Generate_End_Capture and Generate_End_Asynchronous read the result the
  // same way.
  int result = Check_Block_Region(record, "ZtLOCKFILE", BLOCK_END);
  if (result < 0) return 0;
  delete lockfile_stack.Pop();
  if (!result) Opcode_Queue()->Queue_Opcode(OP_lockfile_end, 0, 0);
  return result;
}

int CompilerParser::Generate_Capture() {
  if (!Given(0)) return Report(Diagnostic::E193_ZtcaptureRequiresVariableAttribute);
  AttributeValue* variable = tag_attributes->Element(0);
  // A nonzero return means the text is not a usable variable. Report_Fault then decides: if it
  // returns 0, compiling goes on.
  if (variable->Parse_String_Variable(this)) {
    int result = variable->Report_Fault(this);
    if (result) return result;
  }
  Opcode_Queue()->Queue_Opcode(OP_capture, 0, 0);
  Output_Version(1, 6);
  capture_stack.Push(
      Opened(new Capture_Resolution_Info(label_counter, Linenumber(), Current_File(), captured_output_flags)));
  return 0;
}

int CompilerParser::Generate_End_Capture() {
  Capture_Resolution_Info* record = capture_stack.Top();
  if (!record) return Report(Diagnostic::E195_ZtcaptureWithoutMatchingZtcapture);
  int result = Check_Block_Region(record, "ZtCAPTURE", BLOCK_END);
  if (result < 0) return 0;
  capture_stack.Pop();
  if (result) {
    delete record;
    return result;
  }
  Opcode_Queue()->Queue_Opcode(OP_capture_end, 0, 0);
  // -1 means there are no output flags to restore. Otherwise bit 2 becomes the operand: 4 gives 1
  // and 3 gives 0. The record is deleted only after this, because its flags are still read here.
  if (record->restore != -1) {
    Opcode_Queue()->Queue_Opcode(OP_stdoutput, (record->restore >> 2) & 1, 0);
    Set_Output_Flags(record->restore);
  }
  delete record;
  return 0;
}

// Unlike locks and captures, which are kept on stacks, only one asynchronous block can be open, so
// a single pointer holds it. Its label number is used by the opening opcode as the target at the
// block's end and is kept in the record for the closing tag. The form with an attribute puts out
// its value first and asks for version 1.13 instead of 1.11.
int CompilerParser::Generate_Asynchronous() {
  if (open_async) return Report(Diagnostic::E162_ZtasynchronousBlocksCannotNested);
  int number = Next_Label();
  if (Given(0)) {
    Output_Version(1, 13);
    tag_attributes->Output(1, 0);
    Opcode_Queue()->Queue_Opcode_With_Label_and_Immediate(OP_asyncn, LABEL_END, number, 1);
  } else {
    Output_Version(1, 11);
    Opcode_Queue()->Queue_Opcode_With_Label(OP_async, LABEL_END, number);
  }
  open_async = New_Block(number);
  return 0;
}

int CompilerParser::Generate_End_Asynchronous() {
  int result = Check_Block_Region(open_async, "ZtASYNCHRONOUS", BLOCK_END);
  if (result < 0) return 0;
  if (!open_async) {
    // A nested opening tag was refused already: its closing tag says nothing.
    result = async_depth == 0 ? Report(Diagnostic::E219_ZtasynchronousWithoutZtasynchronousTag) : 1;
  } else if (result) {
    delete open_async;
    open_async = nullptr;
  } else {
    // The label is queued after OP_async_end, so the jump of the opening opcode lands behind the
    // whole block. The record supplies both the label number and the end sources, so it is deleted
    // last.
    Opcode_Queue()->Queue_Opcode(OP_async_end, 0, 0);
    Opcode_Queue()->Queue_Generated_Label(LABEL_END, open_async->number);
    Arrive(open_async->end_sources);
    Settle();
    delete open_async;
    open_async = nullptr;
  }
  if (async_depth > 0) async_depth--;
  return result;
}

int CompilerParser::Generate_Oxel() {
  // ERRORMESSAGE 3, DISABLE-LOGGING 5.
  if (Given(3)) {
    tag_attributes->Element(3)->Output(this, 0, 0, 0);
    Opcode_Queue()->Queue_Opcode(OP_errmsg, 0, 0);
  }
  // Only the presence of the attribute counts here; its value is not looked at.
  if (Given(5)) Output_DisableLogging_Directive();
  return 0;
}
