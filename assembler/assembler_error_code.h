#pragma once
// The assembler's diagnostics: their numbers, printed as "AE_" and the
// number, and the catalogue of their texts.

#include "core/strings/string.h"

enum AssemblerErrorCode {
  AE_EXTERNAL_INSTRUCTION = 301,     // an instruction inside an external declaration
  AE_STRING_NOT_FOUND = 302,         // no .string symbol of that name
  AE_SYSTEM_NOT_FOUND = 303,         // no .system symbol of that name
  AE_GLOBAL_NOT_FOUND = 304,         // no global symbol of that name
  AE_INTERNAL = 305,                 // a state no instruction table can produce
  AE_EXTERNAL_FUNCTION = 306,        // a .function inside an external declaration
  AE_NESTED_FUNCTION = 307,          // an internal .function inside another
  AE_DUPLICATE_FUNCTION = 308,       // a function name declared twice
  AE_UNMATCHED_ENDFUNCTION = 309,    // .endfunction outside every declaration
  AE_PARAMETER_OUTSIDE = 310,        // .parameter outside every declaration
  AE_DUPLICATE_STRING = 311,         // a .string identifier declared twice
  AE_UNSUPPORTED_VERSION = 312,      // a .version no reader of compiled files accepts
  AE_UNRESOLVED = 313,               // input ends inside a function; a call to nothing
  AE_UNRECOGNIZED = 314,             // an unrecognized token at a line start
  AE_UNKNOWN_OPCODE = 315,           // an identifier at a line start that is no mnemonic
  AE_DUPLICATE_LABEL = 316,          // a label defined twice in one context
  AE_UNEXPECTED_COLON = 317,         // reserved: no input produces it
  AE_UNEXPECTED_COMMA = 318,         // a comma at a line start
  AE_UNEXPECTED_NUMBER = 319,        // a number at a line start
  AE_UNEXPECTED_STRING = 320,        // a quoted string at a line start
  AE_EXPECTED_SYMBOL = 321,          // a missing operand, function name or symbol
  AE_EXPECTED_STRING = 322,          // a missing quoted string after a directive
  AE_EXPECTED_PARAMETER_TYPE = 323,  // a parameter type that is no word
  AE_LOCALIZATION_STRING = 324,      // a localized text that cannot be split
  AE_LOCALIZED_LANGUAGES = 325,      // a localized text that cannot be indexed
  AE_EXPECTED_COMMA = 326,           // a missing comma between operands
  AE_PARAMETER_TYPE = 327,           // a parameter type other than value/reference
  AE_FUNCTION_QUALIFIER = 328,       // an unknown function qualifier
  AE_DUPLICATE_PARAMETER = 329,      // a parameter identifier declared twice
  AE_DUPLICATE_VARIABLE = 330,       // a variable name declared twice in one table
  AE_DUPLICATE_IDENTIFIER = 331,     // a variable identifier declared twice
  AE_LOCAL_NOT_RESOLVABLE = 332,     // a local operand that names no local
  AE_LABEL_NOT_DEFINED = 333,        // a label operand that names no label
};

// Every text the assembler reports; some numbers have several.
enum AssemblerMessage {
  MESSAGE_EXTERNAL_INSTRUCTION,
  MESSAGE_STRING_NOT_FOUND,
  MESSAGE_SYSTEM_NOT_FOUND,
  MESSAGE_GLOBAL_NOT_FOUND,
  MESSAGE_UNRECOGNIZED_RESOLUTION,
  MESSAGE_ILLOGICAL_STATE,
  MESSAGE_EXTERNAL_FUNCTION,
  MESSAGE_NESTED_FUNCTION,
  MESSAGE_DUPLICATE_FUNCTION,
  MESSAGE_UNMATCHED_ENDFUNCTION,
  MESSAGE_PARAMETER_OUTSIDE,
  MESSAGE_DUPLICATE_STRING,
  MESSAGE_UNSUPPORTED_VERSION,
  MESSAGE_END_INSIDE_FUNCTION,
  MESSAGE_UNRESOLVED_FUNCTION,
  MESSAGE_UNRECOGNIZED,
  MESSAGE_UNKNOWN_OPCODE,
  MESSAGE_DUPLICATE_LABEL,
  MESSAGE_UNEXPECTED_COLON,
  MESSAGE_UNEXPECTED_COMMA,
  MESSAGE_UNEXPECTED_NUMBER,
  MESSAGE_UNEXPECTED_STRING,
  MESSAGE_EXPECTED_IMMEDIATE,
  MESSAGE_EXPECTED_FUNCTION_NAME,
  MESSAGE_EXPECTED_IDENTIFIER,
  MESSAGE_EXPECTED_STRING,
  MESSAGE_EXPECTED_PARAMETER_TYPE,
  MESSAGE_LOCALIZATION_STRING,
  MESSAGE_LOCALIZED_LANGUAGES,
  MESSAGE_EXPECTED_COMMA,
  MESSAGE_PARAMETER_TYPE,
  MESSAGE_FUNCTION_QUALIFIER,
  MESSAGE_DUPLICATE_PARAMETER,
  MESSAGE_DUPLICATE_VARIABLE,
  MESSAGE_DUPLICATE_IDENTIFIER,
  MESSAGE_LOCAL_NOT_RESOLVABLE,
  MESSAGE_LABEL_NOT_DEFINED,
  MESSAGE_COUNT,
};

// One catalogue row: the number and the text, "%s" where a name or token goes.
struct AssemblerMessageText {
  AssemblerMessage message;
  AssemblerErrorCode code;
  char const* text;
};

extern const AssemblerMessageText kAssemblerMessages[MESSAGE_COUNT];

// The number of a message.
AssemblerErrorCode AssemblerMessageCode(AssemblerMessage message);
// The text of a message with length bytes of text in place of its "%s".
String AssemblerMessageFormat(AssemblerMessage message, char const* text = nullptr, int length = 0);
