// Runs the ztasm program on the cases under tests/assembler: NAME.zta with
// either NAME.hex (the compiled file, worked out by hand, as annotated hex)
// or NAME.stderr (the diagnostic; status 1 and no file written).

#include <dirent.h>
#include <ftw.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/scratch_directory.h"
#include "program/section_test_support.h"

namespace {

// The OXEL_BIN environment variable overrides the directory fixed at build time. Nothing checks
// that the program exists; a missing one shows up as status 127 from Execute.
std::string Program() {
  char const* bin = getenv("OXEL_BIN");
  return std::string(bin != nullptr ? bin : OXEL_BIN_DIR) + "/ztasm";
}

std::string CaseDirectory() { return std::string(OXEL_SOURCE_DIR) + "/tests/assembler"; }

bool Exists(std::string const& path) { return access(path.c_str(), F_OK) == 0; }

// Hex byte pairs; '#' comments to the end of the line.
std::string FromHex(std::string const& text) {
  std::string bytes;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and substr keeps the whole line. "4F 78 # start" becomes the
    // two bytes "Ox"; a word that does not start as a hex number makes stoul throw.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    while (words >> word) bytes += static_cast<char>(std::stoul(word, nullptr, 16));
  }
  return bytes;
}

// A status of -1 stands for a program that did not exit normally, such as one killed by a signal.
struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs ztasm with the arguments in directory dir.
RunResult Execute(std::string const& program, std::vector<std::string> const& args, std::string const& dir,
                  std::string const& scratch, long file_size_limit = -1) {
  // Output goes to files, not pipes, so a long output cannot block the child while the parent
  // waits. The child opens them after its chdir, so a relative scratch path would be resolved
  // inside dir. They also count among the files left in scratch.
  std::string out = scratch + "/stdout", err = scratch + "/stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (file_size_limit >= 0) {
      // Writes past the limit fail with EFBIG instead of raising SIGXFSZ.
      signal(SIGXFSZ, SIG_IGN);
      // The limit and the ignored signal both survive execv, so they apply to the program under
      // test. The limit also covers the captured stdout and stderr files, so expected messages
      // must fit within it.
      struct rlimit limit = {static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit, unlike exit, does not flush stdio buffers copied from
    // the parent or run its exit handlers a second time.
    _exit(127);
  }
  RunResult run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

RunResult Ztasm(std::vector<std::string> const& args, std::string const& dir, std::string const& scratch,
                long file_size_limit = -1) {
  return Execute(Program(), args, dir, scratch, file_size_limit);
}

// A directory that cannot be opened gives an empty list, which the caller must treat as a failure.
// Sorting makes the order independent of readdir.
std::vector<std::string> Cases() {
  std::vector<std::string> names;
  DIR* dir = opendir(CaseDirectory().c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // "add.zta" is listed as "add"; a file named just ".zta" has no case name and is passed over.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zta") == 0) names.push_back(name.substr(0, name.size() - 4));
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ZtasmTest, AssemblesTheCases) {
  std::vector<std::string> names = Cases();
  ASSERT_FALSE(names.empty());
  ScratchDirectory scratch;
  for (std::string const& name : names) {
    SCOPED_TRACE(name);
    std::string base = CaseDirectory() + "/" + name;
    std::string output = scratch / (name + ".ztc");
    { std::ofstream(output) << "earlier"; }
    // The input is named relative to the case directory, so the expected diagnostics need not
    // contain the path of the source tree.
    RunResult run = Ztasm({"-o", output, name + ".zta"}, CaseDirectory(), scratch.path());
    EXPECT_EQ(run.out, "");
    // The .hex file decides: when it exists the case must succeed, and a .stderr file beside it is
    // not looked at.
    if (Exists(base + ".hex")) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
      std::string expected = FromHex(ReadAll(base + ".hex"));
      std::string actual = ReadAll(output);
      EXPECT_EQ(actual.size(), expected.size());
      // Stops at the shorter length, since the size check above does not end the test, and reports
      // just the first difference so that one shifted byte does not flood the log.
      for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual[i] != expected[i]) {
          ADD_FAILURE() << "first difference at byte " << i;
          break;
        }
      }
    } else {
      // A case with neither file ends the whole test here, so the cases sorted after it are not
      // run.
      ASSERT_TRUE(Exists(base + ".stderr")) << "no expectation for the case";
      EXPECT_EQ(run.err, ReadAll(base + ".stderr"));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(ReadAll(output), "earlier");  // an earlier file stays as it was
    }
  }
  // No temporary file is left beside the outputs.
  int files = 0;
  DIR* dir = opendir(scratch.path().c_str());
  while (dirent* entry = readdir(dir)) files += entry->d_name[0] != '.';
  closedir(dir);
  // Each case has one output, created above before its run, and the two extra files are the stdout
  // and stderr captures: 3 cases leave 5 files. The count skips names starting with a dot, which
  // covers "." and "..".
  EXPECT_EQ(files, static_cast<int>(names.size()) + 2);
}

