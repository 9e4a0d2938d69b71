#pragma once

// An assembler application for tests: what would go to standard error is
// kept in `errors`.

#include <string.h>

#include <string>

#include "assembler/unix_assembler_application.h"

class QuietAssemblerApplication : public UNIXAssemblerApplication {
 public:
  QuietAssemblerApplication() : UNIXAssemblerApplication(1, const_cast<char**>(kArgv)) {}
  int OutputError(char const* text, int length) override {
    errors.append(text, length < 0 ? strlen(text) : length);
    return 0;
  }
  std::string errors;

 private:
  static constexpr char const* kArgv[] = {"ztasm", nullptr};
};
