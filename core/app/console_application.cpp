#include "core/app/console_application.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/app/output.h"

void ConsoleApplication::PrepareProcess() {
  // A descriptor 0-2 closed by whoever started us would be the next file we
  // open: an output would take standard error's messages, or standard
  // output's, or be read as an input. /dev/null takes each such place first.
  for (int descriptor = 0; descriptor <= 2; descriptor++) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
      // Never run with a place open for a file to take.
      _exit(1);
    }
    if (opened != descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
  // A write past the file-size limit fails with EFBIG and is reported like
  // any failed write, its temporary file removed, instead of ending us.
  signal(SIGXFSZ, SIG_IGN);
}

ConsoleApplication::ConsoleApplication(int argc, char** argv)
    : output_(new ConsoleOutput(8192)), basename_(""), hostname_(new char[128]), argc_(argc), argv_(argv) {
  PrepareProcess();
  if (argc > 0 && argv && argv[0]) {
    char const* name = argv[0];
    basename_ = name;
    for (size_t i = strlen(name); i > 0; i--) {
      if (name[i - 1] == '/' || name[i - 1] == '\\') {
        basename_ = name + i;
        break;
      }
    }
  }
  hostname_[0] = 0;
  gethostname(hostname_, 128);
  // gethostname need not terminate a name it had to cut.
  hostname_[127] = 0;
}

ConsoleApplication::~ConsoleApplication() {
  delete output_;
  delete[] hostname_;
}

NetworkManager* ConsoleApplication::networkmanager() { return nullptr; }
FileManager* ConsoleApplication::filemanager() { return nullptr; }
ExternalLibraryManager* ConsoleApplication::librarymanager() { return nullptr; }
Configuration* ConsoleApplication::config() { return nullptr; }
char const* ConsoleApplication::basename() { return basename_; }
char const* ConsoleApplication::hostname() { return hostname_; }
Output* ConsoleApplication::output() { return output_; }

Output* ConsoleApplication::SetOutput(Output* output) {
  Output* previous = output_;
  output_ = output;
  return previous;
}

char* ConsoleApplication::Crypt(char const*, int, char const*, int*, int*) { return nullptr; }
char* ConsoleApplication::MakeSessionID(int*) { return nullptr; }
int ConsoleApplication::processid() { return 0; }
int ConsoleApplication::threadid() { return 0; }
char const* ConsoleApplication::lockhostname() { return hostname_; }
int ConsoleApplication::lockexpiration() { return 60; }
void ConsoleApplication::Sleep(int) {}
int ConsoleApplication::GetUserID() { return 0; }
int ConsoleApplication::SSL_Initialize(String*) { return 0; }
void* ConsoleApplication::SSL_GetFunction(char const*) { return nullptr; }

int ConsoleApplication::ResolvePath(char const* path, String& out, Oxel_PathType, String*) {
  out.assign(path ? path : "", -1);
  return 1;
}

int ConsoleApplication::CommandLine_Parse() {
  if (argc_ < 2) return 1;
  for (int j = 1; j < argc_; j++) {
    char const* arg = argv_[j];
    if (arg[0] != '-') return j;
    if (arg[1] == 0) continue;
    if (arg[1] == '-') {
      char const* name = arg + 2;
      char const* value = nullptr;
      if (CommandLine_Requires_Argument(name)) {
        if (j == argc_ - 1) {
          String message("Option '--", -1);
          message += name;
          message += "' requires an argument";
          ArgumentError(message);
          return -1;
        }
        value = argv_[++j];
      }
      if (!CommandLine_Process_Option_Long(name, value)) return -1;
      continue;
    }
    for (char const* letter = arg + 1; *letter; letter++) {
      if (CommandLine_Requires_Argument(*letter)) {
        // The letters after it, past any blanks, are its value ("-oout.zta"),
        // as every compiler reads them; a rest of blanks alone defers to the
        // next argument, as the driver passes "-p " and then the value.
        char const* rest = letter + 1;
        rest += strspn(rest, " \t");
        if (*rest != 0) {
          if (!CommandLine_Process_Option(*letter, rest)) return -1;
          break;
        }
        if (j == argc_ - 1) {
          String message("Option '-", -1);
          message += *letter;
          message += "' requires an argument";
          ArgumentError(message);
          return -1;
        }
        j++;
        if (!CommandLine_Process_Option(*letter, argv_[j])) return -1;
        break;
      }
      if (!CommandLine_Process_Option(*letter, nullptr)) return -1;
    }
  }
  return argc_;
}

char const* ConsoleApplication::OptionOrderHint(char const* operand) {
  return operand[0] == '-' && operand[1] != 0 ? " (options come before the input files)" : "";
}

bool ConsoleApplication::Option_Double(char const* text, double* value) {
  char* end = nullptr;
  *value = strtod(text, &end);
  return end != text;
}

bool ConsoleApplication::Option_Long(char const* text, long* value) {
  char* end = nullptr;
  *value = strtol(text, &end, 10);
  return end != text;
}

int ConsoleApplication::ArgumentError(String const& message) {
  String line(basename(), -1);
  line += ": ";
  line += message;
  line += "\n";
  return Error(line);
}

void ConsoleApplication::Write_Usage(char const* format) {
  char const* base = basename();
  int n = snprintf(nullptr, 0, format, base);
  if (n < 0) return;
  char* text = new char[n + 1];
  snprintf(text, n + 1, format, base);
  output()->Write(text, n);
  output()->Flush();
  delete[] text;
}

void ConsoleApplication::Write_Version() {
  output()->Write("5.51\n", 5);
  output()->Flush();
}

bool ConsoleApplication::FlushStandardOutput(String* error) {
  output()->Flush();
  errno = 0;
  int failure = fflush(stdout) == 0 ? 0 : errno ? errno : EIO;
  ConsoleOutput* console = dynamic_cast<ConsoleOutput*>(output());
  // A write that failed earlier is the cause; the flush only sees its trace.
  if (console && console->write_errno()) failure = console->write_errno();
  if (!failure && ferror(stdout)) failure = EIO;
  if (failure && error) error->assign(strerror(failure), -1);
  return failure == 0;
}

int ConsoleApplication::Finish(int status) {
  String error;
  bool written = FlushStandardOutput(&error);
  // Closing a copy of the descriptor reports what the system delays until
  // the close (NFS), and stdout stays usable for whatever runs after us.
  if (written) {
    int copy = dup(fileno(stdout));
    if (copy >= 0 && close(copy) != 0 && errno != EINTR) {
      error.assign(strerror(errno), -1);
      written = false;
    }
  }
  if (!written && status == 0) {
    ArgumentError(String("Unable to write standard output: ", -1) + error);
    status = 1;
  }
  return status;
}
