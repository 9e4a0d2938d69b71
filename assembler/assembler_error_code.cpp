/*
 * Holds the catalogue of diagnostics and the two lookups on it. Both index the table directly by
 * message, so the rows must stand in the order of the enumeration, which is checked at compile
 * time. One lookup gives the printed number, the other builds the text by putting a name or token
 * where the row has its "%s".
 */
#include "assembler/assembler_error_code.h"

#include <string.h>

// The extern declaration in the header gives this constexpr table external linkage; without it the
// table would be private to one translation unit. Two messages may share a number, as both 313
// rows do, or a text, as 301 and 306 do, so neither identifies a row by itself. A text may hold
// one "%s" at the most, because only the first is replaced.
constexpr AssemblerMessageText kAssemblerMessages[MESSAGE_COUNT] = {
    {MESSAGE_EXTERNAL_INSTRUCTION, AE_EXTERNAL_INSTRUCTION,
     "Only parameter directives are valid inside an external function declaration"},
    {MESSAGE_STRING_NOT_FOUND, AE_STRING_NOT_FOUND, "String constant identifier %s not found"},
    {MESSAGE_SYSTEM_NOT_FOUND, AE_SYSTEM_NOT_FOUND, "System variable identifier %s not found"},
    {MESSAGE_GLOBAL_NOT_FOUND, AE_GLOBAL_NOT_FOUND, "Global variable identifier %s not found"},
    {MESSAGE_UNRECOGNIZED_RESOLUTION, AE_INTERNAL, "Internal error:  Unrecognized resolution type - %s"},
    {MESSAGE_ILLOGICAL_STATE, AE_INTERNAL, "Internal error:  Illogical state for DIRECTIVE string"},
    {MESSAGE_EXTERNAL_FUNCTION, AE_EXTERNAL_FUNCTION,
     "Only parameter directives are valid inside an external function declaration"},
    {MESSAGE_NESTED_FUNCTION, AE_NESTED_FUNCTION, "Nested internal function declarations are not allowed"},
    {MESSAGE_DUPLICATE_FUNCTION, AE_DUPLICATE_FUNCTION, "Duplicate function: %s"},
    {MESSAGE_UNMATCHED_ENDFUNCTION, AE_UNMATCHED_ENDFUNCTION, "Found .endfunction without matching .function"},
    {MESSAGE_PARAMETER_OUTSIDE, AE_PARAMETER_OUTSIDE,
     "Parameter directive must be between .function and .endfunction directives"},
    {MESSAGE_DUPLICATE_STRING, AE_DUPLICATE_STRING, "Duplicate string identifier \"%s\""},
    {MESSAGE_UNSUPPORTED_VERSION, AE_UNSUPPORTED_VERSION, "Unsupported file version %s"},
    {MESSAGE_END_INSIDE_FUNCTION, AE_UNRESOLVED, "Found end of file inside a .function declaration"},
    {MESSAGE_UNRESOLVED_FUNCTION, AE_UNRESOLVED, "Unable to resolve function \"%s\""},
    {MESSAGE_UNRECOGNIZED, AE_UNRECOGNIZED, "Unrecognized directive or punctuation mark: %s"},
    {MESSAGE_UNKNOWN_OPCODE, AE_UNKNOWN_OPCODE, "unrecognized operation code: %s"},
    {MESSAGE_DUPLICATE_LABEL, AE_DUPLICATE_LABEL, "Duplicate label: %s"},
    {MESSAGE_UNEXPECTED_COLON, AE_UNEXPECTED_COLON, "Unexpected colon"},
    {MESSAGE_UNEXPECTED_COMMA, AE_UNEXPECTED_COMMA, "Unexpected comma"},
    {MESSAGE_UNEXPECTED_NUMBER, AE_UNEXPECTED_NUMBER, "Expected label, directive, or operator, found a number: %s"},
    {MESSAGE_UNEXPECTED_STRING, AE_UNEXPECTED_STRING, "Expected label, directive, or operator, found a quoted string"},
    {MESSAGE_EXPECTED_IMMEDIATE, AE_EXPECTED_SYMBOL, "Expected an immediate value (symbol or number)"},
    {MESSAGE_EXPECTED_FUNCTION_NAME, AE_EXPECTED_SYMBOL, "Expected underscore or letter"},
    {MESSAGE_EXPECTED_IDENTIFIER, AE_EXPECTED_SYMBOL, "Expected directive identifier"},
    {MESSAGE_EXPECTED_STRING, AE_EXPECTED_STRING, "Expected quoted string, got %s"},
    {MESSAGE_EXPECTED_PARAMETER_TYPE, AE_EXPECTED_PARAMETER_TYPE,
     "Expected symbol 'value' or 'reference' (without quotes) for parameter type"},
    {MESSAGE_LOCALIZATION_STRING, AE_LOCALIZATION_STRING, "Error in localization string"},
    {MESSAGE_LOCALIZED_LANGUAGES, AE_LOCALIZED_LANGUAGES, "Error in Localized Languages"},
    {MESSAGE_EXPECTED_COMMA, AE_EXPECTED_COMMA, "Expected comma, found %s"},
    {MESSAGE_PARAMETER_TYPE, AE_PARAMETER_TYPE, "Unknown parameter call type: %s"},
    {MESSAGE_FUNCTION_QUALIFIER, AE_FUNCTION_QUALIFIER, "Unrecognized function qualifier \"%s\""},
    {MESSAGE_DUPLICATE_PARAMETER, AE_DUPLICATE_PARAMETER, "Duplicate parameter identifier: %s"},
    {MESSAGE_DUPLICATE_VARIABLE, AE_DUPLICATE_VARIABLE, "Duplicate variable %s"},
    {MESSAGE_DUPLICATE_IDENTIFIER, AE_DUPLICATE_IDENTIFIER, "Duplicate variable identifier %s"},
    {MESSAGE_LOCAL_NOT_RESOLVABLE, AE_LOCAL_NOT_RESOLVABLE, "Reference to local %s not resolvable"},
    {MESSAGE_LABEL_NOT_DEFINED, AE_LABEL_NOT_DEFINED, "Label %s not defined"},
};

