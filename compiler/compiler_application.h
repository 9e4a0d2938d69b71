#pragma once

#include <vector>

#include "compiler/error_code.h"
#include "core/app/console_application.h"
#include "core/containers/hash_table.h"
#include "core/files/file_identity.h"
#include "core/files/replaced_output.h"
#include "core/strings/string.h"

class CompilerOutput;
class HeldOutput;
class ExternalCallManager;
class File;
class OutputPlacement;

// Warning flag bits, per warning number.
enum {
  WARNING_SUPPRESSED = 1,
  WARNING_ABORT = 2,
};

// Pedantic keyword bits of the warn and error masks.
enum {
  PEDANTIC_SCOPE = 1,
  PEDANTIC_LOCK = 2,
  PEDANTIC_CAPTURE = 4,
  PEDANTIC_ASYNC = 8,
};

// The script compiler as a process: its command line, the run over the
// input files into one output, and the printing of diagnostics.
class CompilerApplication : public ConsoleApplication {
 public:
  CompilerApplication(int argc, char** argv);
  ~CompilerApplication() override;

  bool CommandLine_Requires_Argument(char letter) override;
  bool CommandLine_Requires_Argument(char const* name) override;
  bool CommandLine_Process_Option(char letter, char const* value) override;
  bool CommandLine_Process_Option_Long(char const* name, char const* value) override;

  // The plug-in registry.
  virtual ExternalCallManager* externalcallmanager() = 0;
  // The whole run; the exit status.
  virtual int Go();
  // Checks the options once parsed; false after reporting.
  virtual bool ValidateOptions();
  // Creates the output file and its stream; false after reporting.
  virtual bool OpenOutput();
  // Whether path names the file the output replaces; then message is the
  // refusal. An included file is read after the output is prepared.
  bool Output_Refuses_Input(char const* path, String& message);
  // Whether -D defined the name (ignoring case).
  virtual bool Is_Defined(char const* name, int length);
  // Prints one diagnostic; 0 when it counts as an error, 1 when not.
  virtual int CompileError(ErrorCode code, char const* file, int line, String const& message);
  // Whether the diagnostic would be printed.
  virtual bool Error_WillPrint(ErrorCode code);
  // Sets (or clears) `bits` of every warning in the list; false after reporting.
  virtual bool CommandLine_Warning_Flags(char const* list, char bits, bool set);
  // ORs the keywords of the list into the warn (0) or error (1) mask.
  virtual bool CommandLine_Pedantic_Flags(char const* list, int which);
  virtual int Pedantic_Warn();
  virtual int Pedantic_Error();

  // Read directly by the code generator.
  double highest_version;
  double target_version;
  int obfuscation_bytes = 0;
  int output_flags = -1;     // -1: not given
  int function_access = -1;  // -1: not given; 2 private

 protected:
  // Ends a failed run: drops the stream, closes the output and removes the
  // file written for it, never the output path itself.
  int Fail();
  // Reports an input that shrank while it was read, if any; true when one did.
  bool ReportShrunkInput();
  // Opens the file the output is written to; false after reporting.
  bool OpenPlacement();
  // Fail() after reporting the output stream's write error.
  int FailWriting();

  char const* output_path_ = "output.zta";
  File* output_file_ = nullptr;
  CompilerOutput* output_stream_ = nullptr;
  // output_stream_ when it holds the output until the end (not owned apart).
  HeldOutput* held_output_ = nullptr;
  OutputPlacement* placement_ = nullptr;
  // The file the output replaces, as it was before the run wrote anything.
  InputFiles replaced_;
  // The same for the output of the program that runs us, when it names one.
  InputFiles caller_replaced_;
  char const* caller_output_ = nullptr;
  bool caller_output_read_ = false;
  // The output could not be made or written: not the sources' fault.
  bool output_failed_ = false;
  int first_operand_;
  bool done_ = false;
  HashTable<String> defines_;
  // The plug-ins of -b: inputs that the output may not replace.
  std::vector<char const*> plugins_;
  bool declarations_ = false;
  bool line_list_ = false;
  int pedantic_warn_ = 0;
  int pedantic_error_ = 0;
  unsigned char warning_flags_[100];
};
