// ztasm throughput: the program itself, run on assembly texts of 1, 10 and
// 100 MB shaped like the compiler's output (strings, globals, functions with
// parameters, locals, labels, jumps and calls).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// readlink adds no terminating NUL, so the string is built from the returned length:
// "/opt/b/bench" gives "/opt/b". When the link cannot be read, the current directory is used.
std::string ProgramDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

// Writes about megabytes MB of assembly text; false when it cannot.
bool WriteText(std::string const& path, long megabytes) {
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  // Megabytes are decimal here, and the size is tested only between blocks, so the text overshoots
  // the target by up to one block plus the closing lines.
  long target = megabytes * 1000000L, size = 0;
  int function = 0, string = 0, global = 0;
  char line[512];
  size += fprintf(out, "\n.version\t1.12");
  while (size < target) {
    for (int k = 0; k < 5; ++k, ++string)
      size += fprintf(out, "\n.string\ts_%d\t\"page text %d <b>with markup</b>\\22quoted\\22\"", string, string);
    size += fprintf(out, "\n.global\tl_%d\t\"var%d\"", global, global);
    ++global;
    size += fprintf(out, "\n\n.function f%d\n.parameter\tl_0\t\"a\"\n.parameter\tl_1\t\"b\"\treference\n"
                         ".local\tl_2\t\"c\"\nL_start_%d:",
                    function, function);
    // The rounds use names written just above: after s_0 to s_4, k = 0 pushes s_4 and k = 4 pushes
    // s_0, while global - 1 is the newest global.
    for (int k = 0; k < 5; ++k) {
      snprintf(line, sizeof line,
               "\n\tlineno\t%d\n\tpushc\ts_%d\n\tout\n\tpushl\tl_0\n\tpushi\t%d\n\tadd\n\tpopl\tl_2\n"
               "\tpushg\tl_%d\n\tjmp_eq\tL_end_%d",
               k + 1, string - 1 - k, k, global - 1, function);
      size += fprintf(out, "%s", line);
    }
    size += fprintf(out, "\n\tcall\tf%d\n\tjmp\tL_start_%d\nL_end_%d:\n.endfunction", function + 1, function, function);
    ++function;
  }
  // Every block's function calls the next number, so the last call needs this empty function as
  // its target.
  fprintf(out, "\n.function f%d\n.endfunction\n; end of compiled file\n", function);
  // Buffered text may fail to reach the disk only at the close, so its result decides.
  return fclose(out) == 0;
}

int Run(std::string const& program, std::string const& output, std::string const& input) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(program.c_str(), program.c_str(), "-o", output.c_str(), input.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips flushing the stdio buffers copied from the
    // parent.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Ztasm(benchmark::State& state) {
  long megabytes = state.range(0);
  std::string program = ProgramDirectory() + "/ztasm";
  // The process id and the size keep runs side by side from sharing files.
  std::string base = "/tmp/oxel_bench_ztasm." + std::to_string(getpid()) + "." + std::to_string(megabytes);
  std::string input = base + ".zta", output = base + ".ztc";
  if (access(program.c_str(), X_OK) != 0 || !WriteText(input, megabytes)) {
    state.SkipWithError("ztasm or its input is missing");
    unlink(input.c_str());
    return;
  }
  for (auto _ : state) {
    if (Run(program, output, input) != 0) {
      state.SkipWithError("ztasm failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * megabytes * 1000000L);
  unlink(input.c_str());
  unlink(output.c_str());
}

// The work happens in a child process, which this process's CPU time does not include, so wall
// time is measured.
BENCHMARK(BM_Ztasm)->Arg(1)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
