#pragma once
// Application base of the command-line programs: console output, base name,
// host name, command-line parsing through the tool's hooks, and argument
// errors as "base name: message\n" on standard error.
#include "core/app/oxel_application.h"

class ConsoleApplication : public OxelApplication {
 public:
  ConsoleApplication(int argc, char** argv);
  ~ConsoleApplication() override;

  NetworkManager* networkmanager() override;
  FileManager* filemanager() override;
  ExternalLibraryManager* librarymanager() override;
  Configuration* config() override;
  char const* basename() override;
  char const* hostname() override;
  Output* output() override;
  Output* SetOutput(Output* output) override;
  char* Crypt(char const* text, int length, char const* salt, int* out_length, int* out_size) override;
  char* MakeSessionID(int* length) override;
  int processid() override;
  int threadid() override;
  char const* lockhostname() override;
  int lockexpiration() override;
  void Sleep(int milliseconds) override;
  int GetUserID() override;
  int SSL_Initialize(String* error) override;
  void* SSL_GetFunction(char const* name) override;

  // Copies path into out unchanged ("" for null); returns 1.
  virtual int ResolvePath(char const* path, String& out, Oxel_PathType type, String* error);
  // Walks the arguments through the hooks; the index of the first operand
  // (argc when there is none), or -1 after an error. A short option's value
  // is the rest of its argument past any blanks, or the next argument when
  // nothing is left.
  virtual int CommandLine_Parse();
  // Whether a short / long option takes the next argument as its value.
  virtual bool CommandLine_Requires_Argument(char letter) = 0;
  virtual bool CommandLine_Requires_Argument(char const* name) = 0;
  // Handles one option (value null when it takes none); false stops parsing.
  virtual bool CommandLine_Process_Option(char letter, char const* value) = 0;
  virtual bool CommandLine_Process_Option_Long(char const* name, char const* value) = 0;
  // Reports basename + ": " + message + "\n"; returns Error's result, 0.
  virtual int ArgumentError(String const& message);
  // " (options come before the input files)" when an operand that could not
  // be used looks like an option, else "": options after the first operand
  // are operands.
  static char const* OptionOrderHint(char const* operand);
  // The number that begins text (strtod / strtol base 10); false when text
  // begins with no number at all.
  static bool Option_Double(char const* text, double* value);
  static bool Option_Long(char const* text, long* value);
  // Writes format with its one %s replaced by the base name, and flushes.
  void Write_Usage(char const* format);
  // Writes the toolchain's version line, and flushes.
  void Write_Version();
  // Hands the console's pending text to standard output and flushes the C
  // library's stream (a child started next writes after it); false, with the
  // system's text in error when given, when any output was lost.
  bool FlushStandardOutput(String* error = nullptr);
  // Ends the run: flushes standard output and checks that it closes; status,
  // or 1 after reporting "Unable to write standard output: " and the
  // system's text when status was 0 and any output was lost.
  int Finish(int status);

  int argc() const { return argc_; }
  char** argv() const { return argv_; }

 protected:
  // The process's start-up, the same in every program, before anything is
  // opened: /dev/null on each closed descriptor 0-2, and SIGXFSZ ignored.
  static void PrepareProcess();

  Output* output_;
  char const* basename_;
  char* hostname_;
  int argc_;
  char** argv_;
};
