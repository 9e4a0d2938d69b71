#include "driver/compiler_frontend_application.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "core/app/output.h"
#include "core/files/file.h"
#include "core/files/file_identity.h"
#include "core/files/file_manager.h"
#include "core/files/owned_temporary_file.h"
#include "core/files/private_directory.h"

namespace {

char const kUsage[] =
    "Usage: %s [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -B <directory>   Location of builtin shared images\n"
    "                   (overrides ZTC_LIB environment variable)\n"
    "  -w <warning>     Suppress warning <warning>\n"
    "  -W <warning>     Enable otherwise supressed warning <warning>\n"
    "  -X <warning>     Abort compilation on warning <warning>\n"
    "  -o <filename>    Place the output of compilation in <filename>\n"
    "  -c               Compile only\n"
    "  -C <version>     Generate code compatible with <version>\n"
    "  -p <level>       Warn on various pedantic syntax issues\n"
    "  -P <level>       Error on various pedantic syntax issues\n"
    "  -d               Generate pseudo-C code suitable for use with Doxygen\n"
    "                   (implies -c)\n"
    "  -D <token>       Define a symbol to be detected by ZtIFDEF and ZtIFNDEF\n"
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

}  // namespace

CompilerFrontendApplication::CompilerFrontendApplication(int argc, char** argv)
    : ConsoleApplication(argc, argv),
      first_operand_(argc),
      target_version_(strtod("5.51", nullptr)),
      defines_(1) {}

CompilerFrontendApplication::~CompilerFrontendApplication() {}

bool CompilerFrontendApplication::CommandLine_Requires_Argument(char letter) {
  return strchr("BCDOPWXopw", letter) != nullptr && letter != '\0';
}

bool CompilerFrontendApplication::CommandLine_Requires_Argument(char const* name) {
  (void)name;
  return false;
}

bool CompilerFrontendApplication::CommandLine_Process_Option(char letter, char const* value) {
  switch (letter) {
    case 'B':
      plugin_directory_ = value;
      return true;
    case 'w':
      suppress_warnings_ = value;
      return true;
    case 'W':
      enable_warnings_ = value;
      return true;
    case 'X':
      abort_warnings_ = value;
      return true;
    case 'o':
      output_name_ = value;
      return true;
    case 'c':
      compile_only_ = true;
      return true;
    case 'C':
      // ztc1 judges the number; a value that is none would reach it as 0.
      if (!Option_Double(value, &target_version_)) {
        ArgumentError(String("Invalid engine version number ", -1) + value);
        return false;
      }
      return true;
    case 'p':
      pedantic_warnings_ = value;
      return true;
    case 'P':
      pedantic_errors_ = value;
      return true;
    case 'd':
      declarations_ = true;
      compile_only_ = true;
      return true;
    case 'D':
      defines_.Insert(new String(value, -1), LIST_LAST);
      return true;
    case 'O': {
      long bytes = 0;
      if (!Option_Long(value, &bytes)) {
        ArgumentError(String("Invalid value for obfuscation bytes", -1));
        return false;
      }
      obfuscation_bytes_ = bytes > INT_MAX ? INT_MAX : bytes < INT_MIN ? INT_MIN : static_cast<int>(bytes);
      return true;
    }
    case 'f':
      compress_ = true;
      return true;
    case 'F':
      no_output_ = true;
      return true;
    case 'A':
      private_ = true;
      return true;
    default: {
      String message("Invalid option '-", -1);
      message += letter;
      message += "'";
      ArgumentError(message);
      return false;
    }
  }
}

bool CompilerFrontendApplication::CommandLine_Process_Option_Long(char const* name, char const* value) {
  (void)value;
  if (strcmp(name, "help") == 0) {
    Write_Usage(kUsage);
    done_ = true;
    return true;
  }
  if (strcmp(name, "version") == 0) {
    Write_Version();
    done_ = true;
    return true;
  }
  ArgumentError(String("Invalid option '--", -1) + name + "'");
  return false;
}

