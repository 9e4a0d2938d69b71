/*
 * Runs one assembly from the command line: Go parses the options, has ValidateOptions check the
 * operands, then lets an AssemblerParser read, resolve and write the program. The option handlers
 * leave their results in output_name_ and answered_, which Go uses only after parsing, and input_
 * holds the position of the input operand in argv_.
 */
#include "assembler/assembler_application.h"

#include "assembler/assembler_parser.h"
#include "core/app/output.h"
#include "core/files/file_identity.h"
#include "core/files/file_manager.h"
#include "core/files/mapping_guard.h"

namespace {

constexpr char kUsage[] =
    "Usage: %s [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -o <file>        Place output in <file>\n";

}  // namespace

// input_ starts at argc, which ValidateOptions reads as "no input named", until Go stores the
// index that CommandLine_Parse returns.
AssemblerApplication::AssemblerApplication(int argc, char** argv)
    : ConsoleApplication(argc, argv), output_name_("output.ztc", -1), input_(argc) {}

AssemblerApplication::~AssemblerApplication() {}

bool AssemblerApplication::CommandLine_Requires_Argument(char letter) { return letter == 'o'; }

bool AssemblerApplication::CommandLine_Requires_Argument(char const* name) {
  (void)name;
  return false;
}

bool AssemblerApplication::CommandLine_Process_Option(char letter, char const* value) {
  if (letter == 'o') {
    output_name_.assign(value, -1);
    return true;
  }
  String message("Invalid option '-", -1);
  message += letter;
  message += "'";
  ArgumentError(message);
  return false;
}

bool AssemblerApplication::CommandLine_Process_Option_Long(char const* name, char const* value) {
  (void)value;
  String text(name, -1);
  // The length test and a match at position 0 together make the comparison exact: "helpme" begins
  // with "help" but has length 6, so it falls through to the error.
  if (text.length == 4 && text.search("help") == 0) {
    Write_Usage(kUsage);
    // Tells Go to finish with status 0 before ValidateOptions, so no input file is needed.
    answered_ = true;
    return true;
  }
  if (text.length == 7 && text.search("version") == 0) {
    Write_Version();
    answered_ = true;
    return true;
  }
  ArgumentError(String("Invalid option '--", -1) + name + "'");
  return false;
}

int AssemblerApplication::ValidateOptions() {
  if (input_ >= argc_) {
    ArgumentError(String("No input file specified", -1));
    return 1;
  }
  // One run writes one output: a second operand would be lost unread.
  if (input_ < argc_ - 1) {
    // The search stops at the first extra operand that yields a hint; when none does, the message
    // ends without one.
    char const* hint = "";
    for (int i = input_ + 1; i < argc_ && !*hint; i++) hint = OptionOrderHint(argv_[i]);
    ArgumentError(String("Only one input file may be specified", -1) + hint);
    return 1;
  }
  // The output replaces what stands at its name: never the input.
  InputFiles inputs;
  inputs.Add(argv_[input_]);
  String message;
  if (inputs.Refuses(output_name_.buffer, message)) {
    ArgumentError(message);
    return 1;
  }
  return 0;
}

int AssemblerApplication::AssembleError(AssemblerErrorCode code, char const* file, int line, String const& message) {
  String text(file, -1);
  text += ":";
  text += line;
  text += ": AE_";
  // The cast appends the code as a number, giving for example "a.asm:12: AE_308: Duplicate
  // function: f".
  text += static_cast<int>(code);
  text += ": ";
  text += message;
  text += "\n";
  return Error(text);
}

int AssemblerApplication::Go() {
  // Failure is the default: only an answered --help or --version, or a Write that returns 0,
  // clears it.
  int status = 1;
  int first = CommandLine_Parse();
  if (first >= 0) {
    input_ = first;
    if (answered_) {
      status = 0;
    } else if (ValidateOptions() == 0) {
      char const* input = argv_[input_];
      File* file = filemanager()->Open(input, FILE_MODE_READ);
      if (file == nullptr) {
        ArgumentError(String("Unable to open '", -1) + input + "': " + filemanager()->error().buffer);
      } else {
        AssemblerParser* parser = new AssemblerParser(this, file, input);
        // A constructor returns no status, so its failure is read from error() before Start is
        // called.
        if (parser->error().length > 0)
          ArgumentError(String("Unable to open '", -1) + input + "': " + parser->error().buffer);
        else if (parser->Start() != 0 || parser->Resolve() != 0)
          MappingGuard::ReportShrunk(this);  // the faults it hid came of the shrink
        else if (parser->Write(output_name_.buffer, reserved_) == 0)
          status = 0;
        // The parser was built on file, so it is deleted first.
        delete parser;
        delete file;
      }
    }
  }
  output()->Flush();
  return status;
}
