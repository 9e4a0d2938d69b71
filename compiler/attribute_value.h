#ifndef OXEL_COMPILER_ATTRIBUTE_VALUE_H
#define OXEL_COMPILER_ATTRIBUTE_VALUE_H

#include "compiler/compiler_parser_types.h"
#include "core/strings/string.h"

class CompilerParser;
class StringOutput;

// What a FILTER_TYPE value asks for.
enum AttrExpr_Filter_Type { FILTER_VARIABLE = 0, FILTER_EXPRESSION = 1, FILTER_OTHER = 2 };

// The value of one attribute of a script tag until the tag's generator
// uses it: a literal text, a variable (resolved, with its qualifiers kept
// apart), a string constant, an integer, or the code of an expression. A
// fault found while the value is set is kept with it for the caller to report.
class AttributeValue {
 public:
  AttributeValue();
  virtual ~AttributeValue();
  AttributeValue(AttributeValue const&) = delete;
  AttributeValue& operator=(AttributeValue const&) = delete;

  // Stores a text; 1 (fault 171 kept) when the value already has one or code.
  int Set_Simple_Text(const char* text, int length, AttrExprType mode);
  // The text, created empty when there is none.
  String* Get_Simple_Text();
  // The text and its length, or null.
  const char* Get_Simple_Text(int* length);
  // Stores an ident (or constant number, or integer); 1 (fault 171 kept)
  // when the value already has an ident or code.
  int Set_Literal(int ident, AttrExprType mode);
  // Stores a variable name; 1 (fault 170 kept) when the value already has an
  // ident or code, else the result of Parse_Variable_Name.
  int Set_Literal(CompilerParser* parser, const char* text, int length, AttrExprType mode);
  // A new code buffer for an expression; 1 (fault 171 kept) when the value
  // already has a text, an ident or code.
  int Get_Expression(StringOutput** out, AttrExprType mode);
  // Resolves a variable name with its qualifiers; 1 when a fault was kept.
  int Parse_Variable_Name(CompilerParser* parser, const char* text, int length);
  // Emits a push of the variable the value names (writable qualifiers).
  int Parse_String_Variable(CompilerParser* parser);
  // Resolves the trimmed text as a variable that is read.
  int Make_Variable_Push(CompilerParser* parser);
  // The text without surrounding braces (braced = 1 when it had them) and
  // whitespace; null (fault 145 kept) without a text.
  const char* Chomped_Filter_String(int* length, int* braced);
  // The braced text as a constant the engine evaluates.
  int Make_Expression_Literal(CompilerParser* parser);
  // The kind a FILTER_TYPE value names.
  AttrExpr_Filter_Type Filter_Type();
  // Prepares a filter of the kind: a constant the engine evaluates, or the
  // code of the variable or expression the text names (braced: the text
  // carried its braces).
  int Make_Filter_Expression(CompilerParser* parser, AttrExpr_Filter_Type type, int braced);
  // The qualifier text after the variable name, or null.
  const char* Aggregate_Qualifiers(int* length);
  // Length of a name before its first "[" or ":".
  static int Length_Of_Unqualified_Variable_Name(const char* text, int length);
  // Emits the code of [index] and :member qualifiers; 1 (fault 118 kept) on
  // an index that is not a positive integer.
  int Parse_Aggregate_Qualifier_Code(CompilerParser* parser, const char* text, int length, int* count, int read);
  // Emits the value (operation 0 push, 1 pop) and flushes the queue; the
  // result of a fault reported on the way, else 0.
  int Output(CompilerParser* parser, int operation, int read, int reference);

  // Empties the value; the kept fault, scope and alias stay.
  void Reset();
  // Takes over other's contents, leaving other empty.
  void Replace(AttributeValue& other);
  // As Replace, and takes the scope, alias and kept fault along: the value
  // moves whole to another place.
  void Move_From(AttributeValue& other);
  // Whether the value has a text, an ident or code.
  bool Given() const { return text || ident != -1 || code; }
  // Keeps a fault for the caller to report.
  void Store_Fault(int fault_code, const char* fault_message);
  void Store_Fault(int fault_code, String const& fault_message);
  // Reports the kept fault through the parser.
  int Report_Fault(CompilerParser* parser);

  // A new code buffer: the one a Reset kept, else a fresh one.
  StringOutput* New_Code();

  int line;  // source line of a literal's code; 0 none
  int ident;
  StringOutput* code;
  // The emptied code buffer of the last Reset, kept for the next expression.
  StringOutput* spare_code = nullptr;
  String message;
  AttrExprType mode;
  int message_code;
  Variable_Scope scope;
  int alias;
  String* text;
  String* qualifiers;
};

// The values of one tag, by element number.
class AttributeValueArray {
 public:
  AttributeValueArray(CompilerParser* parser, int capacity, int growth);
  virtual ~AttributeValueArray();
  AttributeValueArray(AttributeValueArray const&) = delete;
  AttributeValueArray& operator=(AttributeValueArray const&) = delete;

  // Element i, growing the array when needed; raises highest to i.
  AttributeValue* Element(int i);
  // Empties elements 0 to n - 1; highest becomes -1.
  void Reset(int n);
  // 1 when one of elements 0 to n - 1 is not given.
  int Check_Complete(int n);
  // Pushes elements first to n - 1 (n -1: up to highest).
  void Output(int n, int first);
  // Assignment of ZtASSIGN and ZtASSIGNARRAY (-1: element missing).
  int Output_Assignment(int value, int name, int index, int member, AttributeValueArray* dimensions, int count);
  // Reference or copy of ZtREFERENCE and ZtREFERENCEARRAY.
  int Output_Reference(int variable, int name, int index, int member, AttributeValueArray* dimensions, int count);
  // Loop head of ZtFOREACH.
  int Output_Foreach(int depth, int label);
  // Loop head of ZtFOR.
  int Output_For(int depth, int label);
  // The mail instruction of ZtSMTP.
  int Output_SMTP(int label);

  int Capacity() const { return capacity; }
  int highest;

 private:
  bool Present(int i) { return i >= 0 && i < capacity && elements[i].Given(); }
  int Push_Value(int i);

  CompilerParser* parser;
  int capacity;
  AttributeValue* elements;
  int growth;
};

#endif
