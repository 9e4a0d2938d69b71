/*
 * Runs the compiler as a console program: it reads the options, opens the output, passes the
 * operand files in turn through one generator and puts the finished output in its place. Go sets
 * the order of these steps. The option handlers fill the warning flags, pedantic masks, defines
 * and target version, which the generator then consults through this object while it compiles.
 * Output either streams straight to the file or is held back until the inputs are read. Failures
 * in Go end in Fail, which drops the partial output and chooses the exit status.
 */
#include "compiler/compiler_application.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler/compiler_output.h"
#include "compiler/coverage_compiler_parser.h"
#include "compiler/doxygen_compiler_parser.h"
#include "compiler/file_compiler_parser.h"
#include "compiler/tokenizer.h"
#include "core/app/output.h"
#include "core/files/file.h"
#include "core/files/file_manager.h"
#include "core/files/mapping_guard.h"
#include "core/files/output_placement.h"
#include "core/files/replaced_output.h"
#include "core/strings/hashing.h"
#include "program/external_call_manager.h"

namespace {

// The options shown with a value must match the letters in CommandLine_Requires_Argument, and the
// level keywords must match kLevels in CommandLine_Pedantic_Flags.
char const kUsage[] =
    "Usage: %s [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -b <file>        Search .DLL/.so <file> for unresolved function calls\n"
    "  -w <warning>     Suppress warning <warning>\n"
    "  -W <warning>     Enable otherwise supressed warning <warning>\n"
    "  -X <warning>     Abort compilation on warning <warning>\n"
    "  -o <file>        Place output in <file>\n"
    "  -C <version>     Generate code compatible with <version>\n"
    "  -p <level>       Warn on various pedantic syntax issues\n"
    "  -P <level>       Error on various pedantic syntax issues\n"
    "  -d               Generate pseudo-C code suitable for use with Doxygen\n"
    "  -L               Generate a list of line numbers containing code\n"
    "  -D <token>       Define a value for use in ZtIFDEF and ZtIFNDEF\n"
    "  -O <bytes>       Obfuscate constants by splitting them into <bytes> bytes\n"
    "  -f               Enable whitespace compression by default for functions\n"
    "  -F               Disable text and html output by default for functions\n"
    "  -A               Make access private by default for functions\n"
    "\n"
    "<warning> may be one of:\n"
    "  - One or more warning ids, separated by commas\n"
    "  - The keyword \"all\", which indicates all warnings\n"
    "\n"
    "<level> may be one or a comma separated list of the following:\n"
    "    scope     Warn or error on unscoped variables.\n"
    "    lock      Warn or error on ZtFUNCTIONRETURN inside ZtLOCKFILE.\n"
    "    capture   Warn or error on ZtFUNCTIONRETURN inside ZtCAPTURE.\n"
    "    async     Warn or error on ZtFUNCTIONRETURN inside ZtASYNC.\n"
    "  or\n"
    "    all       All of the above options.\n";

// Also the default target and the upper limit of -C, since the constructor parses it into both
// highest_version and target_version.
char const kVersion[] = "5.51";
// Last valid index of warning_flags_, which has 100 entries. A higher limit needs a larger array
// and a longer loop in the constructor.
const int kHighestWarning = 99;

// The length test comes first, so the comparison never reads past a shorter text, and a longer
// word that starts with "all" does not match.
bool Is_All(char const* text) {
  return strlen(text) == 3 && memcmpi(text, "all", 3) == 0;
}

// The value in "%f" form without trailing zeros and a then trailing '.',
// however long the number.
String Version_Text(double value) {
  // With a null buffer snprintf only returns the length needed, so the buffer fits a number of
  // many digits.
  int n = snprintf(nullptr, 0, "%f", value);
  char* text = new char[n + 1];
  snprintf(text, n + 1, "%f", value);
  // Zeros are cut only when there is a decimal point, so digits of a whole number stay. 5.500000
  // becomes 5.5, and 12.000000 loses its zeros and then the point, giving 12.
  if (strchr(text, '.')) {
    while (n > 0 && text[n - 1] == '0') n--;
    if (n > 0 && text[n - 1] == '.') n--;
  }
  String result(text, n);
  delete[] text;
  return result;
}

// Joins the three parts in order. The quote marks themselves belong to the before and after texts
// the callers pass.
String Quoted(char const* before, char const* text, char const* after) {
  String s(before, -1);
  s += text;
  s += after;
  return s;
}

}  // namespace

