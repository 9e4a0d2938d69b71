#pragma once
// What a plug-in library exports: a table of function descriptors, each with
// its name, its parameters and its entry point. The records live in the
// plug-in's memory with the host's native layout, so a plug-in built by anyone
// loads; the asserts hold the layout fixed.
#include <stddef.h>

struct OxelVM;  // opaque handle of a running program
class Variable;
class VariableHash;

// entry(program, parameters, result, instance_data); the release call is
// entry(null, null, null, &slot), made once when the slot is not null.
typedef void (*_ZT_EL_Entry)(OxelVM* program, VariableHash* parameters, Variable* result,
                             void** instance_data);

struct _ZT_EL_Parameter {
  const char* name;  // not necessarily NUL-terminated
  int name_length;
  int by_reference;  // 1: the caller's variable itself, 0: a value
};

struct _ZT_EL_Function {
  const char* name;  // not necessarily NUL-terminated; null ends the array
  int name_length;
  int parameter_count;
  _ZT_EL_Parameter* parameters;  // null when there are none
  _ZT_EL_Entry entry;
};

struct _ZT_EL_FunctionTable {
  unsigned int version;  // 1; the host does not read it
  _ZT_EL_Function* functions;
};

static_assert(sizeof(void*) == 8 && sizeof(int) == 4, "descriptor layout assumes LP64");
static_assert(sizeof(_ZT_EL_Parameter) == 16, "_ZT_EL_Parameter size");
static_assert(offsetof(_ZT_EL_Parameter, name) == 0, "_ZT_EL_Parameter.name");
static_assert(offsetof(_ZT_EL_Parameter, name_length) == 8, "_ZT_EL_Parameter.name_length");
static_assert(offsetof(_ZT_EL_Parameter, by_reference) == 12, "_ZT_EL_Parameter.by_reference");
static_assert(sizeof(_ZT_EL_Function) == 32, "_ZT_EL_Function size");
static_assert(offsetof(_ZT_EL_Function, name) == 0, "_ZT_EL_Function.name");
static_assert(offsetof(_ZT_EL_Function, name_length) == 8, "_ZT_EL_Function.name_length");
static_assert(offsetof(_ZT_EL_Function, parameter_count) == 12,
              "_ZT_EL_Function.parameter_count");
static_assert(offsetof(_ZT_EL_Function, parameters) == 16, "_ZT_EL_Function.parameters");
static_assert(offsetof(_ZT_EL_Function, entry) == 24, "_ZT_EL_Function.entry");
static_assert(sizeof(_ZT_EL_FunctionTable) == 16, "_ZT_EL_FunctionTable size");
static_assert(offsetof(_ZT_EL_FunctionTable, version) == 0, "_ZT_EL_FunctionTable.version");
static_assert(offsetof(_ZT_EL_FunctionTable, functions) == 8, "_ZT_EL_FunctionTable.functions");

// The one symbol a plug-in exports; null means it offers no table.
extern "C" typedef _ZT_EL_FunctionTable* (*_ZT_EL_TableFunction)(void);
