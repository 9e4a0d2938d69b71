#pragma once
// ztc: compiles each source file through ztc1 into a temporary assembly file
// and then through ztasm into the compiled file.

#include "core/app/console_application.h"
#include "core/containers/list.h"
#include "core/files/file_identity.h"
#include "core/files/temporaries_record.h"
#include "core/strings/string.h"

class CompilerFrontendApplication : public ConsoleApplication {
 public:
  CompilerFrontendApplication(int argc, char** argv);
  ~CompilerFrontendApplication() override;

  // B, C, D, O, P, W, X, o, p and w take a value; no long option does.
  bool CommandLine_Requires_Argument(char letter) override;
  bool CommandLine_Requires_Argument(char const* name) override;
  // Records one option for the children; any other letter is an error.
  bool CommandLine_Process_Option(char letter, char const* value) override;
  // --help and --version.
  bool CommandLine_Process_Option_Long(char const* name, char const* value) override;

  // The whole run: options, plug-ins, then every source in turn; the exit status.
  virtual int Go();
  // Checks that a source file was named, only one with -o, and that no
  // output is one of the sources; 0 when so, else 1 after reporting why not.
  virtual int ValidateOptions();
  // The directory of the temporary assembly files.
  virtual char const* TemporaryDirectory() = 0;
  // Finds the plug-in libraries (-B, else ZTC_LIB); false after reporting why not.
  virtual bool LocateDSOs() = 0;
  // Runs ztc1 on source, writing output; true when it succeeded.
  virtual bool Compile(char const* source, char const* output) = 0;
  // Runs ztasm on input, writing output; true when it succeeded.
  virtual bool Assemble(char const* input, char const* output) = 0;

  // Whether an output would replace one of inputs; false after reporting.
  bool Output_Replaces(InputFiles const& inputs);
  // The output of source: the -o value, else source without the extension of
  // its file name, followed by ".h" (-d), ".zta" (-c) or ".ztc".
  String OutputName(char const* source) const;

 protected:
  int first_operand_;
  bool compile_only_ = false;
  bool done_ = false;  // --help or --version answered
  char const* output_name_ = nullptr;
  char const* suppress_warnings_ = nullptr;  // -w
  char const* enable_warnings_ = nullptr;    // -W
  char const* abort_warnings_ = nullptr;     // -X
  char const* plugin_directory_ = nullptr;   // -B
  char const* pedantic_warnings_ = nullptr;  // -p
  char const* pedantic_errors_ = nullptr;    // -P
  double target_version_;
  int obfuscation_bytes_ = 0;
  bool declarations_ = false;  // -d
  bool compress_ = false;      // -f
  bool no_output_ = false;     // -F
  bool private_ = false;       // -A
  // The output that the ztc1 running now writes for, when not its own.
  char const* replaced_output_ = nullptr;
  List<String> defines_;
  // The plug-ins found: inputs that no output may replace.
  InputFiles plugin_files_;
  // Where the children note their temporary files, in the run's directory.
  TemporariesRecord temporaries_;
};