// first_operand_ starts at argc, meaning no operands, until Go has parsed the command line.
CompilerApplication::CompilerApplication(int argc, char** argv)
    : ConsoleApplication(argc, argv), first_operand_(argc), defines_(1, 1, 12, 512) {
  highest_version = strtod(kVersion, nullptr);
  target_version = highest_version;
  // Warnings 50 to 99 start suppressed and appear only after -W clears the bit, while those below
  // 50 are shown from the start.
  for (int i = 0; i < 100; i++) warning_flags_[i] = i >= 50 ? WARNING_SUPPRESSED : 0;
}

// The stream goes before the file because a FileOutput writes through output_file_. Fail and Go
// keep the same order.
CompilerApplication::~CompilerApplication() {
  delete output_stream_;
  delete output_file_;
  delete placement_;
}

bool CompilerApplication::CommandLine_Requires_Argument(char letter) {
  // strchr also finds the terminating zero of its string, so letter 0 has to be excluded
  // separately.
  return strchr("bCDOPWXopw", letter) != nullptr && letter != 0;
}

bool CompilerApplication::CommandLine_Requires_Argument(char const*) { return false; }

bool CompilerApplication::CommandLine_Process_Option_Long(char const* name, char const*) {
  if (strcmp(name, "help") == 0) {
    Write_Usage(kUsage);
    // Makes Go return 0 right after parsing, so --help and --version work without an input file.
    done_ = true;
    return true;
  }
  if (strcmp(name, "version") == 0) {
    Write_Version();
    done_ = true;
    return true;
  }
  ArgumentError(Quoted("Invalid option '--", name, "'"));
  return false;
}

bool CompilerApplication::CommandLine_Process_Option(char letter, char const* value) {
  switch (letter) {
    case 'b':
      if (!externalcallmanager()->RegisterDSO(value)) {
        String message = Quoted("Unable to register .DLL/.so '", value, "': ");
        message += externalcallmanager()->error();
        // The loader looks for a name without '/' only in the library paths.
        if (!strchr(value, '/') && FileIdentity::Of(value).known)
          message += Quoted(" (give './", value, "' for the file in the working directory)");
        ArgumentError(message);
        return false;
      }
      plugins_.push_back(value);
      return true;
    case 'w':
      return CommandLine_Warning_Flags(value, WARNING_SUPPRESSED, true);
    case 'W':
      return CommandLine_Warning_Flags(value, WARNING_SUPPRESSED, false);
    case 'X':
      return CommandLine_Warning_Flags(value, WARNING_ABORT, true);
    case 'o':
      output_path_ = value;
      return true;
    case 'C': {
      double version = 0;
      bool number = Option_Double(value, &version);
      // Written so that a value that is no number fails too.
      if (!number || !(version >= 4 && version <= highest_version)) {
        String message("Invalid engine version number ", -1);
        // A number out of range is shown as it was parsed, so 9.0 appears as 9; text that is no
        // number is shown as typed.
        message += number ? Version_Text(version) : String(value, -1);
        ArgumentError(message);
        return false;
      }
      target_version = version;
      return true;
    }
    case 'p':
      return CommandLine_Pedantic_Flags(value, 0);
    case 'P':
      return CommandLine_Pedantic_Flags(value, 1);
    case 'd':
      declarations_ = true;
      return true;
    case 'L':
      line_list_ = true;
      return true;
    case 'D':
      // The whole value becomes the name that Is_Defined looks up; nothing is split off at an
      // equals sign.
      defines_.Insert(new String(value, -1));
      return true;
    case 'O': {
      long bytes = 0;
      if (!Option_Long(value, &bytes) || bytes <= 0) {
        ArgumentError(String("Invalid value for obfuscation bytes", -1));
        return false;
      }
      // A long can be wider than an int, so a larger value is cut to INT_MAX instead of wrapping
      // to a wrong or negative count.
      obfuscation_bytes = bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
      return true;
    }
    case 'f':
      // -1 means that neither -f nor -F was given, and as it has all bits set it cannot simply be
      // combined. -f alone gives 7 and -F alone 0; together they give 4 in either order (7 without
      // its low two bits, or 0 with bit 4 added).
      output_flags = output_flags == -1 ? 7 : output_flags | 4;
      return true;
    case 'F':
      output_flags = output_flags == -1 ? 0 : output_flags & ~3;
      return true;
    case 'A':
      function_access = 2;
      return true;
    default: {
      char option[2] = {letter, 0};
      ArgumentError(Quoted("Invalid option '-", option, "'"));
      return false;
    }
  }
}

