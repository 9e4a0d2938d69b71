// The GD plug-in on many images and on large images: destroying images that
// use each other as brushes, and writing a large PNG into a variable. The
// time per image and per byte stays flat from the smaller case to the larger.
#include <benchmark/benchmark.h>

#include <gd.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "plugins/gd/gd_test_host.h"
#include "plugins/gd/libgd_context.h"

namespace {

// Creates count 1 x 1 images, each the brush of the next, then destroys them
// all; only the destroying is timed.
void BM_GdDestroyImages(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TestProgram program;
    TestVariable one(1);
    std::vector<TestVariable> images;
    images.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      images.emplace_back(program.RunInteger("gdImageCreate", {&one, &one}));
      if (i > 0) program.Run("gdImageSetBrush", {&images[static_cast<size_t>(i)], &images[static_cast<size_t>(i) - 1]});
    }
    state.ResumeTiming();
    for (TestVariable& image : images) program.Run("gdImageDestroy", {&image});
    state.PauseTiming();
    program.End();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GdDestroyImages)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// A true-colour image of noise, width x height, whose PNG is about 3 bytes
// per pixel: 640 x 640 gives 1.2 MB, 2048 x 2048 12 MB.
void BM_GdPngMem(benchmark::State& state) {
  int side = static_cast<int>(state.range(0));
  TestProgram program;
  TestVariable w(side), h(side);
  TestVariable im(program.RunInteger("gdImageCreateTrueColor", {&w, &h}));
  program.Run("gdImageSX", {&im});
  auto* context = static_cast<_LibGD_Context*>(program.slots["gdImageSX"]);
  auto* image = static_cast<gdImagePtr>(context->images.slots[im.Integer()]);
  uint32_t seed = 12345u;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      seed = seed * 1103515245u + 12345u;
      image->tpixels[y][x] = static_cast<int>((seed >> 8) & 0xFFFFFF);
    }
  int64_t bytes = 0;
  for (auto _ : state) {
    TestVariable output;
    program.Run("gdImagePngMem", {&im, &output});
    bytes += static_cast<int64_t>(output.value.size());
  }
  state.SetBytesProcessed(bytes);
  state.counters["png_bytes"] = static_cast<double>(bytes / static_cast<int64_t>(state.iterations()));
  program.End();
}
BENCHMARK(BM_GdPngMem)->Arg(640)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
