// Benchmarks of the music: seconds of music per second of CPU of the whole timer handler
// (MixerInterrupt with its sequencer shares), and of a well-known module library rendering
// the same module at the same rate, mono, without interpolation; and their ratio.
#include <benchmark/benchmark.h>
#include <time.h>

#include <vector>

#include "common/library.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "reader/music/music_player.h"
#include "reader/music/bench_module_test_support.h"
#include "tools/lib/module_fixtures.h"

#ifdef KLT_HAVE_LIBXMP
#include "reader/music/xmp_peer_test_support.h"
#endif

namespace {

using reader::testing::BenchModule;

constexpr int kRate = 15909;  // timer interrupts, and output bytes, per second

// The player on a fresh machine, with the bench module loaded and the Covox as output.
struct HandlerRig {
  platform::TempFolder folder;
  platform::Machine machine;
  common::Library library{machine};
  reader::MusicPlayer player{machine, library};
  platform::Registers regs;

  HandlerRig() {
    machine.dos().Mount('C', {folder.path()});
    folder.Write("BENCH.MOD", tools::BuildModule(BenchModule()));
    player.LoadModule("BENCH.MOD");
    player.SetOutputPort(0x378);
  }
  // One second of music: the handler as the timer calls it, 15 909 times.
  void OneSecond() {
    machine.CallAsInterrupt([this] {
      for (int i = 0; i < kRate; ++i) player.MixerInterrupt(regs);
    });
  }
};

// The bench module with short loops: samples looping over 4 to 32 bytes.
tools::ModuleDescription ShortLoopModule() {
  tools::ModuleDescription m = BenchModule();
  m.samples = {
      tools::SampleOf(tools::SineWave(4, 16, 110), 0, 2),
      tools::SampleOf(tools::SquareWave(8, 16, 80), 4, 4),
      tools::SampleOf(tools::SineWave(16, 16, 90), 32, 8),
      tools::SampleOf(tools::SineWave(32, 16, 90), 64, 16),
  };
  return m;
}

// Arguments: the output port, and 1 for the module with short loops.
void BM_MachineSecond(benchmark::State& state) {
  reader::testing::MachineMusic rig(uint16_t(state.range(0)),
                                    state.range(1) ? ShortLoopModule() : BenchModule());
  for (auto _ : state) benchmark::DoNotOptimize(rig.OneSecond());
  state.counters["music_s_per_cpu_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineSecond)
    ->ArgNames({"port", "short_loops"})
    ->Args({0x378, 0})
    ->Args({0x378, 1})
    ->Args({0x22C, 0})
    ->Args({0x42, 0})
    ->Unit(benchmark::kMicrosecond);

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_MixerInterrupt(benchmark::State& state) {
  HandlerRig rig;
  for (auto _ : state) {
    rig.OneSecond();
    benchmark::DoNotOptimize(rig.player.channels);
  }
  state.counters["music_s_per_cpu_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixerInterrupt)->Unit(benchmark::kMillisecond);

#ifdef KLT_HAVE_LIBXMP

using reader::testing::XmpMusic;

void BM_Libxmp(benchmark::State& state) {
  XmpMusic rig;
  if (!rig.ok) {
    state.SkipWithError("libxmp does not load the module");
    return;
  }
  for (auto _ : state) {
    rig.OneSecond();
    benchmark::DoNotOptimize(rig.buffer.data());
  }
  state.counters["music_s_per_cpu_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Libxmp)->Unit(benchmark::kMillisecond);

// Both in one run, second by second in turn: music seconds per CPU second of each, and the
// handler's figure divided by the library's.
void BM_HandlerOverLibxmp(benchmark::State& state) {
  HandlerRig handler;
  XmpMusic xmp;
  if (!xmp.ok) {
    state.SkipWithError("libxmp does not load the module");
    return;
  }
  double handler_cpu = 0, xmp_cpu = 0;
  for (auto _ : state) {
    double t0 = CpuSeconds();
    handler.OneSecond();
    double t1 = CpuSeconds();
    xmp.OneSecond();
    double t2 = CpuSeconds();
    handler_cpu += t1 - t0;
    xmp_cpu += t2 - t1;
  }
  double seconds = double(state.iterations());
  state.counters["handler_music_s_per_cpu_s"] = seconds / handler_cpu;
  state.counters["libxmp_music_s_per_cpu_s"] = seconds / xmp_cpu;
  state.counters["ratio"] = xmp_cpu / handler_cpu;
}
BENCHMARK(BM_HandlerOverLibxmp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#endif

}  // namespace
