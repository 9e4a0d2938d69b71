#pragma once
// The assembler proper: the assembly text reader made concrete. While the
// text is read it builds the compiled program in memory (string pool,
// variable and function tables, code segments, idents, localized texts),
// resolving identifiers through its symbol tables. A label or function named
// before its use is filled in at once; one named later is patched when its
// function ends (labels) or once the whole input has been read (calls).

#include "assembler/assembly_text_parser.h"
#include "assembler/function_context.h"
#include "assembler/ident_list.h"
#include "assembler/localized_dictionary.h"
#include "assembler/localized_languages.h"
#include "assembler/name_table.h"
#include "assembler/resolvable_place_holder.h"
#include "core/containers/list.h"
#include "core/containers/stack.h"
#include "program/dictionary.h"
#include "program/function_manager.h"
#include "program/segment.h"
#include "program/variable_hash.h"

class AssemblerApplication;

class AssemblerParser : public AssemblyTextParser {
 public:
  // Reads the input file; name is the input's name as given, for diagnostics.
  AssemblerParser(AssemblerApplication* application, File* file, char const* name);
  // Reads assembly text held by the caller.
  AssemblerParser(AssemblerApplication* application, char const* text, long length, char const* name);
  ~AssemblerParser() override;

  // Reports through the application at the current line; returns 1.
  int AssembleError(AssemblerErrorCode code, String const& message) override;
  // Reports a command-line style error through the application; returns 1.
  int ArgumentError(String const& message);

  int ProcessGlobal(char const* identifier, int identifier_length, char const* name, int name_length) override;
  int ProcessSystem(char const* identifier, int identifier_length, char const* name, int name_length) override;
  int ProcessLocal(char const* identifier, int identifier_length, char const* name, int name_length) override;
  int ProcessOpcode(int word, int operands) override;
  int ProcessImmediate(char const* text, int length, int remaining, int kind) override;
  int ProcessFunction(char const* name, int length, int flags) override;
  int ProcessEndFunction() override;
  int ProcessParameter(char const* identifier, int identifier_length, char const* name, int name_length,
                       int by_reference) override;
  int ProcessString(char const* identifier, int identifier_length, char const* text, int length) override;
  int ProcessLabel(char const* name, int length) override;
  int ProcessLocalized(char const* text, int length, int* head) override;
  int ProcessVersion(char const* text, int length) override;
  int ProcessIdent(char const* text, int length) override;
  int ProcessDisableLogging() override;
  int ProcessLocLangEntry(char const* language, int language_length, char const* key, int key_length,
                          int head) override;

  // The end-of-input checks: unclosed function, top-level labels, calls.
  int Resolve();
  // Writes the compiled file; 0, or 1 after reporting the failure.
  int Write(char const* output, char const* reserved);

  // The compiled-file version, major << 16 | minor.
  int version() const { return version_; }
  Dictionary& pool() { return pool_; }
  VariableHash& globals() { return globals_; }
  VariableHash& systems() { return systems_; }
  FunctionManager& functions() { return functions_; }
  SegmentManager& segments() { return segments_; }
  IdentList& idents() { return idents_; }
  LocalizedDictionary& pieces() { return pieces_; }
  LocalizedLanguages& languages() { return languages_; }

 private:
  void Setup();
  // Writes every section into an open compiled file; false with error set.
  bool WriteSections(class TaggedFile* file, String& error);
  // Stores the number of the symbol named by an operand; the missing message
  // when the table lacks it.
  int StoreSymbol(NameTable& table, AssemblerMessage missing, char const* text, int length);
  // Adds a piece of a localized text and links it before the chain so far.
  void AddPiece(int type, char const* text, int length, int* next);

  AssemblerApplication* application_;
  String name_;
  Dictionary pool_;
  VariableHash globals_;
  VariableHash systems_;
  FunctionManager functions_;
  SegmentManager segments_;
  LocalizedDictionary pieces_;
  LocalizedLanguages languages_;
  IdentList idents_;
  NameTable global_symbols_;
  NameTable system_symbols_;
  NameTable function_names_;
  NameTable strings_;
  List<ResolvablePlaceHolder> calls_{1};
  List<FunctionContext> contexts_{1};
  FunctionContext* current_ = nullptr;
  FunctionContext* saved_ = nullptr;  // the global context while a function is open
  Stack<Function> stack_{0};
  Function* function_ = nullptr;
  bool external_ = false;  // inside an external declaration
  int word_ = 0;
  int operand_ = 0;
  int version_ = 0x10001;
};
