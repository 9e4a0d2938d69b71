/*
 * Builds the diagnostics table and turns an entry with its arguments into text. Lookups index the
 * table by the enumerator's value, which works because the table and the enum expand the same
 * list.
 */
#include "compiler/error_code.h"

#include <cstdio>
#include <cstring>

DiagnosticEntry const kDiagnostics[] = {
#define OXEL_DIAGNOSTIC_ENTRY(name, code, text) {Diagnostic::name, code, text},
    OXEL_COMPILER_DIAGNOSTICS(OXEL_DIAGNOSTIC_ENTRY)
#undef OXEL_DIAGNOSTIC_ENTRY
};

int const kDiagnosticCount = sizeof(kDiagnostics) / sizeof(kDiagnostics[0]);

DiagnosticArg::DiagnosticArg(char const* text, int length) : text_(text ? text : "") {
  // Measures text_ rather than text, because text may be null here.
  length_ = length < 0 ? static_cast<int>(strlen(text_)) : length;
}

DiagnosticArg::DiagnosticArg(String const& text)
    : text_(text.buffer ? text.buffer : ""), length_(text.buffer ? text.length : 0) {}

DiagnosticArg::DiagnosticArg(int number) : own_(true) {
  length_ = snprintf(number_, sizeof number_, "%d", number);
}

DiagnosticArg::DiagnosticArg(DiagnosticArg const& other)
    : text_(other.text_), length_(other.length_), own_(other.own_) {
  memcpy(number_, other.number_, sizeof number_);
}

ErrorCode Diagnostic_Code(Diagnostic id) { return kDiagnostics[static_cast<int>(id)].code; }

String Diagnostic_Text(Diagnostic id, std::initializer_list<DiagnosticArg> args) {
  char const* t = kDiagnostics[static_cast<int>(id)].text;
  String result("", 0);
  auto arg = args.begin();
  while (*t) {
    char const* mark = strchr(t, '%');
    if (!mark) {
      result.cat(t, -1);
      break;
    }
    result.cat(t, static_cast<int>(mark - t));
    // When the arguments run out, a further '%' is dropped; surplus arguments are ignored.
    if (arg != args.end()) {
      // Inserted text is not searched again, so a '%' inside an argument stays as it is.
      result.cat(arg->text(), arg->length());
      ++arg;
    }
    t = mark + 1;
  }
  return result;
}
