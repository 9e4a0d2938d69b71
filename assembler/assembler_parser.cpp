#include "assembler/assembler_parser.h"

#include <malloc.h>

#include <string.h>

#include "assembler/assembler_application.h"
#include "core/files/mapping_guard.h"
#include "core/files/file_manager.h"
#include "core/files/output_placement.h"
#include "program/tagged_file.h"

namespace {

constexpr int kTableBits = 12;
constexpr int kTableCapacity = 512;
constexpr int kFunctionBits = 8;
constexpr int kLanguageBits = 12;
constexpr int kLanguageCapacity = 8;
// The newest format the readers of compiled files accept.
constexpr int kNewestVersion = 0x1000D;

int NumberOf(char const* text, int length) {
  return length > 0 ? OxelApplication::stoi(text, length, nullptr) : 0;
}

}  // namespace

AssemblerParser::AssemblerParser(AssemblerApplication* application, File* file, char const* name)
    : AssemblyTextParser(file),
      application_(application),
      name_(name, -1),
      globals_(&pool_, kTableBits, kTableCapacity, 0),
      systems_(&pool_, kTableBits, kTableCapacity, 0),
      functions_(&pool_, kFunctionBits),
      languages_(application, &pool_, nullptr, kLanguageBits, kLanguageCapacity) {
  Setup();
}

AssemblerParser::AssemblerParser(AssemblerApplication* application, char const* text, long length, char const* name)
    : AssemblyTextParser(text, length),
      application_(application),
      name_(name, -1),
      globals_(&pool_, kTableBits, kTableCapacity, 0),
      systems_(&pool_, kTableBits, kTableCapacity, 0),
      functions_(&pool_, kFunctionBits),
      languages_(application, &pool_, nullptr, kLanguageBits, kLanguageCapacity) {
  Setup();
}

void AssemblerParser::Setup() {
  // The pool is compressed before it is written, which shares every text:
  // sharing while it fills would be wasted.
  pool_.AppendUntilCompress();
  current_ = new FunctionContext(this, &pool_, nullptr, segments_.Start(), &global_symbols_, &globals_);
  contexts_.Insert(current_, LIST_LAST);
}

AssemblerParser::~AssemblerParser() {}

int AssemblerParser::AssembleError(AssemblerErrorCode code, String const& message) {
  // Past the end of an input that shrank the text is zeros, not the file's:
  // the shrink is reported instead.
  if (!MappingGuard::Shrunk()) application_->AssembleError(code, name_.buffer, line(), message);
  return 1;
}

int AssemblerParser::ArgumentError(String const& message) {
  application_->ArgumentError(message);
  return 1;
}

int AssemblerParser::ProcessGlobal(char const* identifier, int identifier_length, char const* name, int name_length) {
  return current_->ProcessVariable(&globals_, &global_symbols_, identifier, identifier_length, name, name_length);
}

int AssemblerParser::ProcessSystem(char const* identifier, int identifier_length, char const* name, int name_length) {
  return current_->ProcessVariable(&systems_, &system_symbols_, identifier, identifier_length, name, name_length);
}

int AssemblerParser::ProcessLocal(char const* identifier, int identifier_length, char const* name, int name_length) {
  return current_->InsertLocal(identifier, identifier_length, name, name_length);
}

int AssemblerParser::ProcessString(char const* identifier, int identifier_length, char const* text, int length) {
  // The pool index the text will take.
  if (!strings_.Insert(identifier, identifier_length, pool_.Entries()))
    return Report(MESSAGE_DUPLICATE_STRING, identifier, identifier_length);
  pool_.Entry_Add(text, length);
  return 0;
}

int AssemblerParser::ProcessFunction(char const* name, int length, int flags) {
  if (external_)
    return Report(MESSAGE_EXTERNAL_FUNCTION);
  bool external = (flags & FUNCTION_EXTERNAL) != 0;
  if (saved_ != nullptr && !external)
    return Report(MESSAGE_NESTED_FUNCTION);
  if (functions_.Function_Get(name, length) != nullptr) return Report(MESSAGE_DUPLICATE_FUNCTION, name, length);
  Function* function;
  if (external) {
    external_ = true;
    function = functions_.Function_Add(name, length, flags);
  } else {
    Segment* segment = segments_.Segment_Add();
    function = functions_.Function_Add(segment->number(), 0, name, length, nullptr, 0, flags);
    saved_ = current_;
    current_ = new FunctionContext(this, &pool_, function, segment, new NameTable, &function->locals());
    contexts_.Insert(current_, LIST_LAST);
  }
  stack_.Push(function);
  function_ = function;
  function_names_.Insert(name, length, function->index());
  return 0;
}

