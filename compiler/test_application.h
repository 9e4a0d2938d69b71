#pragma once

#include <cstring>
#include <string>

#include "compiler/compiler_application.h"

// A compiler application for tests: no managers, and diagnostics collected
// in `errors` instead of printed.
class TestApplication : public CompilerApplication {
 public:
  TestApplication() : CompilerApplication(1, const_cast<char**>(kArgv)) {}
  ExternalCallManager* externalcallmanager() override { return nullptr; }
  char const* lasterror() override { return ""; }
  int OutputError(char const* text, int length) override {
    errors.append(text, length < 0 ? strlen(text) : static_cast<size_t>(length));
    return 0;
  }
  std::string errors;

 private:
  static constexpr char const* kArgv[] = {"ztc1", nullptr};
};
