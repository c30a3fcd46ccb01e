// Benchmarks: one presented frame (VRAM through the DAC into XRGB pixels, and a text screen
// through the font) against memcpy of the same number of bytes, printed as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "hosts/captures/frame.h"
#include "hosts/captures/text_renderer.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"

namespace hosts {
namespace {

template <typename Frame>
void AgainstMemcpy(benchmark::State& state, size_t bytes, Frame frame) {
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  double frame_s = 0, copy_s = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    frame();
    auto t1 = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    frame_s += std::chrono::duration<double>(t1 - t0).count();
    copy_s += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["frame_us"] = frame_s / double(state.iterations()) * 1e6;
  state.counters["memcpy_us"] = copy_s / double(state.iterations()) * 1e6;
  state.counters["ratio"] = frame_s / copy_s;
}

void BM_GraphicsFrameVsMemcpyOfItsPixels(benchmark::State& state) {
  platform::Machine m;
  m.vga().SetMode(platform::DisplayMode::Vesa800x600x256);
  auto vram = m.vga().vram();
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint8_t(i * 7);
  std::vector<uint32_t> out(size_t(kScreenWidth) * kScreenHeight);
  // The floor: the 800 x 600 x 4 bytes the frame writes.
  AgainstMemcpy(state, out.size() * 4, [&] {
    RenderGraphics(m.vga().vram(), DacToXrgb(m.vga().dac()), out);
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_GraphicsFrameVsMemcpyOfItsPixels);

void BM_TextFrameVsMemcpyOfItsPixels(benchmark::State& state) {
  TextScreenState s;
  for (size_t i = 0; i < s.cells.size(); i += 2) {
    s.cells[i] = uint8_t(i / 2);
    s.cells[i + 1] = 0x1F;
  }
  std::vector<uint32_t> out(size_t(kTextPixelWidth) * kTextPixelHeight);
  AgainstMemcpy(state, out.size() * 4, [&] {
    RenderText(s, out);
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_TextFrameVsMemcpyOfItsPixels);

}  // namespace
}  // namespace hosts
