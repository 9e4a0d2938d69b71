#include "driver/unix_compiler_frontend_application.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/app/output.h"
#include "core/files/replaced_output.h"
#include "core/files/signal_cleanup.h"
#include "core/files/unix_file_manager.h"

UNIXCompilerFrontendApplication::UNIXCompilerFrontendApplication(int argc, char** argv)
    : CompilerFrontendApplication(argc, argv), files_(new UNIXFileManager(this)), plugins_(1) {}

UNIXCompilerFrontendApplication::~UNIXCompilerFrontendApplication() { delete files_; }

FileManager* UNIXCompilerFrontendApplication::filemanager() { return files_; }

char const* UNIXCompilerFrontendApplication::lasterror() {
  char const* text = strerror(errno);
  return text != nullptr && *text != '\0' ? text : "Unknown error";
}

char const* UNIXCompilerFrontendApplication::TemporaryDirectory() { return "/tmp"; }

bool UNIXCompilerFrontendApplication::LocateDSOs() {
  char const* directory = plugin_directory_ ? plugin_directory_ : getenv("ZTC_LIB");
  if (directory == nullptr) {
    ArgumentError(String("Unable to locate DSOs.  Set ZTC_LIB or use the -B option.", -1));
    return false;
  }
  return LocateDSOs(directory);
}

bool UNIXCompilerFrontendApplication::LocateDSOs(char const* directory) {
  DIR* dir = opendir(directory);
  if (dir == nullptr) {
    ArgumentError(String("Unable to locate DSOs in '", -1) + directory + "': " + lasterror());
    return false;
  }
  while (struct dirent* entry = readdir(dir)) {
    size_t length = strlen(entry->d_name);
    if (length <= 3 || strcmp(entry->d_name + length - 3, ".so") != 0) continue;
    String* path = new String(directory, -1);
    *path += "/";
    *path += entry->d_name;
    plugins_.Insert(path, LIST_LAST);
    plugin_files_.Add(path->buffer);
  }
  closedir(dir);
  return true;
}

std::vector<String> UNIXCompilerFrontendApplication::CompilerArguments(char const* source, char const* output) {
  std::vector<String> arguments;
  auto add = [&arguments](char const* text) { arguments.emplace_back(text, -1); };
  add("ztc1");
  add("-o");
  add(output);
  for (String* plugin = plugins_.First(); plugin != nullptr; plugin = plugins_.Next()) {
    add("-b");
    arguments.push_back(*plugin);
  }
  for (String* define = defines_.First(); define != nullptr; define = defines_.Next()) {
    add("-D");
    arguments.push_back(*define);
  }
  char const* warnings[3][2] = {{"-w", suppress_warnings_}, {"-W", enable_warnings_}, {"-X", abort_warnings_}};
  for (auto& option : warnings) {
    if (option[1] == nullptr) continue;
    add(option[0]);
    add(option[1]);
  }
  // Any value that is not 5.51 itself, NaN included, goes to ztc1.
  if (!(target_version_ == strtod("5.51", nullptr))) {
    char text[10];
    snprintf(text, sizeof text, "%f", target_version_);
    add("-C");
    add(text);
  }
  if (obfuscation_bytes_ != 0) {
    char text[16];
    snprintf(text, sizeof text, "%d", obfuscation_bytes_);
    add("-O");
    add(text);
  }
  if (declarations_) add("-d");
  if (compress_) add("-f");
  if (no_output_) add("-F");
  if (private_) add("-A");
  // ztc1 reads the letter and passes over the blank.
  if (pedantic_warnings_ != nullptr) {
    add("-p ");
    add(pedantic_warnings_);
  }
  if (pedantic_errors_ != nullptr) {
    add("-P ");
    add(pedantic_errors_);
  }
  // ztc1 would read a source named like an option as one.
  if (source[0] == '-') arguments.emplace_back(String("./", -1) + source);
  else add(source);
  return arguments;
}

bool UNIXCompilerFrontendApplication::Compile(char const* source, char const* output) {
  return Run("ztc1", CompilerArguments(source, output));
}

bool UNIXCompilerFrontendApplication::Assemble(char const* input, char const* output) {
  std::vector<String> arguments;
  for (char const* text : {"ztasm", "-o", output, input}) arguments.emplace_back(text, -1);
  return Run("ztasm", arguments);
}

bool UNIXCompilerFrontendApplication::Run(char const* program, std::vector<String> const& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  static char empty[] = "";
  for (String const& argument : arguments) argv.push_back(argument.buffer ? argument.buffer : empty);
  argv.push_back(nullptr);

  // Named after this program, with where the child was looked for: a user who
  // has not put the toolchain on PATH learns why.
  auto cannot_start = [this, program](char const* reason, bool searched) {
    String message("Unable to execute ", -1);
    message += program;
    message += ": ";
    message += reason;
    if (searched) {
      message += " (";
      message += basename();
      message += " looks for ";
      message += program;
      message += " in the directories of PATH)";
    }
    ArgumentError(message);
  };

  // Our pending output goes first: the child's would land before it, or the
  // child would write it a second time.
  FlushStandardOutput();
  pid_t pid = SignalCleanup::Fork();
  if (pid == 0) {
    NameReplacedOutput(replaced_output_);
    temporaries_.NameToChild();
    execvp(program, argv.data());
    cannot_start(strerror(errno), true);
    _exit(1);
  }
  if (pid < 0) {
    cannot_start(lasterror(), false);
    return false;
  }
  int status = 0;
  bool succeeded = SignalCleanup::Wait(pid, &status);
  // A child killed outright left what it was making; any other end removed it.
  temporaries_.ChildEnded(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  if (succeeded) return true;
  // A child killed (out of memory, a crash) has said nothing of its own.
  String death = SignalCleanup::Death(program, status);
  if (death.length > 0) ArgumentError(death);
  return false;
}
