// A console program for the end-to-end tests of command-line handling: it
// echoes every option hook call and operand on standard output.
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "core/app/console_application.h"
#include "core/app/output.h"
#include "core/files/unix_file_manager.h"
#include "core/strings/decimal_context.h"

namespace {

char const kUsage[] =
    "Usage: %s [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -a, -b, -c       Flags\n"
    "  -o <value>       An option with a value\n"
    "  --flag           A long flag\n"
    "  --name <value>   A long option with a value\n";

// Go drives a run: the option hooks echo what they accept and refuse the rest through
// ArgumentError, then Go echoes the operands left over.
class ProbeApplication : public ConsoleApplication {
 public:
  using ConsoleApplication::ConsoleApplication;

  int Go() {
    int first = CommandLine_Parse();
    // A negative result means that parsing failed; otherwise it is the index in argv_ of the first
    // operand.
    if (first < 0) return 1;
    // After help or version the run succeeds without echoing operands.
    if (done_) return 0;
    for (int i = first; i < argc_; i++) Print("operand ", argv_[i]);
    return 0;
  }

  // Must agree with kUsage: o and name are the options that take a value.
  bool CommandLine_Requires_Argument(char letter) override { return letter == 'o'; }
  bool CommandLine_Requires_Argument(char const* name) override { return strcmp(name, "name") == 0; }

  bool CommandLine_Process_Option(char letter, char const* value) override {
    if (letter != 'a' && letter != 'b' && letter != 'c' && letter != 'o') {
      String message("Invalid option '-", -1);
      message += letter;
      message += "'";
      ArgumentError(message);
      return false;
    }
    // The third element ends the text, so letter 'o' gives "-o".
    char option[3] = {'-', letter, 0};
    // Without a value both later pieces are null, so 'a' prints "-a" with no trailing space, while
    // 'o' with x prints "-o x".
    Print(option, value ? " " : nullptr, value);
    return true;
  }

  bool CommandLine_Process_Option_Long(char const* name, char const* value) override {
    if (strcmp(name, "help") == 0) {
      Write_Usage(kUsage);
      done_ = true;
    } else if (strcmp(name, "version") == 0) {
      Write_Version();
      done_ = true;
    } else if (strcmp(name, "name") == 0 || strcmp(name, "flag") == 0 || *name == 0) {
      // An empty name is accepted too and prints as a bare "--", followed by its value if there is
      // one.
      Print("--", name, value ? " " : nullptr, value);
    } else {
      String message("Invalid option '--", -1);
      message += name;
      message += "'";
      ArgumentError(message);
      return false;
    }
    return true;
  }

 private:
  // Writes the non-null pieces and a newline.
  void Print(char const* a, char const* b = nullptr, char const* c = nullptr, char const* d = nullptr) {
    // Null pieces are skipped rather than ending the loop, so a gap between two texts does no
    // harm.
    for (char const* piece : {a, b, c, d})
      if (piece) output()->Write(piece, -1);
    output()->Write("\n", 1);
  }

  bool done_ = false;
};

class UNIXProbeApplication : public ProbeApplication {
 public:
  // The manager receives this while the object is still being constructed, with files_ not yet
  // set.
  UNIXProbeApplication(int argc, char** argv) : ProbeApplication(argc, argv), files_(new UNIXFileManager(this)) {}
  ~UNIXProbeApplication() override { delete files_; }
  FileManager* filemanager() override { return files_; }
  char const* lasterror() override { return strerror(errno); }

 private:
  UNIXFileManager* files_;
};

}  // namespace

int main(int argc, char** argv) {
  // Comes before the application is constructed, so the decimal context is ready for everything it
  // does.
  Oxel_MPD_Context_Init();
  UNIXProbeApplication app(argc, argv);
  return app.Finish(app.Go());
}
