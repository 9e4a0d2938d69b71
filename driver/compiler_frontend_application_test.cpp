/*
 * Runs the POSIX driver with its child programs replaced by a log, and checks command lines, exit
 * status and messages without starting ztc1 or ztasm. Each test builds a LoggingFrontend from
 * option strings, calls Go() or one of its steps, and compares the recorded calls. Scratch
 * directories supply the plug-ins and receive the temporary files. While a LoggingFrontend lives
 * it has replaced the application's output, so its captured text must be read before it is
 * destroyed.
 */
#include "driver/compiler_frontend_application.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app/output.h"
#include "driver/unix_compiler_frontend_application.h"

namespace {

// Keeps what the application writes, standard output and errors apart.
class CapturedOutput : public Output {
 public:
  // A negative length means that data ends at its NUL; otherwise exactly length bytes are kept.
  long Write(char const* data, int length) override {
    if (length < 0) length = static_cast<int>(strlen(data));
    out.append(data, length);
    return length;
  }
  long Write_Error(char const* data, int length) override {
    if (length < 0) length = static_cast<int>(strlen(data));
    err.append(data, length);
    return length;
  }
  int Flush() override { return 1; }
  using Output::Flush;
  int type() override { return 0; }
  std::string out, err;
};

// A scratch directory, removed with what it holds.
class Scratch {
 public:
  // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
  Scratch() {
    char pattern[] = "/tmp/ztc_test.XXXXXX";
    path = mkdtemp(pattern);
  }
  ~Scratch() { EXPECT_EQ(system(("rm -rf '" + path + "'").c_str()), 0); }
  void Touch(std::string const& name) const { fclose(fopen((path + "/" + name).c_str(), "w")); }
  std::string path;
};

// The driver with its children replaced by a log; ztc1 fails for a source
// whose name holds "bad". Temporary files go to a scratch directory.
class LoggingFrontend : public UNIXCompilerFrontendApplication {
 public:
  // The base class needs argc and argv before any member of this class exists, so Argv builds them
  // on the heap first and the private constructor takes them over.
  LoggingFrontend(std::vector<std::string> const& args, std::string temporary)
      : LoggingFrontend(Argv(args), std::move(temporary)) {}
  // Puts the former output back and deletes the one it displaces, so captured must not be used
  // afterwards.
  ~LoggingFrontend() override { delete SetOutput(previous_); }

  char const* TemporaryDirectory() override { return temporary_.c_str(); }
  bool Compile(char const* source, char const* output) override {
    std::string line;
    // The bar after every argument shows where each ends, blanks included: "-p " is logged as "-p
    // |". Log also relies on it to find the end of a path.
    for (String const& argument : CompilerArguments(source, output)) line += std::string(argument.buffer) + "|";
    Log(line);
    // The temporary file exists while ztc1 runs.
    if (strncmp(output, temporary_.c_str(), temporary_.size()) == 0) {
      EXPECT_EQ(access(output, R_OK | W_OK), 0);
    }
    return strstr(source, "bad") == nullptr;
  }
  // Logs the arguments in the order the real Assemble passes them. It cannot fail, so a status of
  // 1 comes from Compile or from the driver's own checks.
  bool Assemble(char const* input, char const* output) override {
    Log(std::string("ztasm|-o|") + output + "|" + input + "|");
    return true;
  }

  std::vector<std::string> calls;
  CapturedOutput* captured;

 private:
  struct Args {
    std::vector<std::string> texts;
    std::vector<char*> argv;
  };
  // The pointers lead into the strings themselves, so they are taken only once texts has stopped
  // growing. For {"a.zt"} argv holds three entries, the last one null, while argc, taken from
  // texts, is 2.
  static Args* Argv(std::vector<std::string> const& args) {
    Args* a = new Args;
    a->texts.push_back("/usr/bin/ztc");
    a->texts.insert(a->texts.end(), args.begin(), args.end());
    for (std::string& text : a->texts) a->argv.push_back(text.data());
    a->argv.push_back(nullptr);
    return a;
  }
  LoggingFrontend(Args* args, std::string temporary)
      : UNIXCompilerFrontendApplication(static_cast<int>(args->texts.size()), args->argv.data()),
        args_(args),
        temporary_(std::move(temporary)) {
    captured = new CapturedOutput;
    previous_ = SetOutput(captured);
  }
  void Log(std::string line) {
    // Temporary names vary with what the directory already holds.
    size_t at = line.find(temporary_);
    while (at != std::string::npos) {
      // Replaces the path up to the next bar: "-o|/tmp/ztc_test.AAAAAA/ztc.x1y2z3|a.zt|" becomes
      // "-o|TMP|a.zt|". Plug-in paths stay as they are because their scratch directory has another
      // name.
      size_t end = line.find('|', at);
      line.replace(at, end - at, "TMP");
      at = line.find(temporary_);
    }
    calls.push_back(line);
  }

