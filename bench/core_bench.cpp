// Throughput of the core hot paths: name hashing, double-to-text conversion
// and buffered output.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "core/app/oxel_application.h"
#include "core/app/output.h"
#include "core/strings/hashing.h"

namespace {

// Identifier-like names of one length, mixed case, as symbol tables see them.
std::vector<std::string> make_names(int length, int count) {
  static char const alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
  uint32_t seed = 12345u + static_cast<uint32_t>(length);
  std::vector<std::string> names;
  names.reserve(count);
  for (int i = 0; i < count; i++) {
    std::string name;
    for (int k = 0; k < length; k++) {
      seed = seed * 1103515245u + 12345u;
      name += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    names.push_back(name);
  }
  return names;
}

template <unsigned int (*Hash)(char const*, unsigned int, int)>
void BM_Hash(benchmark::State& state) {
  std::vector<std::string> names = make_names(static_cast<int>(state.range(0)), 256);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (std::string const& name : names) {
      benchmark::DoNotOptimize(Hash(name.data(), static_cast<unsigned int>(name.size()), 0));
      bytes += static_cast<int64_t>(name.size());
    }
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK_TEMPLATE(BM_Hash, hash)->Arg(8)->Arg(16)->Arg(40);
BENCHMARK_TEMPLATE(BM_Hash, hashi)->Arg(8)->Arg(16)->Arg(40);

// Bytes of text produced per second, over values a script typically prints.
void BM_Dtos(benchmark::State& state) {
  static double const values[] = {0.0,    1.0,     -42.0,     19.99,     0.1,      3.141592653589793,
                                  1e-7,   2.5e10,  123456.75, -0.000125, 1.0 / 3., 6.02214076e23,
                                  1e300,  5e-324,  9007199254740993.0,   100.0};
  int64_t bytes = 0;
  for (auto _ : state) {
    for (double value : values) {
      int length = 0, size = 0;
      char* text = OxelApplication::dtos(value, &length, &size);
      benchmark::DoNotOptimize(text);
      bytes += length;
      delete[] text;
    }
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizeof values / sizeof values[0]));
}
BENCHMARK(BM_Dtos);

// A buffered output whose flushes go nowhere, so only the buffering is timed.
class DiscardOutput : public BufferedOutput {
 public:
  explicit DiscardOutput(int size) : BufferedOutput(size) {}

 protected:
  int DoWrite(char const* data, int length) override {
    benchmark::DoNotOptimize(data);
    return length;
  }
};

// Page-like text: words, spaces and line ends, with indentation runs.
std::string make_text(int size) {
  static char const line[] = "    <td class=\"item\">Widget   number 42</td>\n";
  std::string text;
  text.reserve(size);
  while (static_cast<int>(text.size()) < size) text += line;
  text.resize(size);
  return text;
}

constexpr int kRun = 1 << 20;

// 1 MB written in chunks of range(0) bytes through a 1024-byte buffer.
void BM_BufferedOutputWrite(benchmark::State& state) {
  int const chunk = static_cast<int>(state.range(0));
  std::string text = make_text(kRun);
  DiscardOutput output(1024);
  for (auto _ : state) {
    for (int at = 0; at < kRun; at += chunk) output.Write(text.data() + at, kRun - at < chunk ? kRun - at : chunk);
    output.Flush();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kRun});
}
BENCHMARK(BM_BufferedOutputWrite)->Arg(16)->Arg(80)->Arg(4096);

// The same with whitespace compression (range(0) is the flag).
void BM_BufferedOutputCompressed(benchmark::State& state) {
  int const chunk = 80;
  std::string text = make_text(kRun);
  DiscardOutput output(1024);
  output.SetFlags(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (int at = 0; at < kRun; at += chunk)
      output.Write_Compressed(text.data() + at, kRun - at < chunk ? kRun - at : chunk);
    output.Flush();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kRun});
}
BENCHMARK(BM_BufferedOutputCompressed)->Arg(OUTPUT_COMPRESS_FAST)->Arg(OUTPUT_COMPRESS_FULL);

}  // namespace
