/*
 * Writes the compiler's instructions, labels and declarations as the text of an assembly file.
 * Items generally begin with their own line break, so they can follow one another without a
 * separator. Text goes to output_, which Set_Output exchanges and which some directives replace
 * for the length of one call. Instructions and numbers are first gathered in an ItemText, which
 * must be emptied before anything else is written to the same output. Names that are written
 * unescaped pass Name_Fits first, while string contents are escaped by Write_Quoted.
 */
#include "compiler/file_compiler_parser.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "assembler/opcode_lookup.h"
#include "compiler/compiler_application.h"
#include "compiler/compiler_output.h"
#include "core/app/oxel_application.h"

// Indexed by minor file version: the lowest target version that Output_Version accepts for it
// without a warning. File version 1.3, for instance, expects at least 4.07. The 14 entries match
// the range 0 to 13 checked there.
double const FileCompilerParser::TaggedFileVersions[14] = {0.0,    4.0,    4.03, 4.07, 4.11, 4.15, 4.1506,
                                                           4.1509, 5.07, 5.17, 5.18, 5.24, 5.35, 5.51};

namespace {

// Indexed by the numeric value of the label type, so the order must follow ParserLabelType. Type 2
// with number 5 becomes L_loop_5.
char const* const kLabelPrefixes[] = {
    "L_end_", "L_start_", "L_loop_", "L_versiontest_a_new_", "L_versiontest_a_loop_", "L_versiontest_b_new_",
    "L_versiontest_b_loop_",
};

// The element instructions that only engines above this version read.
const double kReadOnlyElementVersion = 4.06;

// Every item carries numbers and several fields: they are put together here,
// numbers formatted by hand, and go out in one write.
class ItemText {
 public:
  explicit ItemText(CompilerOutput* out) : out_(out) {}
  // What is still gathered goes out when the object leaves its scope. Code that writes to the same
  // output earlier than that must call Flush first, or the texts change places.
  ~ItemText() { Flush(); }
  // A copy would write the gathered text a second time from its own destructor.
  ItemText(ItemText const&) = delete;
  ItemText& operator=(ItemText const&) = delete;

  void Add(char const* text) { Add(text, static_cast<int>(strlen(text))); }
  void Add(char const* text, int length) {
    // With 120 bytes gathered, a text of 20 would pass the 128 available, so the 120 go out first.
    // A text longer than the whole buffer is then passed straight on, still in the right order.
    if (length_ + length > static_cast<int>(sizeof text_)) Flush();
    if (length > static_cast<int>(sizeof text_)) {
      out_->Put(text, length);
      return;
    }
    memcpy(text_ + length_, text, static_cast<size_t>(length));
    length_ += length;
  }
  // The first `length` bytes of a text padded to N bytes: copied as N, a
  // fixed size the compiler copies in a few moves.
  template <size_t N>
  void Add_Padded(char const (&text)[N], int length) {
    // Room is checked for N and not for `length`, because all N bytes are copied. Only `length` of
    // them count, and the next text overwrites the padding.
    if (length_ + static_cast<int>(N) > static_cast<int>(sizeof text_)) Flush();
    memcpy(text_ + length_, text, N);
    length_ += length;
  }
  // The decimal digits, written in place.
  void Number(int number) {
    // Eleven bytes hold the longest 32-bit number, -2147483648 with its sign.
    if (length_ + 11 > static_cast<int>(sizeof text_)) Flush();
    length_ += decimal_text(text_ + length_, number);
  }
  void Flush() {
    if (length_) out_->Put(text_, length_);
    length_ = 0;
  }

