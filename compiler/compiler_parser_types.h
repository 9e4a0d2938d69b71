#ifndef OXEL_COMPILER_COMPILER_PARSER_TYPES_H
#define OXEL_COMPILER_COMPILER_PARSER_TYPES_H

#include "compiler/parser.h"

// Kinds of generated labels; each is written as its prefix and a number.
enum ParserLabelType {
  LABEL_END = 0,                 // L_end_
  LABEL_START = 1,               // L_start_
  LABEL_LOOP = 2,                // L_loop_
  LABEL_VERSIONTEST_A_NEW = 3,   // L_versiontest_a_new_
  LABEL_VERSIONTEST_A_LOOP = 4,  // L_versiontest_a_loop_
  LABEL_VERSIONTEST_B_NEW = 5,   // L_versiontest_b_new_
  LABEL_VERSIONTEST_B_LOOP = 6   // L_versiontest_b_loop_
};

// How the backslashes of a quoted text are written: 0 and 2 keep them, 1
// processes escapes (a doubled backslash stands for one), others drop them.
enum ExpressionState { EXPRESSIONSTATE_RAW = 0, EXPRESSIONSTATE_ESCAPED = 1, EXPRESSIONSTATE_DYNAMIC = 2 };

// How the value of an attribute (or of the expression being compiled) is used.
enum AttrExprType {
  ATTREXPR_MEMBER = 0,             // a structure member name
  ATTREXPR_INDEX = 1,              // an array index
  ATTREXPR_VARIABLE = 2,           // the variable assigned or referenced
  ATTREXPR_VARIABLE_OR_VALUE = 3,  // a variable looked up by name at run time
  ATTREXPR_VARIABLE_READ = 4,      // a variable that is read
  ATTREXPR_CONSTANT = 5,           // a constant
  ATTREXPR_VALUE = 6,              // a value
  ATTREXPR_TEXT = 7                // a text pushed as a new string constant
};

// Scopes of variable references; 4 is a local found by name at run time.
constexpr Variable_Scope SCOPE_LOCAL = VARIABLE_SCOPE_LOCAL;
constexpr Variable_Scope SCOPE_GLOBAL = VARIABLE_SCOPE_GLOBAL;
constexpr Variable_Scope SCOPE_SYSTEM = VARIABLE_SCOPE_SYSTEM;
constexpr Variable_Scope SCOPE_DATABASE = VARIABLE_SCOPE_DATABASE;
constexpr Variable_Scope SCOPE_LOCAL_BY_NAME = static_cast<Variable_Scope>(4);
constexpr Variable_Scope SCOPE_NONE = VARIABLE_SCOPE_NONE;

#endif
