// Benchmarks of the graphics layer against memcpy of the same bytes (the physical floor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "common/library.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "reader/graphics/display.h"
#include "reader/graphics/pcx.h"
#include "reader/graphics/screen_block.h"
#include "reader/graphics/screen_pcx_test_support.h"

namespace {

// Nanoseconds one memcpy of `bytes` takes, best of a few rounds.
double MemcpyNs(size_t bytes) {
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  double best = 1e18;
  for (int round = 0; round < 20; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
      std::memcpy(to.data(), from.data(), bytes);
      benchmark::ClobberMemory();
    }
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / 10);
  }
  return best;
}

// Times the loop body and reports it as a multiple of memcpy of `bytes` (x_memcpy).
template <class Body>
void RunAgainstMemcpy(benchmark::State& state, size_t bytes, Body body) {
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const auto t1 = std::chrono::steady_clock::now();
  const double per_iteration_ns =
      std::chrono::duration<double, std::nano>(t1 - t0).count() / double(state.iterations());
  const double floor_ns = MemcpyNs(bytes);
  state.counters["memcpy_us"] = floor_ns / 1000;
  state.counters["x_memcpy"] = per_iteration_ns / floor_ns;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}


void BM_FullScreenPcxDecode(benchmark::State& state) {
  reader::testing::ScreenPcxDecode pcx;
  RunAgainstMemcpy(state, 800 * 600, [&] { benchmark::DoNotOptimize(pcx.Decode()); });
}
BENCHMARK(BM_FullScreenPcxDecode)->Unit(benchmark::kMillisecond);

void BM_TitleScreenPcxDecode(benchmark::State& state) {
  reader::testing::ScreenPcxDecode pcx(reader::testing::TitleScreenPcx());
  RunAgainstMemcpy(state, 800 * 600, [&] { benchmark::DoNotOptimize(pcx.Decode()); });
}
BENCHMARK(BM_TitleScreenPcxDecode)->Unit(benchmark::kMillisecond);

void BM_SaveAndPutBlock320x200(benchmark::State& state) {
  platform::Machine machine;
  uint8_t bankFactor = 1;
  reader::Display display(machine, bankFactor);
  display.SetVesaMode();
  std::vector<uint8_t> block(reader::BlockSize(240, 200, 560, 400));
  // A save and a put each move 64 000 bytes.
  RunAgainstMemcpy(state, 2 * 320 * 200, [&] {
    reader::SaveBlock(display, 240, 200, 560, 400, block);
    reader::PutBlock(display, 240, 200, block);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_SaveAndPutBlock320x200)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// One upload of the working palette: 769 port writes, as every fade step and page picture
// makes.
void BM_PaletteUpload(benchmark::State& state) {
  platform::Machine machine;
  uint8_t bankFactor = 1;
  reader::Display display(machine, bankFactor);
  display.SetVesaMode();
  for (auto _ : state) display.UploadPalette();
}
BENCHMARK(BM_PaletteUpload)->Unit(benchmark::kMicrosecond);

}  // namespace
