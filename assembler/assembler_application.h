#pragma once
// ztasm: reads one assembly text file and writes one compiled file.

#include "assembler/assembler_error_code.h"
#include "core/app/console_application.h"

class AssemblerApplication : public ConsoleApplication {
 public:
  AssemblerApplication(int argc, char** argv);
  ~AssemblerApplication() override;

  // -o takes a value; no long option does.
  bool CommandLine_Requires_Argument(char letter) override;
  bool CommandLine_Requires_Argument(char const* name) override;
  // -o file: the output name.
  bool CommandLine_Process_Option(char letter, char const* value) override;
  // --help and --version.
  bool CommandLine_Process_Option_Long(char const* name, char const* value) override;

  // The whole run: options, reading, resolution, writing; the exit status.
  virtual int Go();
  // Checks that an input was named and that the output is not the input; 0
  // when so, else 1 after reporting why not.
  virtual int ValidateOptions();
  // Reports "file:line: AE_code: message" on standard error.
  virtual int AssembleError(AssemblerErrorCode code, char const* file, int line, String const& message);

  String const& output_name() const { return output_name_; }

 protected:
  String output_name_;
  int input_;
  bool answered_ = false;  // --help or --version
  char reserved_[16] = {};
};