int CompilerFrontendApplication::ValidateOptions() {
  if (first_operand_ >= argc_) {
    ArgumentError(String("No input file specified", -1));
    return 1;
  }
  // An option written after the sources reaches us as a source: say so
  // before anything is compiled.
  for (int i = first_operand_; i < argc_; i++) {
    char const* hint = OptionOrderHint(argv_[i]);
    struct stat status;
    if (*hint && stat(argv_[i], &status) != 0) {
      String why(lasterror(), -1);
      ArgumentError(String("Unable to open '", -1) + argv_[i] + "': " + why + hint);
      return 1;
    }
  }
  // An output replaces what stands at its name: never a source, this one's
  // or one compiled after it.
  InputFiles inputs;
  for (int i = first_operand_; i < argc_; i++) inputs.Add(argv_[i]);
  if (Output_Replaces(inputs)) return 1;
  // One output for several sources would hold only the last one's result,
  // and an earlier one's could stand where a later source includes it.
  if (output_name_ != nullptr && argc_ - first_operand_ > 1) {
    ArgumentError(String("Only one input file may be specified with -o", -1));
    return 1;
  }
  return 0;
}

bool CompilerFrontendApplication::Output_Replaces(InputFiles const& inputs) {
  String message;
  for (int i = first_operand_; i < argc_; i++) {
    if (inputs.Refuses(OutputName(argv_[i]).buffer, message)) {
      ArgumentError(message);
      return true;
    }
  }
  return false;
}

String CompilerFrontendApplication::OutputName(char const* source) const {
  if (output_name_ != nullptr) return String(output_name_, -1);
  // Only the file name has an extension: "./page" and "dir.d/f" keep their dots.
  char const* slash = strrchr(source, '/');
  char const* dot = strrchr(slash ? slash + 1 : source, '.');
  String name(source, dot ? static_cast<int>(dot - source) : static_cast<int>(strlen(source)));
  name += declarations_ ? ".h" : compile_only_ ? ".zta" : ".ztc";
  return name;
}

int CompilerFrontendApplication::Go() {
  first_operand_ = CommandLine_Parse();
  if (first_operand_ < 0) return 1;
  if (done_) return 0;
  if (ValidateOptions() != 0) return 1;
  if (!LocateDSOs() || Output_Replaces(plugin_files_)) return 1;

  // Every temporary file of the run, ztc1's own beside ours among them, lives
  // in a directory of the run's own, removed whole whatever ends a child;
  // there too the children note what they make elsewhere (beside an
  // output), for the run to remove after a child that was killed. With -c
  // or -d the run needs no file of its own, and goes on without one.
  PrivateDirectory directory;
  for (int i = first_operand_; i < argc_; i++) {
    char const* source = argv_[i];
    String output = OutputName(source);
    if (*directory.path() == 0) {
      if (directory.Make(TemporaryDirectory(), "ztc.")) {
        temporaries_.Make(directory.path());
      } else if (!compile_only_) {
        ArgumentError(directory.error());
        return 1;
      }
    }
    if (compile_only_) {
      if (!Compile(source, output.buffer)) return 1;
      continue;
    }
    FileManager* files = filemanager();
    String prefix(directory.path(), -1);
    prefix += files->pathseparator();
    prefix += "zta";
    OwnedTemporaryFile temporary(files, true);
    if (!temporary.Make(prefix.buffer)) {
      ArgumentError(String("Unable to create temporary file '", -1) + prefix + "': " + files->error());
      return 1;
    }
    // ztc1 writes the temporary file: it must still refuse to include the
    // file that the compiled program replaces.
    replaced_output_ = output.buffer;
    bool ok = Compile(source, temporary.name());
    replaced_output_ = nullptr;
    if (ok) temporary.Accept();
    ok = ok && Assemble(temporary.name(), output.buffer);
    temporary.Remove();
    if (!ok) return 1;
  }
  return 0;
}