 private:
  CompilerOutput* out_;
  char text_[128];
  int length_ = 0;
};

// The fixed text of an instruction around its numbers: line break, tab,
// mnemonic and the first operand's prefix, then the second operand's.
struct InstructionText {
  // Must hold line break, tab, mnemonic, tab and prefix, and the copy in Instruction_Texts does
  // not check the size. With the longest prefix, sys_, that leaves 25 bytes for the mnemonic: 2 +
  // 25 + 1 + 4 = 32.
  char head[32];
  int head_length;
  char second[8];
  int second_length;
};

// Global and local operands share l_ because Output_Variable_Directive declares both under that
// prefix. Kinds not listed are written as a bare number.
char const* Operand_Prefix(int kind) {
  switch (kind) {
    case OPERAND_STRING: return "s_";
    case OPERAND_SYSTEM: return "sys_";
    case OPERAND_GLOBAL:
    case OPERAND_LOCAL: return "l_";
    default: return "";
  }
}

// Every row's text, made once from the instruction list.
std::array<InstructionText, OpcodeLookup::kInstructions + 1> const& Instruction_Texts() {
  // Built on the first call and kept from then on. Row for row it parallels OpcodeLookup::opcodes,
  // so an entry's position there is also its index here.
  static auto const texts = [] {
    std::array<InstructionText, OpcodeLookup::kInstructions + 1> made{};
    for (size_t row = 0; row < made.size(); row++) {
      OpcodeEntry const& entry = OpcodeLookup::opcodes[row];
      InstructionText& text = made[row];
      std::string head = "\n\t";
      if (entry.name) head += entry.name;
      if (entry.operands >= 1) head = head + "\t" + Operand_Prefix(entry.kind1);
      // Filled in for every row, even one with fewer operands; Output_Opcode uses it only when the
      // entry has two.
      std::string second = std::string(", ") + Operand_Prefix(entry.kind2);
      text.head_length = static_cast<int>(head.size());
      memcpy(text.head, head.data(), head.size());
      text.second_length = static_cast<int>(second.size());
      memcpy(text.second, second.data(), second.size());
    }
    return made;
  }();
  return texts;
}

}  // namespace

FileCompilerParser::FileCompilerParser(Tokenizer* tokenizer, CompilerOutput* output,
                                       ExternalCallManager* external_calls, CompilerApplication* application,
                                       int output_flags, int access, ParserStartState start_state,
                                       HashTable<Variable>* local_table, HashTable<Variable>* global_table,
                                       HashTable<Variable>* system_table)
    : CompilerParser(tokenizer, external_calls, application, output_flags, access, start_state, local_table,
                     global_table, system_table),
      output_(output) {}

// Flushes the output but does not delete it, so the output must outlive the parser. It may be null
// here.
FileCompilerParser::~FileCompilerParser() {
  if (output_) output_->Flush();
}

// A negative length means that the text ends with a zero byte and is measured here.
void FileCompilerParser::Write(char const* text, int length) {
  if (length < 0) length = static_cast<int>(strlen(text));
  if (length > 0) output_->Put(text, length);
}

void FileCompilerParser::Write_Number(char const* prefix, int number) {
  ItemText item(output_);
  item.Add(prefix);
  item.Number(number);
}

// A label type outside 0 to 6 gets no prefix, only its number.
void FileCompilerParser::Write_Label(ParserLabelType label, int number) {
  int type = static_cast<int>(label);
  Write_Number(type >= 0 && type <= 6 ? kLabelPrefixes[type] : "", number);
}

// A double quote would end the quoted name and a line break would end the directive or
// instruction. On false the caller writes nothing and returns 1.
bool FileCompilerParser::Name_Fits(const char* name, int length) {
  for (int i = 0; i < length; i++) {
    if (name[i] == '"' || name[i] == '\n' || name[i] == '\r') {
      // Each unfit name is reported once, however often it is used; later uses are still refused,
      // but silently.
      if (unfit_names_.insert(std::string(name, length)).second)
        Report(Diagnostic::E188_NameBreaksAssemblyLine, {DiagnosticArg(name, length)});
      return false;
    }
  }
  return true;
}

