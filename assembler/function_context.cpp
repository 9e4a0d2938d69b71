/*
 * Writes the code of one function into a segment at a running offset and keeps the names it refers
 * to. Locals get their numbers as they are declared and must be known when used. Labels may come
 * later: a forward jump is written as zero and recorded, and Resolve fills in the distances once
 * all labels are entered.
 */
#include "assembler/function_context.h"

#include <string.h>

#include "assembler/assembler_parser.h"
#include "program/dictionary.h"
#include "program/segment.h"
#include "program/variable_hash.h"

FunctionContext::FunctionContext(AssemblerParser* parser, Dictionary* pool, Function* function, Segment* segment,
                                 NameTable* symbols, VariableHash* variables)
    : parser_(parser), pool_(pool), function_(function), segment_(segment), symbols_(symbols), variables_(variables) {}

FunctionContext::~FunctionContext() {
  // With a function the symbol table belongs to this object; without one it stays the caller's.
  if (function_ != nullptr) delete symbols_;
}

void FunctionContext::Discard() {
  if (function_ != nullptr) {
    delete symbols_;
    symbols_ = nullptr;
  }
  labels_.Clear();
  // Swapping with an empty vector gives the memory back, which clear() would not. Unresolved jumps
  // are lost, so Resolve has to run first.
  std::vector<Fixup>().swap(fixups_);
  std::vector<char>().swap(fixup_names_);
}

// Both duplicate checks come before the variable is added, so a refused one does not use up a
// number. An empty name skips the first check.
int FunctionContext::ProcessVariable(VariableHash* variables, NameTable* symbols, char const* identifier,
                                     int identifier_length, char const* name, int name_length) {
  if (name_length > 0 && variables->Seek(-1, name, name_length, nullptr) >= 0)
    return parser_->Report(MESSAGE_DUPLICATE_VARIABLE, name, name_length);
  // The variable's number: the table's count before it joins.
  if (!symbols->Insert(identifier, identifier_length, variables->Entries()))
    return parser_->Report(MESSAGE_DUPLICATE_IDENTIFIER, identifier, identifier_length);
  variables->Insert(pool_->Entry_Add(name, name_length));
  return 0;
}

int FunctionContext::InsertLocal(char const* identifier, int identifier_length, char const* name, int name_length) {
  return ProcessVariable(variables_, symbols_, identifier, identifier_length, name, name_length);
}

int FunctionContext::InsertParameterPlaceHolder(char const* identifier, int length, int local) {
  if (!symbols_->Insert(identifier, length, local)) return parser_->Report(MESSAGE_DUPLICATE_PARAMETER, identifier, length);
  return 0;
}

void FunctionContext::InsertOperator(int word) {
  offset_ = segment_->Write_Word(offset_, static_cast<unsigned short>(word));
}

void FunctionContext::StoreImmediate(int value) {
  offset_ = segment_->Write_Dword(offset_, static_cast<unsigned int>(value));
}

void FunctionContext::StoreImmediate(double value) { offset_ = segment_->Write_Double(offset_, value); }

int FunctionContext::InsertLocalReference(char const* identifier, int length) {
  int number;
  if (!symbols_->Find(identifier, length, &number)) return parser_->Report(MESSAGE_LOCAL_NOT_RESOLVABLE, identifier, length);
  StoreImmediate(number);
  return 0;
}

int FunctionContext::InsertLabel(char const* name, int length) {
  if (!labels_.Insert(name, length, offset_)) return parser_->Report(MESSAGE_DUPLICATE_LABEL, name, length);
  return 0;
}

void FunctionContext::InsertLabelReference(char const* name, int length, int word, int operand) {
  // The distance counts from the end of the whole instruction.
  int end = offset_ + ((operand == 1 && (word & 0x1000)) ? 8 : 4);
  int label;
  if (labels_.Find(name, length, &label)) {
    // A label behind needs no record: long code keeps only its forward jumps.
    StoreImmediate(label - end);
    return;
  }
  // The name is kept as an index, since a pointer into fixup_names_ would dangle when the vector
  // grows. It is recorded before the append, while the size is still the name's start.
  fixups_.push_back({static_cast<int64_t>(fixup_names_.size()), length > 0 ? length : 0, offset_, end});
  if (length > 0) fixup_names_.insert(fixup_names_.end(), name, name + length);
  // Holds the four bytes so that later offsets are already final.
  StoreImmediate(0);
}

int FunctionContext::Resolve() {
  for (Fixup const& fixup : fixups_) {
    char const* name = fixup.length > 0 ? fixup_names_.data() + fixup.name_at : "";
    int label;
    if (!labels_.Find(name, fixup.length, &label)) return parser_->Report(MESSAGE_LABEL_NOT_DEFINED, name, fixup.length);
    // An operand at 10 with its end at 14 and a label at 30 gets 16.
    segment_->Write_Dword(fixup.at, static_cast<unsigned int>(label - fixup.end));
  }
  return 0;
}
