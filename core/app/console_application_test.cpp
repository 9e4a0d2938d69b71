/*
 * Drives ConsoleApplication through a subclass whose hooks log their calls and whose output lands
 * in one shared string. A test builds an argv with Args, constructs the application over it, runs
 * a method, and compares the log, the captured text and the result. Constructing a HookApplication
 * empties the shared string, so text from an earlier case does not leak into the next.
 */
#include "core/app/console_application.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/app/output.h"

namespace {

// Shared by the whole file because the capture callback is a plain function with no object to
// write to.
std::string errors;
int capture(char const* data, int length) {
  errors.append(data, length);
  return length;
}

// Records each hook call; 'o' and "name" take values, 'f' fails.
class HookApplication : public ConsoleApplication {
 public:
  HookApplication(int argc, char** argv) : ConsoleApplication(argc, argv) {
    // SetOutput hands back the console output made by the base constructor, which must be deleted
    // here; the base destructor deletes the replacement.
    delete SetOutput(new NullOutput(capture));
    errors.clear();
  }
  char const* lasterror() override { return "none"; }
  bool CommandLine_Requires_Argument(char letter) override { return letter == 'o'; }
  bool CommandLine_Requires_Argument(char const* name) override { return std::string(name) == "name"; }
  bool CommandLine_Process_Option(char letter, char const* value) override {
    // Logged before the result is decided, so a failing 'f' still appears in calls.
    calls += std::string("-") + letter + (value ? "=" + std::string(value) : "") + " ";
    return letter != 'f';
  }
  bool CommandLine_Process_Option_Long(char const* name, char const* value) override {
    calls += "--" + std::string(name) + (value ? "=" + std::string(value) : "") + " ";
    return true;
  }
  std::string calls;
};

// Owns writable argument strings and a null-terminated pointer array over them, the shape main
// receives. It must outlive the application, which keeps argv and a base name pointing into
// argv[0]. A copy would still point into the strings of the object it was copied from.
struct Args {
  explicit Args(std::vector<std::string> list) : strings(std::move(list)) {
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(strings.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> strings;
  std::vector<char*> pointers;
};

// Both slash kinds separate, and the later one wins: "a\\b/c" gives "c". For "dir/" the scan stops
// at the final slash, so the name is the empty text after it.
TEST(ConsoleApplication, BaseNameFollowsTheLastSeparator) {
  struct {
    char const* argv0;
    char const* base;
  } cases[] = {{"/usr/bin/tool", "tool"}, {"tool", "tool"},  {"C:\\bin\\tool", "tool"},
               {"a\\b/c", "c"},           {"a/b\\c", "c"}, {"dir/", ""},
               {"", ""}};
  for (auto const& c : cases) {
    Args args({c.argv0});
    HookApplication app(args.argc(), args.argv());
    EXPECT_STREQ(app.basename(), c.base) << c.argv0;
  }
  // With no argv[0] the base name keeps its initial empty text.
  HookApplication none(0, nullptr);
  EXPECT_STREQ(none.basename(), "");
}

TEST(ConsoleApplication, ArgumentErrorIsOneLineWithTheBaseName) {
  // In all three the value is missing from the last argument: "-o " has nothing left once its
  // blank is skipped. "-ao" runs the 'a' hook before the error is found.
  for (char const* last : {"-o", "-ao", "-o "}) {
    Args args({"/opt/x/ztool", last});
    HookApplication app(args.argc(), args.argv());
    EXPECT_EQ(app.CommandLine_Parse(), -1) << last;
    EXPECT_EQ(app.calls, last[1] == 'a' ? "-a " : "") << last;
    EXPECT_EQ(errors, "ztool: Option '-o' requires an argument\n") << last;
  }
  Args args({"/opt/x/ztool"});
  HookApplication app(args.argc(), args.argv());
  errors.clear();
  EXPECT_EQ(app.ArgumentError(String("Invalid option '-q'", -1)), 0);
  EXPECT_EQ(errors, "ztool: Invalid option '-q'\n");
}

TEST(ConsoleApplication, UsageCarriesTheBaseNameAndVersionIsOneLine) {
  Args args({"/opt/x/ztool"});
  HookApplication app(args.argc(), args.argv());
  // The text passes through snprintf as a format, so a literal percent sign must be doubled.
  app.Write_Usage("Usage: %s [options] file...\n  -o <file>  100%% kept\n");
  EXPECT_EQ(errors, "Usage: ztool [options] file...\n  -o <file>  100% kept\n");
  errors.clear();
  app.Write_Version();
  EXPECT_EQ(errors, "5.51\n");
}

// The result is the index of the first operand, argc when there is none, or -1. In "-aoXYZ" the
// 'a' is handled first, then 'o' takes "XYZ" from the same argument, so "out" at index 2 is the
// first operand. In "-afb" the hook refuses 'f', so 'b' is never seen.
TEST(ConsoleApplication, ParsingStopsAtAFailingHookOrTheFirstOperand) {
  // A lone "-" is skipped, while "--" reaches the long hook with an empty name and does not end
  // the options. An empty next argument is a valid value, and "--x=y" is passed on whole, not
  // split at the equals sign.
  struct {
    std::vector<std::string> args;
    int result;
    char const* calls;
  } cases[] = {
      {{"p"}, 1, ""},
      {{"p", "-ab", "--", "file"}, 3, "-a -b -- "},
      {{"p", "-", "file"}, 2, ""},
      {{"p", "-aoXYZ", "out", "in"}, 2, "-a -o=XYZ "},
      {{"p", "-o", "-a"}, 3, "-o=-a "},
      {{"p", "-o-a", "in"}, 2, "-o=-a "},
      {{"p", "-ao ", "out", "in"}, 3, "-a -o=out "},
      {{"p", "-o \t", "out"}, 3, "-o=out "},
      {{"p", "-o x y", "in"}, 2, "-o=x y "},
      {{"p", "-o", "", "in"}, 3, "-o= "},
      {{"p", "--name", "v", "--x=y"}, 4, "--name=v --x=y "},
      {{"p", "file", "-v"}, 1, ""},
      {{"p", "-afb", "x"}, -1, "-a -f "},
  };
  for (auto& c : cases) {
    Args args(c.args);
    HookApplication app(args.argc(), args.argv());
    EXPECT_EQ(app.CommandLine_Parse(), c.result) << c.args.size();
    EXPECT_EQ(app.calls, c.calls);
    // Holds for the -1 case too: the parser adds no message when a hook refuses an option.
    EXPECT_EQ(errors, "");
  }
}

TEST(ConsoleApplication, FixedAnswers) {
  Args args({"prog"});
  HookApplication app(args.argc(), args.argv());
  char expected[256] = {};
  gethostname(expected, sizeof expected);
  // Cut at 127 characters as the constructor does, so that a longer host name still compares
  // equal.
  expected[127] = 0;
  EXPECT_STREQ(app.hostname(), expected);
  // Compares pointers: both getters return the same buffer.
  EXPECT_EQ(app.lockhostname(), app.hostname());
  EXPECT_EQ(app.processid(), 0);
  EXPECT_EQ(app.threadid(), 0);
  EXPECT_EQ(app.lockexpiration(), 60);
  EXPECT_EQ(app.config(), nullptr);
  EXPECT_EQ(app.filemanager(), nullptr);
  EXPECT_EQ(app.librarymanager(), nullptr);
  EXPECT_EQ(app.networkmanager(), nullptr);
  EXPECT_EQ(app.GetUserID(), 0);
  EXPECT_EQ(app.Crypt("a", 1, "b", nullptr, nullptr), nullptr);
  String error("kept", -1);
  EXPECT_EQ(app.SSL_Initialize(&error), 0);
  // The error string must be left as it was, not cleared.
  EXPECT_STREQ(error.buffer, "kept");

  String out;
  // The ".." stays, because the path is copied and not normalised.
  EXPECT_EQ(app.ResolvePath("/a/../b", out, OXEL_PATH_TEMP, nullptr), 1);
  EXPECT_STREQ(out.buffer, "/a/../b");
  EXPECT_EQ(app.ResolvePath(nullptr, out, OXEL_PATH_DATA, nullptr), 1);
  EXPECT_STREQ(out.buffer, "");

  Output* mine = new NullOutput(nullptr);
  Output* previous = app.SetOutput(mine);
  EXPECT_EQ(app.output(), mine);
  // SetOutput never deletes. Putting the first output back lets the destructor free it, and leaves
  // this test to free its own.
  EXPECT_EQ(app.SetOutput(previous), mine);
  delete mine;
}

TEST(ConsoleApplication, StartUpFillsClosedStandardDescriptorsWithDevNull) {
  // In a child: the test's own descriptors stay as they are.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Descriptor 1 stays open, so the start-up loop must both fill gaps and step over a descriptor
    // in use.
    close(0);
    close(2);
    Args args({"tool"});
    HookApplication app(args.argc(), args.argv());
    // st_rdev names the device behind a special file, so equal values show that the descriptor is
    // /dev/null itself.
    struct stat null_device, in, err;
    bool ok = stat("/dev/null", &null_device) == 0 && fstat(0, &in) == 0 && fstat(2, &err) == 0 &&
              in.st_rdev == null_device.st_rdev && err.st_rdev == null_device.st_rdev &&
              (fcntl(0, F_GETFL) & O_ACCMODE) == O_RDONLY && (fcntl(2, F_GETFL) & O_ACCMODE) == O_WRONLY;
    // The next file opened takes a descriptor above the standard ones.
    int next = open("/dev/null", O_RDONLY);
    struct sigaction xfsz;
    ok = ok && next > 2 && sigaction(SIGXFSZ, nullptr, &xfsz) == 0 && xfsz.sa_handler == SIG_IGN;
    // _exit keeps the child out of the remaining tests and does not flush stdio text inherited
    // from the parent a second time.
    _exit(ok ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