namespace {

// A slip in the order of the rows is a compile error.
constexpr bool InOrder() {
  // Swapping rows 1 and 2 fails at i = 1. A row left out at the end fails too: its element is
  // zero-filled, so its message reads 0 instead of its own index.
  for (int i = 0; i < MESSAGE_COUNT; ++i)
    if (kAssemblerMessages[i].message != i) return false;
  return true;
}
static_assert(InOrder(), "the catalogue rows must follow the message order");

}  // namespace

// The index is used unchecked, so message must be below MESSAGE_COUNT.
AssemblerErrorCode AssemblerMessageCode(AssemblerMessage message) { return kAssemblerMessages[message].code; }

// Joins the pieces by hand instead of using a printf call, because text is counted by length and
// need not end in a zero byte; a '%' inside it is copied like any other character.
String AssemblerMessageFormat(AssemblerMessage message, char const* text, int length) {
  char const* pattern = kAssemblerMessages[message].text;
  char const* slot = strstr(pattern, "%s");
  // A text with no place for a name comes back whole, and the caller's text is ignored.
  if (slot == nullptr) return String(pattern, -1);
  // Keeps what stands before the slot: in "Label %s not defined" the slot is at offset 6, leaving
  // "Label ".
  String result(pattern, static_cast<int>(slot - pattern));
  // With null text or a length of 0 or less nothing is inserted, and the words around the slot are
  // still joined.
  if (text != nullptr && length > 0) result.cat(text, length);
  // Skips the two characters of "%s" and appends the rest up to the terminator, here " not
  // defined".
  result.cat(slot + 2, -1);
  return result;
}