// Sets or clears only the given bits, so suppression and abort are kept independently for a
// warning. Items are applied as they are read: in "3,200" warning 3 is already changed when 200 is
// refused.
bool CompilerApplication::CommandLine_Warning_Flags(char const* list, char bits, bool set) {
  if (Is_All(list)) {
    for (unsigned char& flags : warning_flags_) flags = set ? (flags | bits) : (flags & ~bits);
    return true;
  }
  char const* item = list;
  for (;;) {
    char const* comma = strchr(item, ',');
    int length = comma ? static_cast<int>(comma - item) : static_cast<int>(strlen(item));
    int error = 0;
    int number = OxelApplication::stoi(item, length, &error);
    if (error || number < 1 || number > kHighestWarning) {
      String message = Quoted("Invalid list of warning numbers '", list,
                              "'.  Must be 'all' or comma separated list of values between 1 and ");
      message += kHighestWarning;
      ArgumentError(message);
      return false;
    }
    unsigned char& flags = warning_flags_[number];
    flags = set ? (flags | bits) : (flags & ~bits);
    if (!comma) return true;
    item = comma + 1;
  }
}

// A nonzero which selects the error mask, zero the warning mask. Bits are only added, so repeated
// options accumulate.
bool CompilerApplication::CommandLine_Pedantic_Flags(char const* list, int which) {
  int& mask = which ? pedantic_error_ : pedantic_warn_;
  if (Is_All(list)) {
    mask = ~0;
    return true;
  }
  static struct {
    char const* keyword;
    int bit;
  } const kLevels[] = {
      {"scope", PEDANTIC_SCOPE},
      {"lock", PEDANTIC_LOCK},
      {"capture", PEDANTIC_CAPTURE},
      {"async", PEDANTIC_ASYNC},
  };
  char const* item = list;
  for (;;) {
    char const* comma = strchr(item, ',');
    int length = comma ? static_cast<int>(comma - item) : static_cast<int>(strlen(item));
    int bit = 0;
    // The lengths must agree as well, since an item ends at a comma and not at a zero. Without
    // that test "sc" would pass as "scope".
    for (auto const& level : kLevels)
      if (static_cast<int>(strlen(level.keyword)) == length && memcmpi(item, level.keyword, length) == 0)
        bit = level.bit;
    // Zero stands for no match, so a level added to the table needs a nonzero bit.
    if (!bit) {
      String message("Invalid pedantic option '", -1);
      message.cat(item, length);
      message += "'.  Must be 'all' or type 'ztc --help' for list of valid options.";
      ArgumentError(message);
      return false;
    }
    mask |= bit;
    if (!comma) return true;
    item = comma + 1;
  }
}

int CompilerApplication::Pedantic_Warn() { return pedantic_warn_; }

int CompilerApplication::Pedantic_Error() { return pedantic_error_; }

bool CompilerApplication::Is_Defined(char const* name, int length) {
  return defines_.Find(name, length) != nullptr;
}