TEST(ZtasmTest, CommandLine) {
  ScratchDirectory scratch;
  std::string dir = scratch.path();
  { std::ofstream(scratch / "a.zta") << "noop\n"; }
  { std::ofstream(scratch / "bad.zta") << "bad\n"; }
  // Serves two rows below: "sub" as an input that is a directory, and "sub/nested" as an output
  // directory that does not exist.
  mkdir((scratch / "sub").c_str(), 0755);
  const std::string usage =
      "Usage: ztasm [options] file...\nOptions:\n"
      "  --help           Display this information\n"
      "  --version        Display version number and exit\n"
      "  -o <file>        Place output in <file>\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
    const char* written;  // the output file the run writes, if any
  } cases[] = {
      {{}, 1, "", "ztasm: No input file specified\n", nullptr},
      {{"--help"}, 0, usage, "", nullptr},
      {{"--version"}, 0, "5.51\n", "", nullptr},
      {{"-o"}, 1, "", "ztasm: Option '-o' requires an argument\n", nullptr},
      {{"-x", "a.zta"}, 1, "", "ztasm: Invalid option '-x'\n", nullptr},
      {{"--", "a.zta"}, 1, "", "ztasm: Invalid option '--'\n", nullptr},
      {{"--output", "a.zta"}, 1, "", "ztasm: Invalid option '--output'\n", nullptr},
      {{"missing.zta"}, 1, "", "ztasm: Unable to open 'missing.zta': No such file or directory\n", nullptr},
      {{"sub"}, 1, "", "ztasm: Unable to open 'sub': Is a directory\n", nullptr},
      {{"bad.zta"}, 1, "", "bad.zta:1: AE_315: unrecognized operation code: bad\n", nullptr},
      // Defaults, the last -o, a lone '-', and a value attached to its option.
      {{"a.zta"}, 0, "", "", "output.ztc"},
      {{"-o", "x.ztc", "-", "-o", "y.ztc", "a.zta"}, 0, "", "", "y.ztc"},
      {{"-oq.ztc", "a.zta"}, 0, "", "", "q.ztc"},
      // A second operand would go unread: nothing is written.
      {{"-oq.ztc", "a.zta", "bad.zta"}, 1, "", "ztasm: Only one input file may be specified\n", nullptr},
      {{"-o", "x.ztc", "a.zta", "-o", "z.ztc"}, 1, "",
       "ztasm: Only one input file may be specified (options come before the input files)\n", nullptr},
      {{"-o", "sub/nested/out.ztc", "a.zta"}, 1, "",
       "ztasm: Unable to create 'sub/nested/out.ztc': No such file or directory\n", nullptr},
  };
  for (Case const& c : cases) {
    std::string shown;
    for (std::string const& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    // Removes what an earlier row may have written, so that the existence checks after the run
    // speak for this row alone.
    for (char const* name : {"output.ztc", "x.ztc", "y.ztc", "z.ztc", "q.ztc"}) unlink((scratch / name).c_str());
    RunResult run = Ztasm(c.args, dir, dir);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    for (char const* name : {"output.ztc", "x.ztc", "y.ztc", "z.ztc", "q.ztc"}) {
      // With a null written, none of the five names may exist. For "-o x.ztc - -o y.ztc a.zta"
      // y.ztc must exist and x.ztc must not, which shows that the last -o wins.
      bool expected = c.written != nullptr && std::string(c.written) == name;
      EXPECT_EQ(Exists(scratch / name), expected) << name;
    }
  }
}

// Every assembly text the compiler's end-to-end cases expect it to write
// assembles without a diagnostic.
std::vector<std::string>* found_texts;

TEST(ZtasmTest, AssemblesWhatTheCompilerWrites) {
  std::vector<std::string> texts;
  // nftw takes a plain function pointer and has no argument for user data, so the lambda cannot
  // capture the vector and reaches it through this global. It must be set before the walk and
  // points to a local, so it is not valid after the test.
  found_texts = &texts;
  nftw((std::string(OXEL_SOURCE_DIR) + "/tests/compiler").c_str(),
       [](char const* path, struct stat const*, int type, struct FTW*) {
         std::string p = path;
         if (type == FTW_F && p.size() > 4 && p.compare(p.size() - 4, 4, ".zta") == 0 &&
             p.find("/out/") != std::string::npos)
           found_texts->push_back(p);
         // Zero tells nftw to go on; another value would end the walk at the first match.
         return 0;
       },
       16, FTW_PHYS);
  ScratchDirectory scratch;
  for (std::string const& text : texts) {
    RunResult run = Ztasm({"-o", scratch / "out.ztc", text}, scratch.path(), scratch.path());
    EXPECT_EQ(run.status, 0) << text;
    EXPECT_EQ(run.err, "") << text;
  }
}

// Both programs in a row: the compiler on the sources of its end-to-end cases
// that succeed, then ztasm on every assembly text it wrote.
std::vector<std::string>* found_cases;

