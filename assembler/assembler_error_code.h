#pragma once
// The assembler's diagnostic numbers, printed as "AE_" and the number.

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