bool CompilerApplication::Error_WillPrint(ErrorCode code) {
  // The two range tests must precede the array access, as codes outside 0 to 99 have no entry in
  // warning_flags_.
  if (code > kHighestWarning) return true;
  if (code < 0) return true;
  return !(warning_flags_[code] & WARNING_SUPPRESSED);
}

// Returns 0 for an error or a warning marked by -X, and 1 for a warning that is merely shown or
// suppressed. Suppression is tested first, so a warning that is both suppressed and marked to
// abort stays silent and returns 1.
int CompilerApplication::CompileError(ErrorCode code, char const* file, int line, String const& message) {
  bool warning = Is_Warning(code);
  // The test for a warning comes first so that an error code such as 118 never indexes the 100
  // flags.
  if (warning && (warning_flags_[code] & WARNING_SUPPRESSED)) return 1;
  String text(file ? file : "", -1);
  text += ":";
  text += line;
  text += warning ? ": CW_" : ": CE_";
  text += code;
  text += ": ";
  text += message;
  text += "\n";
  Error(text);
  if (!warning) return 0;
  return (warning_flags_[code] & WARNING_ABORT) ? 0 : 1;
}

bool CompilerApplication::ValidateOptions() {
  if (first_operand_ >= argc()) {
    ArgumentError(String("No input file specified", -1));
    return false;
  }
  // Each of the two options selects a different generator in Go, which builds just one.
  if (declarations_ && line_list_) {
    ArgumentError(String("Only one of -d or -L may be specified", -1));
    return false;
  }
  return true;
}

bool CompilerApplication::OpenOutput() {
  delete output_stream_;
  output_stream_ = nullptr;
  // Only a second pointer to the object in output_stream_, so it is cleared and never deleted
  // itself.
  held_output_ = nullptr;
  delete output_file_;
  output_file_ = nullptr;
  if (!placement_) placement_ = new OutputPlacement(filemanager());
  // Recorded before anything is opened, so Output_Refuses_Input knows the path by the time inputs
  // are read.
  replaced_.Add(output_path_);
  // The file that the output of whoever runs us replaces (ztc writes our
  // output to a temporary file): as much an output as our own.
  char const* caller_output = getenv(kReplacedOutputVariable);
  if (caller_output && *caller_output) {
    caller_output_ = caller_output;
    caller_replaced_.Add(caller_output);
  }
  placement_->Prepare(output_path_);
  // Written in place, the output gets its bytes once the run has read
  // everything: an include read later may be that very file. Opening a
  // regular file may cut it, so it is opened then too; a pipe or a device
  // is opened now, and a reader sees the end of a run that fails.
  if (placement_->in_place()) {
    // A seekable target stays closed here; Go opens it once the inputs have been read.
    if (!placement_->seekable() && !OpenPlacement()) return false;
    held_output_ = new HeldOutput();
    output_stream_ = held_output_;
    return true;
  }
  if (!OpenPlacement()) return false;
  output_stream_ = new FileOutput(output_file_);
  return true;
}

bool CompilerApplication::OpenPlacement() {
  output_file_ = placement_->Open(FILE_MODE_WRITE | FILE_MODE_CREATE | FILE_MODE_TRUNCATE);
  if (output_file_) return true;
  String message = Quoted("Unable to create '", output_path_, "': ");
  message += placement_->error();
  ArgumentError(message);
  // Lets Fail tell a calling program that the output was at fault and not the source.
  output_failed_ = true;
  return false;
}

// Fills the message and returns true when the path is an output of this run or of its caller. The
// caller's output is checked first, because that case also sets the flag behind a separate exit
// status in Fail.
bool CompilerApplication::Output_Refuses_Input(char const* path, String& message) {
  if (caller_replaced_.Contains(path)) {
    message = InputFiles::Refusal(caller_output_);
    caller_output_read_ = true;
    return true;
  }
  if (!replaced_.Contains(path)) return false;
  message = InputFiles::Refusal(output_path_);
  return true;
}

bool CompilerApplication::ReportShrunkInput() { return MappingGuard::ReportShrunk(this); }