// Writes a tab and the quoted text. A double quote becomes \22 in every mode. Modes 0 and 2 turn
// each backslash into \5c. Mode 1 turns only a pair of backslashes into one \5c and leaves a
// single one as it stands, so an escape already in the text survives.
void FileCompilerParser::Write_Quoted(CompilerOutput* out, const char* text, int length, ExpressionState mode) {
  out->Put("\t\"", 2);
  // Runs of ordinary bytes are written in one piece; the next quote and the
  // next backslash are each looked for once, from where the last one ended.
  auto next = [&](char c, int from) {
    // `length` serves as "not found": once both searches return it, the loop ends and the
    // remaining text is written in one piece.
    void const* found = from < length ? memchr(text + from, c, static_cast<size_t>(length - from)) : nullptr;
    return found ? static_cast<int>(static_cast<char const*>(found) - text) : length;
  };
  int start = 0;
  int quote = next('"', 0);
  int backslash = next('\\', 0);
  for (;;) {
    int i = quote < backslash ? quote : backslash;
    if (i >= length) break;
    if (i > start) out->Put(text + start, i - start);
    if (i == quote) {
      out->Put("\\22", 3);
      quote = next('"', i + 1);
    } else {
      if (mode == 0 || mode == 2) {
        out->Put("\\5c", 3);
      } else if (mode == 1 && i + 1 < length && text[i + 1] == '\\') {
        out->Put("\\5c", 3);
        // Steps over the second backslash of the pair, so that it is neither written nor found
        // again.
        i++;
      }
      backslash = next('\\', i + 1);
    }
    start = i + 1;
  }
  if (length > start) out->Put(text + start, length - start);
  out->Put("\"", 1);
}

int FileCompilerParser::Output_Directive_Quoted_String(const char* text, int length, ExpressionState mode) {
  Write_Quoted(output_, text, length, mode);
  return 0;
}

// Null for an opcode missing from the list, which Output_Opcode_With_Label reports as an internal
// error.
char const* FileCompilerParser::Mnemonic(int opcode) {
  OpcodeEntry const* entry = OpcodeLookup::Find(static_cast<unsigned int>(opcode));
  return entry ? entry->name : nullptr;
}

// Writes a reference to the label, with neither line break nor colon; Output_Generated_Label
// writes the line that defines it.
int FileCompilerParser::Generate_Label(ParserLabelType label, int number) {
  Write_Label(label, number);
  return 0;
}

int FileCompilerParser::Output_Generated_Label(ParserLabelType label, int number) {
  Write("\n", 1);
  Write_Label(label, number);
  Write(":", 1);
  return 0;
}

int FileCompilerParser::Output_String_Directive(CompilerOutput* output, const char* text, int length, int number,
                                                ExpressionState mode) {
  // Write_Number writes to output_, so the requested output is put in its place and the old one
  // restored before returning. A null `output` keeps the current one. Number 3 with the text a"b
  // gives .string, s_3 and "a\22b", separated by tabs.
  CompilerOutput* saved = output_;
  if (output) output_ = output;
  Write_Number("\n.string\ts_", number);
  Write_Quoted(output_, text, length, mode);
  output_ = saved;
  return 0;
}

int FileCompilerParser::Output_Variable_Directive(CompilerOutput* output, const char* name, int length, int number,
                                                  Variable_Scope scope) {
  // Database variables get no directive, which counts as success.
  if (scope == SCOPE_DATABASE) return 0;
  // Checked before output_ is exchanged, so this early return has nothing to restore.
  if (!Name_Fits(name, length)) return 1;
  CompilerOutput* saved = output_;
  if (output) output_ = output;
  switch (static_cast<int>(scope)) {
    case SCOPE_LOCAL: Write_Number("\n.local\tl_", number); Write("\t\"", 2); break;
    case SCOPE_GLOBAL: Write_Number("\n.global\tl_", number); Write("\t\"", 2); break;
    case SCOPE_SYSTEM: Write_Number("\n.system\tsys_", number); Write("\t\"", 2); break;
    default: Write_Number("\n; variable directive not done yet", number); Write("\t\"", 2); break;
  }
  // A backslash in a name only protects the byte after it.
  int start = 0;
  for (int i = 0; i < length; i++) {
    if (name[i] == '\\') {
      Write(name + start, i - start);
      // The next run starts at the protected byte, and the loop then steps past it without testing
      // it as a backslash. The name my\-var is written as my-var, and a backslash at the very end
      // is dropped.
      start = ++i;
      // A protected backslash written as it is would start an escape in the assembler.
      if (i < length && name[i] == '\\') {
        Write("\\5c", 3);
        start = i + 1;
      }
    }
  }
  if (start < length) Write(name + start, length - start);
  Write("\"", 1);
  output_ = saved;
  return 0;
}

