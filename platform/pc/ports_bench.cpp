// Benchmarks of port accesses as programs make them: each costs a bus cycle of virtual time
// and gives waiting interrupts their chance.
#include <benchmark/benchmark.h>

#include "platform/machine.h"

namespace platform {
namespace {

// A palette upload: the DAC's write index and its 768 colour bytes.
void BM_PaletteUpload(benchmark::State& state) {
  Machine m;
  for (auto _ : state) {
    m.Out(0x3C8, 0);
    for (int i = 0; i < 768; ++i) m.Out(0x3C9, uint8_t(i & 0x3F));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 769);
}
BENCHMARK(BM_PaletteUpload)->Unit(benchmark::kMicrosecond);

// Status reads, as a program polling a device does.
void BM_StatusReads(benchmark::State& state) {
  Machine m;
  for (auto _ : state)
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(m.In(0x3DA));
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_StatusReads)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace platform
