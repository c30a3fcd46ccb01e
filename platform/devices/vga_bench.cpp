// Benchmarks of the VGA as programs drive it: writes through the bank window, a palette
// fade, and the snow-guarded text screen of a CGA, each against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/devices/vga.h"
#include "platform/machine.h"

namespace platform {
namespace {

// 800x600 pixels written one byte at a time through the A000h window, banks switched by
// moving both window positions as the reader does.
void BM_WindowWrites800x600(benchmark::State& state) {
  Machine m;
  m.vga().SetMode(DisplayMode::Vesa800x600x256);
  for (auto _ : state) {
    for (uint32_t offset = 0; offset < 800u * 600; ++offset) {
      if ((offset & 0xFFFF) == 0) {
        m.vga().SetWindowPosition(0, uint16_t(offset >> 16));
        m.vga().SetWindowPosition(1, uint16_t(offset >> 16));
      }
      m.memory().Write8(0xA0000 + (offset & 0xFFFF), uint8_t(offset));
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 800 * 600);
}
BENCHMARK(BM_WindowWrites800x600);

void BM_MemcpyFloor800x600(benchmark::State& state) {
  std::vector<uint8_t> from(800 * 600, 1), to(800 * 600);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 800 * 600);
}
BENCHMARK(BM_MemcpyFloor800x600);

// 64 fade steps: a retrace wait and 769 DAC writes each (0.91 s of virtual time).
void BM_Fade64Steps(benchmark::State& state) {
  for (auto _ : state) {
    Machine m;
    m.vga().SetMode(DisplayMode::Vesa800x600x256);
    for (int step = 0; step < 64; ++step) {
      while (!(m.In(0x3DA) & 0x08)) {
      }
      m.Out(0x3C8, 0);
      for (int i = 0; i < 768; ++i) m.Out(0x3C9, uint8_t(step));
    }
    benchmark::DoNotOptimize(m.now_ns());
    state.counters["virtual_ms"] = benchmark::Counter(double(m.now_ns()) / 1e6);
  }
}
BENCHMARK(BM_Fade64Steps)->Unit(benchmark::kMillisecond);

// A full 80x25 screen stored word by word behind the CGA snow guard (spinning on 3DAh).
void BM_SnowGuardedScreen(benchmark::State& state) {
  Machine m(*MachineProfile::Named("cga"));
  uint64_t reads = 0, start_ns = m.now_ns();
  for (auto _ : state) {
    for (uint32_t cell = 0; cell < 2000; ++cell) {
      while (true) {
        uint8_t s = m.In(0x3DA);
        ++reads;
        if (s & 0x08) break;
        if (s & 0x01) continue;
        while (!(m.In(0x3DA) & 0x01)) ++reads;
        break;
      }
      m.memory().Write16(0xB8000 + cell * 2, 0x1F41);
    }
  }
  state.counters["reads_per_screen"] =
      benchmark::Counter(double(reads) / double(state.iterations()));
  state.counters["virtual_ms_per_screen"] =
      benchmark::Counter(double(m.now_ns() - start_ns) / 1e6 / double(state.iterations()));
}
BENCHMARK(BM_SnowGuardedScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace platform
