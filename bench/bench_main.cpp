// Benchmark main: the decimal context comes first, as in every program.
#include <benchmark/benchmark.h>

#include "core/strings/decimal_context.h"

int main(int argc, char** argv) {
  Oxel_MPD_Context_Init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
