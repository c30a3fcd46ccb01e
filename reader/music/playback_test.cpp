// Playback through each output device: a module with one looped sample of a known cycle,
// played for two seconds of virtual time; the recorded audio's pitch and the row clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/devices/audio_sink.h"
#include "reader/music/music_test_support.h"

namespace reader {
namespace {

using testing::MusicRig;

constexpr int kSamplesPerCycle = 32;
constexpr uint16_t kPeriod = 428;  // C-2
constexpr int kSpeed = 6;

tools::ModuleDescription ToneModule() {
  tools::ModuleDescription m;
  std::vector<int8_t> wave = tools::SineWave(kSamplesPerCycle, 64, 100);
  m.samples = {tools::SampleOf(wave, 0, uint16_t(wave.size() / 2))};
  m.orders = {0};
  m.patterns.resize(1);
  m.patterns[0].Set(0, "C-2 01 000 | --- .. ... | --- .. ... | --- .. F06");
  return m;
}

// Mean period in samples between rising crossings of the middle level, with hysteresis
// and linear interpolation between samples.
double CycleLength(std::span<const uint8_t> s) {
  auto [lo, hi] = std::minmax_element(s.begin(), s.end());
  double mid = (double(*lo) + *hi) / 2, band = (double(*hi) - *lo) / 4;
  bool armed = false;
  std::vector<double> crossings;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] < mid - band) armed = true;
    if (armed && s[i - 1] < mid && s[i] >= mid) {
      crossings.push_back(double(i - 1) + (mid - s[i - 1]) / (double(s[i]) - s[i - 1]));
      armed = false;
    }
  }
  if (crossings.size() < 2) return 0;
  return (crossings.back() - crossings.front()) / double(crossings.size() - 1);
}

TEST(Playback, EachDeviceSoundsTheNotesPitchAndRowsChangeEverySpeedTicks) {
  struct Device {
    const char* name;
    uint16_t port;
  };
  for (Device d : {Device{"Sound Blaster", 0x22C}, Device{"Covox", 0x378}, Device{"PC speaker", 0x42}}) {
    MusicRig rig;
    rig.machine.audio().Record(true);
    rig.Load(ToneModule());
    if (d.port == 0x22C) rig.player.InitSoundBlaster();
    size_t start = rig.machine.audio().recorded().size();
    rig.Start(d.port);
    std::vector<int> rowStarts;
    uint16_t offset = rig.player.sequencer.rowOffset;
    rig.afterInterrupt = [&] {
      if (rig.player.sequencer.rowOffset != offset) rowStarts.push_back(rig.interrupts);
      offset = rig.player.sequencer.rowOffset;
    };
    rig.machine.Advance(2'000'000'000ull);

    std::span<const uint8_t> audio = std::span(rig.machine.audio().recorded()).subspan(start + 100);
    ASSERT_GT(audio.size(), 31000u) << d.name;
    auto [lo, hi] = std::minmax_element(audio.begin(), audio.end());
    EXPECT_GT(*hi - *lo, 30) << d.name;  // clearly audible, not a trickle
    double hz = platform::AudioSink::kRateHz / CycleLength(audio);
    double expected = 3579546.0 / kPeriod / kSamplesPerCycle;
    EXPECT_NEAR(hz, expected, expected * 0.01) << d.name;

    EXPECT_NEAR(rig.interrupts, 2 * 15909, 2) << d.name;
    ASSERT_GE(rowStarts.size(), 16u) << d.name;
    for (size_t i = 1; i < rowStarts.size(); ++i)
      ASSERT_EQ(rowStarts[i] - rowStarts[i - 1], kSpeed * 312) << d.name;
  }
}

// Modules of random bytes (within what loads): any cell, effect, loop and order must play
// without reading outside the song's blocks (the sanitizer builds check).
TEST(Playback, RandomModulesPlayWithinTheirData) {
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 12; ++round) {
    std::vector<uint8_t> file(1084);
    for (uint8_t& b : file) b = uint8_t(next());
    file[950] = uint8_t(next() % 140);  // songLength, past the order list too
    uint32_t patterns = 0;
    for (size_t i = 0; i < 128; ++i) {
      file[952 + i] = uint8_t(next() % 6);
      patterns = std::max<uint32_t>(patterns, file[952 + i] + 1u);
    }
    for (size_t i = 0; i < 31; ++i) file[20 + i * 30 + 22] &= 0x0F;  // samples of < 8 KiB
    size_t rest = patterns * 1024 + 31 * 8192;
    for (size_t i = 0; i < rest; ++i) file.push_back(uint8_t(next()));
    MusicRig rig;
    rig.machine.audio().Record(true);
    rig.folder.Write("RANDOM.MOD", file);
    rig.player.LoadModule("RANDOM.MOD");
    const uint16_t ports[] = {0x22C, 0x378, 0x42};
    rig.Start(ports[round % 3]);
    rig.machine.Advance(2'000'000'000ull);
    EXPECT_GT(rig.interrupts, 30000) << round;
    rig.player.StopPlayer();
    rig.player.FreeModule();
  }
}

}  // namespace
}  // namespace reader