// A parameter that is not passed by value gets the extra word "reference" at the end of its line.
int FileCompilerParser::Output_Parameter_Directive(const char* name, int length, int number, int by_value) {
  if (!Name_Fits(name, length)) return 1;
  Write_Number("\n.parameter\tl_", number);
  Write("\t\"", 2);
  Write(name, length);
  Write("\"", 1);
  if (!by_value) Write("\treference", 10);
  return 0;
}

int FileCompilerParser::Output_Function_Directive(const char* name, int length, int flags, int output_flags,
                                                  int error_level, int access) {
  if (!Name_Fits(name, length)) return 1;
  Write("\n\n.function ", 12);
  output_->Write_Lower(name, length);
  if (flags & 2) Write("\texternal");
  if (flags & 1) Write("\tunresolved");
  // -1 means that no level was given. It has to be tested before the bit, since -1 has all bits
  // set; the same goes for the -1 tests of output_flags and access below.
  if (error_level != -1) Write((error_level & 1) ? "\terroroutputlevelon" : "\terroroutputleveloff");
  if (output_flags == -1)
    Write("\tstdoutinherit");
  else if (output_flags & 4)
    Write("\tcompresswhitespace");
  if (access != -1 && (access & 2)) {
    Write("\tprivate");
    // Private functions need file version 1.12, so the .version line follows the directive and its
    // result becomes the result of this call.
    return Output_Version(1, 12);
  }
  return 0;
}

int FileCompilerParser::Output_End_Function_Directive() {
  Write("\n.endfunction");
  return 0;
}

int FileCompilerParser::Output_Localized_Directive(const char* language, int language_length, const char* id,
                                                   int id_length, const char* text, int text_length) {
  Write("\n.localized");
  Write_Quoted(output_, language, language_length, EXPRESSIONSTATE_ESCAPED);
  Write_Quoted(output_, id, id_length, EXPRESSIONSTATE_ESCAPED);
  Write_Quoted(output_, text, text_length, EXPRESSIONSTATE_RAW);
  return 0;
}

int FileCompilerParser::Output_Ident_Directive(CompilerOutput* output, const char* text, int length) {
  CompilerOutput* out = output ? output : output_;
  // Everything here takes the output as an argument, so output_ can stay as it is.
  out->Put("\n.ident", 7);
  Write_Quoted(out, text, length, EXPRESSIONSTATE_RAW);
  return 0;
}

int FileCompilerParser::Output_DisableLogging_Directive() {
  Write("\n.disable_logging");
  return 0;
}

int FileCompilerParser::Output_Version(int major, int minor) {
  // `minor` is used as an index into TaggedFileVersions below, so values outside 0 to 13 are
  // turned away first.
  if (minor < 0 || minor > 13)
    return Report(Diagnostic::E113_InternalErrorMinorFileVersion, {minor});
  int result = 0;
  double target = Target_Version();
  // An older target gets a warning, but the directive is written all the same. With target 5.24
  // and minor version 12, which expects 5.35, W13 is reported and 1.12 still goes out.
  if (target < TaggedFileVersions[minor]) {
    int length = 0, size = 0;
    char* text = OxelApplication::dtos(target, &length, &size);
    result = Report(Diagnostic::W13_TagImplementsFeaturesSupportedOxel, {DiagnosticArg(text, length)});
    // The text from dtos belongs to the caller and may be freed only after Report has used it.
    delete[] text;
  }
  Write_Number("\n.version\t", major);
  Write_Number(".", minor);
  return result;
}