int AssemblerParser::ProcessParameter(char const* identifier, int identifier_length, char const* name,
                                      int name_length, int by_reference) {
  if (function_ == nullptr)
    return Report(MESSAGE_PARAMETER_OUTSIDE);
  int local = function_->AddParameter(by_reference, name, name_length);
  if (external_) return 0;
  return current_->InsertParameterPlaceHolder(identifier, identifier_length, local);
}

int AssemblerParser::ProcessEndFunction() {
  if (function_ == nullptr)
    return Report(MESSAGE_UNMATCHED_ENDFUNCTION);
  if (external_) {
    external_ = false;
  } else {
    current_->InsertOperator(OP_retn);
    int result = current_->Resolve();
    if (result != 0) return result;
    // Memory stays flat over many functions.
    current_->segment()->Trim();
    current_->Discard();
    current_ = saved_;
    saved_ = nullptr;
  }
  stack_.Pop();
  function_ = stack_.Top();
  return 0;
}

int AssemblerParser::ProcessLabel(char const* name, int length) { return current_->InsertLabel(name, length); }

int AssemblerParser::ProcessOpcode(int word, int operands) {
  (void)operands;
  word_ = word;
  operand_ = 0;
  if (external_)
    return Report(MESSAGE_EXTERNAL_INSTRUCTION);
  current_->InsertOperator(word);
  return 0;
}

int AssemblerParser::StoreSymbol(NameTable& table, AssemblerMessage missing, char const* text, int length) {
  int number;
  if (!table.Find(text, length, &number)) return Report(missing, text, length);
  current_->StoreImmediate(number);
  return 0;
}

int AssemblerParser::ProcessImmediate(char const* text, int length, int remaining, int kind) {
  (void)remaining;
  ++operand_;
  switch (kind) {
    case OPERAND_INTEGER:
      current_->StoreImmediate(NumberOf(text, length));
      return 0;
    case OPERAND_DOUBLE:
      current_->StoreImmediate(OxelApplication::stod(text, length, length, nullptr));
      return 0;
    case OPERAND_STRING:
      return StoreSymbol(strings_, MESSAGE_STRING_NOT_FOUND, text, length);
    case OPERAND_SYSTEM:
      return StoreSymbol(system_symbols_, MESSAGE_SYSTEM_NOT_FOUND, text, length);
    case OPERAND_GLOBAL:
      return StoreSymbol(global_symbols_, MESSAGE_GLOBAL_NOT_FOUND, text, length);
    case OPERAND_LOCAL:
      return current_->InsertLocalReference(text, length);
    case OPERAND_LABEL:
      current_->InsertLabelReference(text, length, word_, operand_);
      return 0;
    case OPERAND_FUNCTION: {
      // A function named before needs no record: only calls ahead wait for the end.
      int number;
      if (function_names_.Find(text, length, &number)) {
        current_->StoreImmediate(number);
        return 0;
      }
      calls_.Insert(new ResolvablePlaceHolder(text, length, current_->offset(), current_), LIST_LAST);
      current_->StoreImmediate(-1);
      return 0;
    }
    default: {
      String number(kind);
      return Report(MESSAGE_UNRECOGNIZED_RESOLUTION, number.buffer, number.length);
    }
  }
}

int AssemblerParser::ProcessIdent(char const* text, int length) {
  idents_.Entry_Add(text != nullptr ? text : "", length);
  return 0;
}

int AssemblerParser::ProcessDisableLogging() {
  pool_.SetFlags(pool_.flags() | DICTIONARY_FLAG_NO_LOGGING);
  return 0;
}

int AssemblerParser::ProcessVersion(char const* text, int length) {
  int major, minor;
  char const* dot = length > 0 ? static_cast<char const*>(memchr(text, '.', length)) : nullptr;
  if (dot != nullptr) {
    major = NumberOf(text, static_cast<int>(dot - text));
    minor = NumberOf(dot + 1, length - static_cast<int>(dot - text) - 1);
  } else {
    major = NumberOf(text, length);
    minor = 0;
  }
  int version = static_cast<int>((static_cast<unsigned int>(major) << 16) | static_cast<unsigned int>(minor));
  if (version <= version_) return 0;
  // A version no reader accepts would make a file nothing can load.
  if (version > kNewestVersion) return Report(MESSAGE_UNSUPPORTED_VERSION, text, length);
  version_ = version;
  return 0;
}

void AssemblerParser::AddPiece(int type, char const* text, int length, int* next) {
  int index = pool_.Entry_Add(text, length);
  *next = pieces_.Entry_Add(type, index, *next);
}