// Closes stream and file before the placement is abandoned, and accepts being called before any of
// them exists. The result is the exit status: reading the caller's output outranks a failed
// output, which is reported apart from 1 only when kCallerVariable is set.
int CompilerApplication::Fail() {
  delete output_stream_;
  output_stream_ = nullptr;
  held_output_ = nullptr;
  if (output_file_) {
    delete output_file_;
    output_file_ = nullptr;
  }
  if (placement_) placement_->Abandon();
  // Tells the caller that its output would have overwritten an input, or
  // that the output itself failed.
  if (caller_output_read_) return kCallerOutputIsInput;
  return output_failed_ && getenv(kCallerVariable) ? kCallerOutputFailed : 1;
}

int CompilerApplication::FailWriting() {
  String message = Quoted("Unable to write '", output_path_, "': ");
  // The stream's error must be read here, since Fail deletes the stream.
  message += placement_->Failure(output_stream_->error());
  ArgumentError(message);
  output_failed_ = true;
  return Fail();
}

int CompilerApplication::Go() {
  // A negative result means the options were refused; otherwise it is the index of the first
  // operand in argv.
  first_operand_ = CommandLine_Parse();
  if (first_operand_ < 0) return Fail();
  if (done_) return 0;
  if (!ValidateOptions()) return Fail();
  if (!OpenOutput()) return Fail();

  FileCompilerParser* generator;
  if (declarations_)
    generator = new DoxygenCompilerParser(nullptr, output_stream_, externalcallmanager(), this);
  else if (line_list_)
    generator = new CoverageCompilerParser(nullptr, output_stream_, externalcallmanager(), this, output_flags,
                                           function_access);
  else
    generator = new FileCompilerParser(nullptr, output_stream_, externalcallmanager(), this, output_flags,
                                       function_access, PARSER_START_SOURCE, nullptr, nullptr, nullptr);
  for (int i = first_operand_; i < argc(); i++) {
    char const* operand = argv()[i];
    Tokenizer* tokenizer = new Tokenizer(filemanager());
    if (!tokenizer->Open(String(operand, -1))) {
      String message = Quoted("Unable to open '", operand, "': ");
      message += tokenizer->error;
      message += OptionOrderHint(operand);
      ArgumentError(message);
      // The tokenizer has not been handed to the generator yet, so it must be deleted here.
      delete tokenizer;
      delete generator;
      return Fail();
    }
    // Set_Tokenizer returns the tokenizer it replaces, which is finished with and deleted here.
    // The last one set stays with the generator.
    delete generator->Set_Tokenizer(tokenizer);
    // Must be known before Start, which compiles the file.
    if (i == argc() - 1) generator->Last_File();
    if (generator->Start()) {
      // The generator goes before Fail deletes the stream, because its destructor still writes to
      // it.
      delete generator;
      ReportShrunkInput();
      return Fail();
    }
  }
  // Deleting the generator writes what it still holds.
  delete generator;
  // Checked once the generator is gone but before the output is committed, so a run whose input
  // shrank leaves no finished output.
  if (ReportShrunkInput()) return Fail();
  long length;
  if (held_output_) {
    // A pipe or device was already opened by OpenOutput; a seekable file written in place is
    // opened, and perhaps cut, only now.
    if (!output_file_ && !OpenPlacement()) return Fail();
    if (!held_output_->Send(output_file_)) return FailWriting();
    length = held_output_->length();
  } else {
    // The flush comes first so that Tell counts the buffered bytes too; Commit is given this
    // length.
    if (output_stream_->Flush() < 0 || output_stream_->write_error()) return FailWriting();
    length = output_file_->Tell();
  }
  delete output_stream_;
  output_stream_ = nullptr;
  held_output_ = nullptr;
  // The file is closed before Commit, and the pointers are cleared so that a Fail after a refused
  // commit does not delete them again.
  delete output_file_;
  output_file_ = nullptr;
  if (!placement_->Commit(length)) {
    String message = Quoted("Unable to write '", output_path_, "': ");
    message += placement_->error();
    ArgumentError(message);
    output_failed_ = true;
    return Fail();
  }
  return 0;
}