int FileCompilerParser::Output_Opcode(int opcode, int operand1, int operand2) {
  OpcodeEntry const* entry = OpcodeLookup::Find(static_cast<unsigned int>(opcode));
  if (!entry) return Report(Diagnostic::E113_InternalErrorOpcodeImplemented, {});
  // Called before the item is begun, so that whatever it writes stands in front of the
  // instruction. The two opcodes that set the source position are left out.
  if (opcode != OP_lineno && opcode != OP_sourcefile) Output_LineNo();
  int version = 0;
  char const* name = entry->name;
  // Targets above 4.06 keep the read-only instruction and also get a .version 1.3 line. At 4.06 or
  // below the plain elem or memb is written instead, with no version line.
  if (opcode == OP_elem_ro || opcode == OP_memb_ro) {
    if (Target_Version() > kReadOnlyElementVersion)
      version = 1;
    else
      name = opcode == OP_elem_ro ? "elem" : "memb";
  }
  ItemText item(output_);
  // Compares pointers: they differ only if the name was replaced above, in which case the prepared
  // row text does not fit. The operands of pushdc go out in reverse, so operand1 5 and operand2 9
  // give "s_9, s_5".
  if (opcode == OP_pushdc || name != entry->name) {
    item.Add("\n\t", 2);
    item.Add(name);
    if (opcode == OP_pushdc) {
      item.Add("\ts_", 3);
      item.Number(operand2);
      item.Add(", s_", 4);
      item.Number(operand1);
    }
  } else {
    InstructionText const& text = Instruction_Texts()[static_cast<size_t>(entry - OpcodeLookup::opcodes.data())];
    item.Add_Padded(text.head, text.head_length);
    if (entry->operands >= 1) item.Number(operand1);
    if (entry->operands >= 2) {
      item.Add_Padded(text.second, text.second_length);
      item.Number(operand2);
    }
  }
  // Output_Version writes to output_ directly; without this flush its line would come before the
  // instruction it belongs to.
  item.Flush();
  return version ? Output_Version(1, 3) : 0;
}

int FileCompilerParser::Output_Opcode(int opcode, const char* text, int length, int lower_case) {
  // Refused before Output_LineNo runs, so a call with an unfit name leaves no trace in the output.
  if (opcode == OP_call && !Name_Fits(text, length)) return 1;
  Output_LineNo();
  Write("\n\t", 2);
  // These three opcodes get their mnemonic in front of the text. For others the text is written as
  // the whole instruction.
  if (opcode == OP_call || opcode == OP_pushf || opcode == OP_pushi) {
    Write(Mnemonic(opcode));
    Write("\t", 1);
  }
  if (lower_case)
    output_->Write_Lower(text, length);
  else
    Write(text, length);
  return 0;
}

int FileCompilerParser::Output_Opcode(int opcode, double value) {
  Output_LineNo();
  int result = 0;
  // Another opcode is reported, yet the value still goes out as pushf; the caller learns of it
  // from the result.
  if (opcode != OP_pushf) result = Report(Diagnostic::E113_InternalErrorOpcodeImplementedFile, {});
  int length = 0, size = 0;
  char* text = OxelApplication::dtos(value, &length, &size);
  Write("\n\tpushf\t", 8);
  Write(text, length);
  delete[] text;
  return result;
}

int FileCompilerParser::Output_Opcode_With_Label(int opcode, ParserLabelType label, int number) {
  Output_LineNo();
  char const* name = Mnemonic(opcode);
  if (!name) return Report(Diagnostic::E113_InternalErrorOpcodeImplemented, {});
  Write("\n\t", 2);
  Write(name);
  Write("\t", 1);
  Write_Label(label, number);
  return 0;
}