TEST(ZtasmTest, AssemblesTheCompilersOutput) {
  // Program() always ends in "/ztasm", so rfind finds a slash and what remains is the directory
  // where ztc1 is expected too.
  std::string bin = Program().substr(0, Program().rfind('/'));
  std::string ztc1 = bin + "/ztc1";
  if (access(ztc1.c_str(), X_OK) != 0) GTEST_SKIP() << "ztc1 is not built";
  char const* lib = getenv("OXEL_LIB");
  std::string plugins = lib != nullptr ? lib : bin + "/../test-plugins";
  std::vector<std::string> cases;
  found_cases = &cases;
  nftw((std::string(OXEL_SOURCE_DIR) + "/tests/compiler").c_str(),
       [](char const* path, struct stat const*, int type, struct FTW*) {
         std::string p = path;
         // A directory named "out" marks its parent as a case: "tests/compiler/loops/out" adds
         // "tests/compiler/loops".
         if (type == FTW_D && p.size() > 4 && p.compare(p.size() - 4, 4, "/out") == 0)
           found_cases->push_back(p.substr(0, p.size() - 4));
         return 0;
       },
       16, FTW_PHYS);
  int assembled = 0;
  for (std::string const& source : cases) {
    // Without a status file the case is taken to succeed. Otherwise the first character decides:
    // "0" is run, "1" is skipped.
    if (Exists(source + "/status") && ReadAll(source + "/status").substr(0, 1) != "0") continue;
    SCOPED_TRACE(source);
    ScratchDirectory scratch;
    std::string work = scratch / "work";
    // The compiler works on a copy, which keeps its output away from the source tree. Removing the
    // copied out directory leaves the expected texts behind, so they cannot be mistaken for what
    // the compiler writes. The new scratch directory has no "work" yet, so cp creates it as the
    // copy itself.
    ASSERT_EQ(system(("cp -R '" + source + "' '" + work + "' && rm -rf '" + work + "/out'").c_str()), 0);
    std::vector<std::string> args;
    std::istringstream lines(ReadAll(source + "/args"));
    std::string line;
    while (std::getline(lines, line)) {
      // Each line of args is one argument and may contain spaces. The marker is 9 characters long,
      // and the search starts over after each replacement, so the loop ends only if the plug-in
      // path does not contain the marker itself.
      for (size_t at; (at = line.find("@PLUGINS@")) != std::string::npos;) line.replace(at, 9, plugins);
      args.push_back(line);
    }
    RunResult compiled = Execute(ztc1, args, work, scratch.path());
    // A case whose test plug-in is not built here cannot run.
    if (compiled.status != 0 && compiled.err.find("Unable to register") != std::string::npos) continue;
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    DIR* out = opendir((source + "/out").c_str());
    // The names come from the expected output, but ztasm runs in work and so reads the compiler's
    // own file of that name. If the compiler did not write it, ztasm's status and message fail the
    // checks.
    while (dirent* entry = readdir(out)) {
      std::string name = entry->d_name;
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".zta") != 0) continue;
      RunResult run = Ztasm({"-o", scratch / "out.ztc", name}, work, scratch.path());
      EXPECT_EQ(run.status, 0) << name << ": " << run.err;
      EXPECT_EQ(run.err, "") << name;
      ++assembled;
    }
    closedir(out);
  }
  // Cases can be skipped above, so this keeps the test from passing when nothing was assembled.
  EXPECT_GT(assembled, 0);
}

// A failure while the sections are written leaves the earlier file as it
// was and no temporary file behind.
TEST(ZtasmTest, AFailedWriteKeepsTheEarlierFile) {
  ScratchDirectory scratch;
  std::string text;
  // The string values alone come to 690 bytes, 10 of 6 and 90 of 7, well over the limit of 200
  // used below.
  for (int i = 0; i < 100; ++i) text += ".string s_" + std::to_string(i) + " \"text " + std::to_string(i) + "\"\n";
  { std::ofstream(scratch / "big.zta") << text; }
  { std::ofstream(scratch / "out.ztc") << "earlier"; }
  // The limit of 200 bytes leaves room for the expected message of 62 bytes, which goes to a
  // captured file under the same limit.
  RunResult run = Ztasm({"-o", "out.ztc", "big.zta"}, scratch.path(), scratch.path(), 200);
  EXPECT_EQ(run.status, 1);
  // The message names the file that could not be written.
  EXPECT_EQ(run.err, "ztasm: Unable to write 'out.ztc': 'out.ztc.0': File too large\n");
  EXPECT_EQ(ReadAll(scratch / "out.ztc"), "earlier");
  EXPECT_FALSE(Exists(scratch / "out.ztc.0"));

  // A replaced file keeps its permissions.
  chmod((scratch / "out.ztc").c_str(), 0640);
  // The same command without a limit must now succeed and replace the file.
  run = Ztasm({"-o", "out.ztc", "big.zta"}, scratch.path(), scratch.path());
  EXPECT_EQ(run.status, 0);
  struct stat st;
  ASSERT_EQ(stat((scratch / "out.ztc").c_str(), &st), 0);
  // The mask drops the file type bits. 0640 differs from the 0644 that a newly created file
  // commonly gets, so a mode that was not carried over would show.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Shows that the file really was replaced; the old "earlier" text would have kept its mode too.
  EXPECT_EQ(ReadAll(scratch / "out.ztc").substr(0, 4), "Oxel");
}

}  // namespace