  std::unique_ptr<Args> args_;
  std::string temporary_;
  Output* previous_;
};

// A version of 5.51 and an -O of 0 are left out of the command line, and the last of repeated -C
// or -w options wins while every -D is kept. The value -1e300 arrives as -10000000 because
// CompilerArguments prints it into ten bytes: nine characters and the NUL.
TEST(CompilerFrontend, CompilerArgumentsInTheirFixedOrder) {
  Scratch plugins;
  plugins.Touch("one.so");
  struct Case {
    std::vector<std::string> args;
    char const* compile;
  } cases[] = {
      {{"a.zt"}, "ztc1|-o|TMP|-b|PLUGINS/one.so|a.zt|"},
      {{"-p", "all", "-P", "lock", "-A", "-w", "1", "-D", "X", "-D", "Y", "-w", "2", "-X", "3", "-W", "4", "a.zt"},
       "ztc1|-o|TMP|-b|PLUGINS/one.so|-D|X|-D|Y|-w|2|-W|4|-X|3|-A|-p |all|-P |lock|a.zt|"},
      {{"-fFA", "a.zt"}, "ztc1|-o|TMP|-b|PLUGINS/one.so|-f|-F|-A|a.zt|"},
      {{"-C", "5.51", "-O", "0", "a.zt"}, "ztc1|-o|TMP|-b|PLUGINS/one.so|a.zt|"},
      {{"-C", "5.5", "-O", "-2", "a.zt"}, "ztc1|-o|TMP|-b|PLUGINS/one.so|-C|5.500000|-O|-2|a.zt|"},
      {{"-C", "5.5abc", "-O", "12abc", "a.zt"}, "ztc1|-o|TMP|-b|PLUGINS/one.so|-C|5.500000|-O|12|a.zt|"},
      {{"-C", "nan", "a.zt"}, "ztc1|-o|TMP|-b|PLUGINS/one.so|-C|nan|a.zt|"},
      {{"-O", "99999999999", "a.zt"}, "ztc1|-o|TMP|-b|PLUGINS/one.so|-O|2147483647|a.zt|"},
      {{"-C", "-1e300", "a.zt"}, "ztc1|-o|TMP|-b|PLUGINS/one.so|-C|-10000000|a.zt|"},
      {{"-C", "5.6", "-C", "5.51", "a.zt"}, "ztc1|-o|TMP|-b|PLUGINS/one.so|a.zt|"},
      {{"-d", "-o", "out", "a.zt"}, "ztc1|-o|out|-b|PLUGINS/one.so|-d|a.zt|"},
  };
  Scratch temporary;
  for (Case const& c : cases) {
    std::vector<std::string> args = {"-B", plugins.path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    LoggingFrontend ztc(args, temporary.path);
    EXPECT_EQ(ztc.Go(), 0) << ztc.captured->err;
    ASSERT_FALSE(ztc.calls.empty());
    std::string compile = ztc.calls[0];
    // The directory name differs on every run, so it is replaced before comparing. The search must
    // succeed, since replace throws on npos.
    compile.replace(compile.find(plugins.path), plugins.path.size(), "PLUGINS");
    EXPECT_EQ(compile, c.compile);
  }
}

// An -o value beats -d, and -d beats -c. Only the last extension goes, so a.b.zt gives a.b.ztc.
TEST(CompilerFrontend, OutputNames) {
  struct Case {
    std::vector<std::string> options;
    char const* source;
    char const* output;
  } cases[] = {
      {{}, "page.zt", "page.ztc"},
      {{}, "page", "page.ztc"},
      {{}, "a.b.zt", "a.b.ztc"},
      {{}, "./page", "./page.ztc"},        // a dot of a directory is no extension
      {{}, "dir.d/f", "dir.d/f.ztc"},
      {{}, "dir.d/f.zt", "dir.d/f.ztc"},
      {{"-c"}, "page.zt", "page.zta"},
      {{"-d"}, "page.zt", "page.h"},
      {{"-c", "-d"}, "page.zt", "page.h"},
      {{"-o", "x.bin"}, "page.zt", "x.bin"},
      {{"-d", "-o", "x.bin"}, "page.zt", "x.bin"},
  };
  for (Case const& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(c.source);
    LoggingFrontend ztc(args, "/tmp");
    // OutputName reads the fields that the options set, so parsing comes first. No source file has
    // to exist for it.
    EXPECT_GT(ztc.CommandLine_Parse(), 0);
    EXPECT_STREQ(ztc.OutputName(c.source).buffer, c.output) << c.source;
  }
}

// The plug-in directory is empty, so no -b appears. A failing source is not assembled and ends the
// run before the next one; with -c ztc1 writes the output directly and ztasm is not called.
TEST(CompilerFrontend, EachSourceThroughATemporaryFileUntilOneFails) {
  Scratch plugins, temporary;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> calls;
  } cases[] = {
      {{"a.zt", "b.zt"},
       0,
       {"ztc1|-o|TMP|a.zt|", "ztasm|-o|a.ztc|TMP|", "ztc1|-o|TMP|b.zt|", "ztasm|-o|b.ztc|TMP|"}},
      {{"a.zt", "bad.zt", "c.zt"}, 1, {"ztc1|-o|TMP|a.zt|", "ztasm|-o|a.ztc|TMP|", "ztc1|-o|TMP|bad.zt|"}},
      {{"-c", "bad.zt", "c.zt"}, 1, {"ztc1|-o|bad.zta|bad.zt|"}},
      {{"-c", "a.zt", "c.zt"}, 0, {"ztc1|-o|a.zta|a.zt|", "ztc1|-o|c.zta|c.zt|"}},
      // One output for several sources is refused before anything runs.
      {{"-o", "x.ztc", "a.zt", "c.zt"}, 1, {}},
      {{"-d", "-o", "x.h", "a.zt", "c.zt"}, 1, {}},
  };
  for (Case const& c : cases) {
    std::vector<std::string> args = {"-B", plugins.path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    LoggingFrontend ztc(args, temporary.path);
    EXPECT_EQ(ztc.Go(), c.status);
    EXPECT_EQ(ztc.calls, c.calls);
    // rmdir refuses a directory that still holds something, so it succeeds only if Go() removed
    // its temporary files, even after a failed compilation. The check runs while ztc still exists,
    // so its destructor cannot hide a leftover. The directory is made again for the next case.
    EXPECT_EQ(system(("rmdir '" + temporary.path + "' && mkdir '" + temporary.path + "'").c_str()), 0)
        << "a temporary file was left behind";
  }
}

TEST(CompilerFrontend, NoTemporaryFileNoCompilation) {
  Scratch plugins;
  LoggingFrontend ztc({"-B", plugins.path, "a.zt"}, plugins.path + "/missing");
  EXPECT_EQ(ztc.Go(), 1);
  // The message names the file and the reason.
  EXPECT_EQ(ztc.captured->err, "ztc: Unable to create temporary file '" + plugins.path +
                                   "/missing/ztc.XXXXXX': No such file or directory\n");
  EXPECT_TRUE(ztc.calls.empty());
}

// The match is case-sensitive and needs a name longer than the extension, so b.SO and .so are
// passed over. Only the name counts: the directory f.so is listed too.
TEST(CompilerFrontend, PluginsAreTheEntriesNamedLikeLibraries) {
  Scratch plugins;
  for (char const* name : {"a.so", "b.SO", ".so", "c.so.1", "libd.so", "e.sox", "so"}) plugins.Touch(name);
  ASSERT_EQ(mkdir((plugins.path + "/f.so").c_str(), 0777), 0);
  for (std::string directory : {plugins.path, plugins.path + "/"}) {
    // The vector is spelled out because a bare {} could also become a null Args pointer for the
    // private constructor.
    LoggingFrontend ztc(std::vector<std::string>{}, "/tmp");
    ASSERT_TRUE(ztc.LocateDSOs(directory.c_str()));
    std::vector<std::string> found;
    for (String* path = ztc.plugins().First(); path; path = ztc.plugins().Next()) found.push_back(path->buffer);
    // readdir promises no order, so both lists are compared sorted.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = {directory + "/a.so", directory + "/f.so", directory + "/libd.so"};
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