int FileCompilerParser::Output_Opcode_With_Label_and_Immediate(int opcode, ParserLabelType label, int number,
                                                               int immediate) {
  int result = Output_Opcode_With_Label(opcode, label, number);
  // When the instruction was not written, its immediate must not be either.
  if (result) return result;
  Write_Number(", ", immediate);
  return 0;
}

int FileCompilerParser::Output_Variable_Instruction(int pop, int number, Variable_Scope scope, int second,
                                                    int by_reference) {
  ItemText item(output_);
  item.Add("\n\t", 2);
  // The mnemonic is put together from this stem and a suffix for the scope. A pop of local 4
  // becomes popl with l_4, or poprl by reference; a push ignores by_reference.
  item.Add(pop ? (by_reference ? "popr" : "pop") : "push");
  switch (static_cast<int>(scope)) {
    case SCOPE_LOCAL: item.Add("l\tl_", 4); break;
    case SCOPE_GLOBAL: item.Add("g\tl_", 4); break;
    case SCOPE_SYSTEM: item.Add("s\tsys_", 6); break;
    case SCOPE_DATABASE:
      item.Add("dc\ts_", 5);
      // As with pushdc in Output_Opcode, `second` comes first and `number` last. The other scopes
      // do not use `second`.
      item.Number(second);
      item.Add(", s_", 4);
      break;
    case SCOPE_LOCAL_BY_NAME: item.Add("lvnc\ts_", 7); break;
    case SCOPE_NONE: item.Add("nc\ts_", 5); break;
    default: break;
  }
  item.Number(number);
  return 0;
}

int FileCompilerParser::Output_Assembly(char const* text, int length) {
  Output_LineNo();
  Write("\n", 1);
  Write(text, length);
  Write("\n", 1);
  // The inserted text is copied without being examined, so it may have set a line or file of its
  // own. The line state is reset and the source file named again for the code that follows.
  Reset_LineNo();
  Tokenizer* current = tokenizer();
  String name = current ? current->name : String("", 0);
  // The string directive has to come first, as the instruction refers to the file name by its
  // number. Without a tokenizer the name is empty.
  int number = Generate_String_Directive(name.buffer ? name.buffer : "", name.length, EXPRESSIONSTATE_RAW);
  return Output_Opcode(OP_sourcefile, number, 0);
}

int FileCompilerParser::Output_End_Of_File() {
  Output_LineNo();
  // The file is named only while there are entries on the include stack; otherwise the closing
  // comment is the general one.
  if (include_stack().Entries() > 0 && tokenizer()) {
    String const& name = tokenizer()->name;
    char const* text = name.buffer ? name.buffer : "";
    // The name ends a comment line: a line break in it would start an instruction.
    if (memchr(text, '\n', name.length) || memchr(text, '\r', name.length))
      return Report(Diagnostic::E188_NameBreaksAssemblyLine, {DiagnosticArg(text, name.length)});
    Write("\n; end of included file ");
    Write(text, name.length);
    Write("\n", 1);
  } else {
    Write("\n; end of compiled file\n");
  }
  return 0;
}

// Returns the previous output so that the caller can put it back later. Neither output is flushed
// or deleted here.
CompilerOutput* FileCompilerParser::Set_Output(CompilerOutput* output) {
  CompilerOutput* previous = output_;
  output_ = output;
  return previous;
}

int FileCompilerParser::Output_Fragment(StringOutput* fragment) {
  fragment->Move_Contents(output_);
  return 0;
}

void FileCompilerParser::Last_File() { last_file_ = 1; }

int FileCompilerParser::End_Of_File(ParserStatus status) {
  // Until Last_File has been called, the status passes through unchanged and the base class does
  // not run its own end-of-file handling. Last_File therefore has to be called before the end of
  // the final file is reached.
  if (last_file_) return CompilerParser::End_Of_File(status);
  return status;
}