int AssemblerParser::ProcessLocalized(char const* text, int length, int* head) {
  // Pieces are found from the end of the text towards its start, so each new
  // piece goes in front of the chain built so far.
  int next = -1;
  int end = length;     // the literal bytes not yet taken end here
  int close = -1;       // inside a token: the position of its closing '%'
  int start = 0;
  for (int p = length - 1; p >= 0; --p) {
    if (text[p] == '\0') {
      start = p + 1;
      break;
    }
    if (text[p] != '%') continue;
    if (close == -1) {
      if (end > p + 1) AddPiece(LOCALIZED_LITERAL, text + p + 1, end - p - 1, &next);
      close = p;
    } else if (p == close - 1) {
      // "%%" is one literal '%', joined to the literal text before it.
      end = p + 1;
      close = -1;
    } else {
      AddPiece(LOCALIZED_TOKEN, text + p + 1, close - p - 1, &next);
      end = p;
      close = -1;
    }
  }
  // An unpaired '%' stays literal text together with the bytes before it.
  if (close != -1) end = close + 1;
  if (end > start) AddPiece(LOCALIZED_LITERAL, text + start, end - start, &next);
  *head = next;
  return 0;
}

int AssemblerParser::ProcessLocLangEntry(char const* language, int language_length, char const* key, int key_length,
                                         int head) {
  return languages_.Add_Entry(language != nullptr ? language : "", language_length, key != nullptr ? key : "",
                              key_length, head);
}

int AssemblerParser::Resolve() {
  if (saved_ != nullptr)
    return Report(MESSAGE_END_INSIDE_FUNCTION);
  int result = current_->Resolve();
  if (result != 0) return result;
  for (ResolvablePlaceHolder* call = calls_.First(); call != nullptr; call = calls_.Next()) {
    int number;
    if (!function_names_.Find(call->name(), call->length(), &number))
      return Report(MESSAGE_UNRESOLVED_FUNCTION, call->name(), call->length());
    call->SegmentAddress()->Write_Dword(call->value(), static_cast<unsigned int>(number));
  }
  return 0;
}

bool AssemblerParser::WriteSections(TaggedFile* file, String& error) {
  pool_.Compress();
  // The rebuild's search structures are gone: their pages go back before the
  // sections are written.
  malloc_trim(0);
  if (!pool_.Write(file)) {
    error = pool_.error();
    return false;
  }
  if (!globals_.Write(file, TaggedFile_Tag("glbl"))) {
    error = globals_.error();
    return false;
  }
  if (!systems_.Write(file, TaggedFile_Tag("syst"))) {
    error = systems_.error();
    return false;
  }
  if (!functions_.Write(file)) {  // left open: the next section closes it
    error = functions_.error();
    return false;
  }
  if (!segments_.Write(file)) {
    error = segments_.error();
    return false;
  }
  if (!idents_.Write(file)) {
    error = idents_.error();
    return false;
  }
  if (!languages_.Write(file)) {
    error = languages_.error();
    return false;
  }
  if (!pieces_.Write(file)) {
    error = pieces_.error();
    return false;
  }
  if (!file->Section_Flush()) {
    error = file->error();
    return false;
  }
  return true;
}

int AssemblerParser::Write(char const* output, char const* reserved) {
  // Only the program is written: the symbols and the input go before the
  // pool is compressed, the largest step.
  global_symbols_.Clear();
  system_symbols_.Clear();
  function_names_.Clear();
  strings_.Clear();
  calls_.Dump();
  for (FunctionContext* context = contexts_.First(); context != nullptr; context = contexts_.Next())
    context->Discard();
  ReleaseInput();
  // Text read past a shrunk input's end was zeros, not the file.
  if (MappingGuard::ReportShrunk(application_)) return 1;
  segments_.Trim();
  // What was just freed lies in pages scattered over the heap: hand them back
  // before the pool's rebuild takes its memory.
  malloc_trim(0);
  FileManager* files = application_->filemanager();
  // A failure never leaves a cut-off program in the output's place.
  OutputPlacement placement(files);
  placement.Prepare(output);
  File* out = placement.Open(FILE_MODE_READ | FILE_MODE_WRITE | FILE_MODE_CREATE | FILE_MODE_TRUNCATE);
  if (out == nullptr)
    return ArgumentError(String("Unable to create '", -1) + output + "': " + placement.error().buffer);
  String error("", 0);
  bool created = false, written = false;
  long length = 0;
  {
    TaggedFile file(files);
    // A pipe or a device gets the file whole at the end, as it cannot seek back.
    created = file.Create(placement.name(), out, reserved, version_, placement.seekable());
    if (!created)
      error = file.error();
    else
      written = WriteSections(&file, error);
    if (!written) error = placement.Failure(error);
    length = file.directory_offset() + static_cast<long>(file.directory_entries()) * TAGGED_FILE_DIRECTORY_RECORD_SIZE;
  }
  if (created && written && !placement.Commit(length)) {
    written = false;
    error = placement.error();
  }
  if (!written) placement.Abandon();
  if (!created) return ArgumentError(String("Unable to create '", -1) + output + "': " + error.buffer);
  if (!written) return ArgumentError(String("Unable to write '", -1) + output + "': " + error.buffer);
  return 0;
}
