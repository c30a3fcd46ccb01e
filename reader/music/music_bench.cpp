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
#include "tools/lib/module_fixtures.h"

#ifdef KLT_HAVE_LIBXMP
#include <xmp.h>
#endif

namespace {

constexpr int kRate = 15909;  // timer interrupts, and output bytes, per second

// Four busy channels: a note on every channel every row or two, looped and one-shot
// samples, arpeggios, slides and volume changes, speed 6.
tools::ModuleDescription BenchModule() {
  tools::ModuleDescription m;
  std::vector<int8_t> noise(6000);
  uint32_t seed = 12345;
  for (size_t i = 0; i < noise.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    noise[i] = int8_t(int((seed >> 16) & 0xFF) * int(noise.size() - i) / int(noise.size()) - 64);
  }
  m.samples = {
      tools::SampleOf(tools::SineWave(64, 32, 110), 0, 1024),
      tools::SampleOf(tools::SquareWave(40, 50, 80), 0, 1000),
      tools::SampleOf(tools::SineWave(16, 256, 90), 512, 1536),
      tools::SampleOf(noise),  // no loop: falls silent
  };
  static constexpr const char* kNotes[] = {"C-1", "E-1", "G-1", "C-2", "D#2", "G-2", "A#2",
                                           "C-3", "D-3", "F-3", "G-3", "B-3"};
  m.patterns.resize(4);
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    for (int r = 0; r < 64; ++r) {
      tools::ModuleRow& row = m.patterns[p].rows[size_t(r)];
      auto note = [&](int k) { return tools::PeriodOf(kNotes[size_t(k) % std::size(kNotes)]); };
      row[0] = {1, note(r + int(p)), 0x0, uint8_t(r % 4 == 0 ? 0x37 : 0)};
      if (r % 2 == 0) row[1] = {2, note(r * 3), 0xA, uint8_t(r % 8 == 0 ? 0x02 : 0x10)};
      row[2] = {3, note(r * 5 + 2), uint8_t(r % 3 == 0 ? 0xC : 0x0), uint8_t(r % 3 == 0 ? 0x30 : 0x47)};
      if (r % 4 == 1) row[3] = {4, note(r), 0x0, 0};
    }
  }
  m.patterns[0].rows[0][3] = tools::ModuleCell{4, tools::PeriodOf("C-2"), 0xF, 6};
  m.orders = {0, 1, 2, 3, 1, 2};
  return m;
}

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

// The module library with the same module: 15 909 Hz, 8-bit mono, nearest neighbour.
struct XmpRig {
  xmp_context ctx = xmp_create_context();
  std::vector<uint8_t> file = tools::BuildModule(BenchModule());
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kRate);
  bool ok = false;

  XmpRig() {
    if (xmp_load_module_from_memory(ctx, file.data(), long(file.size())) != 0) return;
    if (xmp_start_player(ctx, kRate, XMP_FORMAT_8BIT | XMP_FORMAT_UNSIGNED | XMP_FORMAT_MONO) != 0) return;
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
    xmp_set_player(ctx, XMP_PLAYER_DSP, 0);
    ok = true;
  }
  ~XmpRig() {
    if (ok) xmp_end_player(ctx);
    xmp_free_context(ctx);
  }
  void OneSecond() { xmp_play_buffer(ctx, buffer.data(), int(buffer.size()), 0); }
};

void BM_Libxmp(benchmark::State& state) {
  XmpRig rig;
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
  XmpRig xmp;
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
