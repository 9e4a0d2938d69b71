// ztc1 over generated scripts of 1, 10 and 100 MB: throughput, time per MB
// (the same at every size when the compiler is linear) and peak memory; and
// over pages of NUL bytes, which it refuses.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "bench/source_generator.h"

namespace {

// The directory of this program, where ztc1 is built too.
std::string Program_Directory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string directory(path);
  size_t slash = directory.rfind('/');
  return slash == std::string::npos ? "." : directory.substr(0, slash);
}

// A scratch directory removed at exit, with one script per size.
class Scripts {
 public:
  ~Scripts() {
    if (!directory_.empty()) {
      std::string command = "rm -rf '" + directory_ + "'";
      if (system(command.c_str()) != 0) return;
    }
  }
  std::string const& Directory() {
    if (directory_.empty()) {
      char scratch[] = "/tmp/oxel_bench_XXXXXX";
      if (mkdtemp(scratch)) directory_ = scratch;
    }
    return directory_;
  }
  // The script's name inside the directory, generated on first use; empty on failure.
  std::string Script(long megabytes) {
    auto known = made_.find(megabytes);
    if (known != made_.end()) return known->second;
    std::string name = "script_" + std::to_string(megabytes) + "mb.zt";
    std::string const& directory = Directory();
    if (directory.empty()) return "";
    if (!Generate_Source(directory, name, megabytes << 20)) return "";
    made_[megabytes] = name;
    return name;
  }
  // A line of text followed by megabytes of NUL bytes; empty on failure.
  std::string Nul_Script(long megabytes) {
    std::string name = "nul_" + std::to_string(megabytes) + "mb.zt";
    std::string const& directory = Directory();
    if (directory.empty()) return "";
    FILE* file = fopen((directory + "/" + name).c_str(), "wb");
    if (!file) return "";
    std::string zeros(1 << 20, '\0');
    bool written = fputs("a line of text\n", file) >= 0;
    for (long i = 0; written && i < megabytes; i++) written = fwrite(zeros.data(), 1, zeros.size(), file) == zeros.size();
    if (fclose(file) != 0 || !written) return "";
    return name;
  }

 private:
  std::string directory_;
  std::map<long, std::string> made_;
};

Scripts scripts;

// Runs ztc1 on the script, which must end with the given status.
void Run_Ztc1(benchmark::State& state, std::string const& script, long megabytes, int expected_status) {
  if (script.empty()) {
    state.SkipWithError("cannot write the benchmark script");
    return;
  }
  std::string ztc1 = Program_Directory() + "/ztc1";
  std::string directory = scripts.Directory();
  long peak_kb = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
      if (chdir(directory.c_str()) != 0) _exit(127);
      // A refused script's diagnostics are not the benchmark's output.
      if (expected_status != 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 2) < 0) _exit(127);
      }
      execl(ztc1.c_str(), "ztc1", "-o", "/dev/null", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != expected_status) {
      state.SkipWithError("ztc1 failed on the benchmark script");
      return;
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    if (usage.ru_maxrss > peak_kb) peak_kb = usage.ru_maxrss;
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["MB/s"] = megabytes * runs / seconds;
  state.counters["s_per_MB"] = seconds / runs / megabytes;
  state.counters["peak_MB"] = peak_kb / 1024.0;
  state.counters["peak_per_input"] = peak_kb / 1024.0 / megabytes;
}

void BM_Ztc1(benchmark::State& state) {
  long megabytes = state.range(0);
  Run_Ztc1(state, scripts.Script(megabytes), megabytes, 0);
}

// A page that is mostly NUL bytes is refused once, in time linear in its size.
void BM_Ztc1NulBytes(benchmark::State& state) {
  long megabytes = state.range(0);
  Run_Ztc1(state, scripts.Nul_Script(megabytes), megabytes, 1);
}

BENCHMARK(BM_Ztc1)->Arg(1)->Arg(10)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ztc1NulBytes)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
