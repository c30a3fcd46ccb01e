// Tests: the audio path's ring, rate conversion with DC removal, and the pacing of virtual time.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "hosts/audio/level_resampler.h"
#include "hosts/audio/level_ring.h"
#include "hosts/audio/pacer.h"
#include "platform/devices/audio_sink.h"

namespace hosts {
namespace {

constexpr uint64_t kMs = 1'000'000;

TEST(LevelRing, KeepsOrderCountsBothSidesAndDropsWhatDoesNotFit) {
  LevelRing ring(5);  // rounded up to 8
  EXPECT_EQ(ring.capacity(), 8u);
  std::vector<uint8_t> in = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ring.Push(in), 6u);
  std::vector<uint8_t> out(4);
  EXPECT_EQ(ring.Pop(out), 4u);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(ring.Push(std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 13}), 6u);  // wraps; 13 dropped
  out.assign(10, 0);
  EXPECT_EQ(ring.Pop(out), 8u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8),
            (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(ring.written(), 12u);
  EXPECT_EQ(ring.read(), 12u);
  EXPECT_EQ(ring.Pop(out), 0u);
}

TEST(LevelResampler, AConstantLevelIsSilenceWhateverItsValue) {
  for (uint8_t level : {uint8_t(0), uint8_t(32), uint8_t(128), uint8_t(255)}) {
    LevelRing ring(1 << 16);
    std::vector<uint8_t> levels(16000, level);
    ring.Push(levels);
    LevelResampler resampler(platform::AudioSink::kRateHz, 48000, 100);
    std::vector<float> out(48000);
    resampler.Render(out, ring);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << int(level) << " at " << i;
  }
}

TEST(LevelResampler, ATonePassesAtTheDeviceRateWithItsFrequencyAndVolume) {
  // 500 Hz square wave between levels 64 and 192 at the timer's rate.
  const double rate = platform::AudioSink::kRateHz;
  std::vector<uint8_t> levels(static_cast<size_t>(rate));
  for (size_t i = 0; i < levels.size(); ++i)
    levels[i] = std::fmod(i * 500.0 / rate, 1.0) < 0.5 ? 192 : 64;
  auto render = [&](int volume) {
    LevelRing ring(1 << 16);
    ring.Push(levels);
    LevelResampler resampler(rate, 44100, volume);
    std::vector<float> out(44100 * 9 / 10);
    resampler.Render(out, ring);
    return out;
  };
  std::vector<float> full = render(100), half = render(50);
  // Zero crossings in the last half second: 500 Hz gives 1000 a second.
  int crossings = 0;
  for (size_t i = 44100 / 2; i + 1 < full.size(); ++i)
    if ((full[i] < 0) != (full[i + 1] < 0)) ++crossings;
  EXPECT_NEAR(crossings, 0.4 * 1000, 4);
  float peak = 0;
  for (size_t i = 44100 / 2; i < full.size(); ++i) peak = std::max(peak, std::fabs(full[i]));
  EXPECT_NEAR(peak, 0.5f, 0.05f);  // 64 of 128 either side of the middle
  for (size_t i = 0; i < full.size(); ++i) ASSERT_NEAR(half[i], full[i] / 2, 1e-6f);
}

TEST(LevelResampler, AnUnderrunFadesToSilenceAndNeverReplaysOldLevels) {
  LevelRing ring(1 << 12);
  std::vector<uint8_t> tone(800);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 8) % 2 ? 200 : 56;
  ring.Push(tone);
  LevelResampler resampler(platform::AudioSink::kRateHz, 48000, 100);
  std::vector<float> out(48000 / 2);  // 0.5 s: far more than the ring holds
  resampler.Render(out, ring);
  EXPECT_GT(resampler.underruns(), 7000u);
  // After the last level the output decays monotonically towards 0, without new swings.
  size_t end = size_t(800 * 48000 / platform::AudioSink::kRateHz) + 4;
  for (size_t i = end + 1; i < out.size(); ++i)
    ASSERT_LE(std::fabs(out[i]), std::fabs(out[i - 1]) + 1e-7f);
  EXPECT_LT(std::fabs(out.back()), 1e-3f);
  // Before any level arrives, nothing counts as an underrun.
  LevelRing empty(16);
  LevelResampler waiting(platform::AudioSink::kRateHz, 48000, 100);
  waiting.Render(out, empty);
  EXPECT_EQ(waiting.underruns(), 0u);
  EXPECT_EQ(out.back(), 0.0f);
}

TEST(Pacer, WithAudioVirtualTimeRunsAheadOfTheDeviceByTheLatencyOnly) {
  Pacer pacer(795);  // 50 ms of levels
  uint64_t latency_ns = Pacer::LevelsToNs(795);
  EXPECT_NEAR(double(latency_ns), 50 * kMs, 0.1 * kMs);
  EXPECT_EQ(pacer.Target(0, 0, 0, 0), latency_ns);
  EXPECT_EQ(pacer.Target(latency_ns, 1 * kMs, 0, 795), latency_ns);  // full: wait
  EXPECT_EQ(pacer.Target(latency_ns, 2 * kMs, 100, 695), latency_ns + Pacer::LevelsToNs(100));
  EXPECT_TRUE(pacer.audio_paced());
}

TEST(Pacer, FollowsTheWallClockWithoutAudioAndForgetsALongStall) {
  Pacer pacer(0);
  EXPECT_EQ(pacer.Target(0, 1000 * kMs, 0, 0), 0u);  // starts now
  EXPECT_EQ(pacer.Target(0, 1010 * kMs, 0, 0), 10 * kMs);
  EXPECT_EQ(pacer.Target(10 * kMs, 1030 * kMs, 0, 0), 30 * kMs);
  // The program was busy for a second: it may catch up 100 ms, not the whole second.
  EXPECT_EQ(pacer.Target(30 * kMs, 2030 * kMs, 0, 0), 130 * kMs);
  EXPECT_EQ(pacer.Target(130 * kMs, 2040 * kMs, 0, 0), 140 * kMs);
}

TEST(Pacer, FallsBackToTheWallClockWhileTheDeviceStopsPulling) {
  Pacer pacer(100);
  uint64_t lat = Pacer::LevelsToNs(100);
  EXPECT_EQ(pacer.Target(0, 0, 0, 0), lat);
  EXPECT_EQ(pacer.Target(lat, 200 * kMs, 0, 100), lat);  // not yet a stall
  EXPECT_TRUE(pacer.audio_paced());
  EXPECT_EQ(pacer.Target(lat, 300 * kMs, 0, 100), lat);  // stalled: the wall clock from here
  EXPECT_FALSE(pacer.audio_paced());
  EXPECT_EQ(pacer.Target(lat, 320 * kMs, 0, 100), lat + 20 * kMs);
  EXPECT_EQ(pacer.Target(lat + 20 * kMs, 330 * kMs, 50, 50),
            lat + 20 * kMs + Pacer::LevelsToNs(50));
  EXPECT_TRUE(pacer.audio_paced());
}

}  // namespace
}  // namespace hosts
