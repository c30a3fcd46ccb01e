// Tests: the audio path's ring, rate conversion with DC removal, and the pacing of virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <numeric>
#include <vector>

#include "hosts/audio/level_resampler.h"
#include "hosts/audio/level_resampler_test_support.h"
#include "hosts/audio/level_ring.h"
#include "hosts/audio/pacer.h"
#include "platform/devices/audio_sink.h"
#include "platform/machine.h"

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
    levels[i] = std::fmod(double(i) * 500.0 / rate, 1.0) < 0.5 ? 192 : 64;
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
  double power = 0;
  for (size_t i = 44100 / 2; i < full.size(); ++i) power += double(full[i]) * full[i];
  EXPECT_NEAR(std::sqrt(power / double(full.size() - 44100 / 2)), 0.5, 0.02);  // 64 of 128
  for (size_t i = 44100 / 2; i < full.size(); ++i) ASSERT_NEAR(half[i], full[i] / 2, 1e-6f);
}

// Amplitude of `f` Hz in `out` (device rate `rate`), by a Hann-windowed single-bin DFT.
double Amplitude(const std::vector<float>& out, size_t from, double rate, double f) {
  double re = 0, im = 0, wsum = 0;
  size_t n = out.size() - from;
  for (size_t i = 0; i < n; ++i) {
    double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
    double a = 2 * M_PI * f * double(i) / rate;
    re += w * out[from + i] * std::cos(a);
    im -= w * out[from + i] * std::sin(a);
    wsum += w;
  }
  return 2 * std::hypot(re, im) / wsum;
}

std::vector<float> RenderLevels(const std::vector<uint8_t>& levels, int device_rate,
                                size_t samples) {
  LevelRing ring(levels.size() + 1);
  ring.Push(levels);
  LevelResampler resampler(platform::AudioSink::kRateHz, device_rate, 100);
  std::vector<float> out(samples);
  resampler.Render(out, ring);
  return out;
}

TEST(LevelResampler, KeepsTheHoldingDacsResponseAndAddsNoAliasing) {
  // A 3 kHz sine of 100 levels either side of the middle, for 1.2 s.
  const double src = platform::AudioSink::kRateHz;
  std::vector<uint8_t> levels(size_t(src * 1.2));
  for (size_t i = 0; i < levels.size(); ++i)
    levels[i] = uint8_t(std::lround(128 + 100 * std::sin(2 * M_PI * 3000 * double(i) / src)));
  for (int device : {48000, 44100}) {
    std::vector<float> out = RenderLevels(levels, device, size_t(device));
    size_t from = size_t(device / 5);
    auto db = [&](double f) { return 20 * std::log10(Amplitude(out, from, device, f) / (100.0 / 128)); };
    // A DAC holding each level for a period: sin(x)/x at 3000/15909 of the rate, -0.51 dB.
    double x = M_PI * 3000 / src;
    double held_db = 20 * std::log10(std::sin(x) / x);
    EXPECT_NEAR(db(3000), held_db, 0.05) << device;
    // Its first image, at the rate minus 3 kHz, as the DAC gave it (-13.1 dB).
    double xi = M_PI * (src - 3000) / src;
    EXPECT_NEAR(db(src - 3000), 20 * std::log10(std::sin(xi) / xi), 0.3) << device;
    // The images above the device's half rate are gone, not folded back.
    double folded = device - (2 * src - 3000);
    EXPECT_LT(db(folded), -70) << device;
  }
}

TEST(LevelResampler, TheIdleLevelsStepAtATunesStartAndEndDoesNotThump) {
  // Silence (the idle level), a tune around level 30 of 25 levels' swing, silence again.
  const double src = platform::AudioSink::kRateHz;
  std::vector<uint8_t> levels(size_t(src * 0.2), 128);
  for (size_t i = 0; i < size_t(src * 0.5); ++i)
    levels.push_back(uint8_t(std::lround(30 + 25 * std::sin(2 * M_PI * 440 * double(i) / src))));
  levels.resize(levels.size() + size_t(src * 0.3), 128);
  std::vector<float> out = RenderLevels(levels, 48000, 48000);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_LT(peak, 0.25f);  // the tune's own swing is 25 / 128 = 0.2; the step alone was 0.76
  EXPECT_LT(std::fabs(out.back()), 1e-3f);  // and the end is silence again
}

TEST(LevelResampler, AnUnderrunHoldsTheLastSampleAndGoesOnFromThere) {
  LevelRing ring(1 << 12);
  std::vector<uint8_t> tone(800);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = uint8_t(128 + 60 * std::sin(double(i) / 5));
  ring.Push(tone);
  LevelResampler resampler(platform::AudioSink::kRateHz, 48000, 100);
  std::vector<float> out(48000 / 10);  // 0.1 s: more than the ring holds
  resampler.Render(out, ring);
  EXPECT_GT(resampler.underruns(), 2000u);
  float held = out.back();
  EXPECT_GT(std::fabs(held), 0.01f);
  for (size_t i = 48000 / 20; i < out.size(); ++i) ASSERT_EQ(out[i], held) << i;
  // The tune goes on where it stopped: no jump larger than its own steps.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = uint8_t(128 + 60 * std::sin(double(i + 800) / 5));
  ring.Push(tone);
  std::vector<float> more(48000 / 100);
  resampler.Render(more, ring);
  float largest = 0;
  for (size_t i = 1; i < 48000 / 20; ++i) largest = std::max(largest, std::fabs(out[i] - out[i - 1]));
  EXPECT_LE(std::fabs(more[0] - held), largest);
  // Before any level arrives, nothing counts as an underrun.
  LevelRing empty(16);
  LevelResampler waiting(platform::AudioSink::kRateHz, 48000, 100);
  waiting.Render(out, empty);
  EXPECT_EQ(waiting.underruns(), 0u);
  EXPECT_EQ(out.back(), 0.0f);
}

TEST(LevelResampler, AVolumeChangeGlidesWithoutAClick) {
  LevelRing ring(1 << 16);
  std::vector<uint8_t> tone(16000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = uint8_t(128 + 60 * std::sin(double(i) / 5));
  ring.Push(tone);
  LevelResampler resampler(platform::AudioSink::kRateHz, 48000, 100);
  std::vector<float> before(4800), after(4800);
  resampler.Render(before, ring);
  resampler.SetVolume(0);  // mute
  resampler.Render(after, ring);
  EXPECT_LT(std::fabs(after[0] - before.back()), 0.1f);
  EXPECT_LT(std::fabs(after.back()), 1e-6f);
}

// The same levels through the plain converter and the fast one, fed and pulled alike: every
// sample and the underrun count the same to the bit, with four lanes and with eight.
TEST(LevelResampler, MatchesThePlainConverterToTheBit) {
  auto tune = [](size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
      v[i] = uint8_t(128 + 60 * std::sin(double(i) * 0.07) + 30 * std::sin(double(i) * 0.31 + seed) +
                     double((i * 7919 + seed) % 13));
    return v;
  };
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  std::vector<uint8_t> square(20000);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 3) % 2 ? 255 : 0;
  const std::vector<uint8_t> rest(2000, 128), low(900, 40);
  struct Case {
    const char* name;
    int device_hz;
    std::vector<uint8_t> levels;
    std::vector<size_t> pulls;  // device samples per Render, in turn
    size_t feed;                // levels pushed before each Render (0: all at once)
    std::vector<int> volumes;   // set before the Render of the same number, in turn (-1: none)
  };
  const Case cases[] = {
      {"tune at 48 kHz", 48000, tune(48000, 1), {512}, 0, {}},
      {"44.1 kHz, odd pulls", 44100, tune(30000, 2), {441, 1, 7, 1000, 129}, 0, {}},
      {"22.05 kHz", 22050, tune(30000, 3), {256}, 0, {}},
      {"8 kHz: levels faster than samples", 8000, tune(30000, 4), {100, 333}, 0, {}},
      {"the source's own rate", 15909, tune(20000, 5), {128, 127}, 0, {}},
      {"96 kHz", 96000, tune(20000, 6), {1024}, 0, {}},
      {"rests before, inside and after", 48000,
       join({rest, tune(5000, 7), rest, low, rest, tune(3000, 8), rest}), {512}, 0, {}},
      {"full-scale square, clipped", 48000, square, {300}, 0, {}},
      {"fed too slowly: underruns", 48000, tune(40000, 9), {512, 64, 1}, 150, {}},
      {"volume changes and a mute", 48000, tune(40000, 10), {480}, 0, {-1, -1, 30, -1, 0, -1, 100, 55}},
  };
  for (const Case& c : cases) {
    for (LevelResampler::Lanes lanes : {LevelResampler::Lanes::kFour, LevelResampler::Lanes::kEight}) {
      SCOPED_TRACE(std::string(c.name) + (lanes == LevelResampler::Lanes::kFour ? ", four lanes" : ", eight lanes"));
      LevelRing plain_ring(1 << 17), fast_ring(1 << 17);
      PlainLevelResampler plain(platform::AudioSink::kRateHz, c.device_hz, 80);
      LevelResampler fast(platform::AudioSink::kRateHz, c.device_hz, 80, lanes);
      size_t fed = 0, produced = 0, round = 0;
      const size_t want = size_t(double(c.levels.size()) * c.device_hz / platform::AudioSink::kRateHz) + 2000;
      while (produced < want) {
        size_t n = c.feed ? std::min(c.feed, c.levels.size() - fed) : c.levels.size() - fed;
        std::span<const uint8_t> chunk(c.levels.data() + fed, n);
        ASSERT_EQ(plain_ring.Push(chunk), n);
        ASSERT_EQ(fast_ring.Push(chunk), n);
        fed += n;
        if (round < c.volumes.size() && c.volumes[round] >= 0) {
          plain.SetVolume(c.volumes[round]);
          fast.SetVolume(c.volumes[round]);
        }
        size_t pull = c.pulls[round % c.pulls.size()];
        std::vector<float> a(pull), b(pull);
        plain.Render(a, plain_ring);
        fast.Render(b, fast_ring);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), pull * sizeof(float)), 0) << "pull " << round;
        ASSERT_EQ(plain_ring.read(), fast_ring.read()) << "pull " << round;
        produced += pull;
        ++round;
      }
      EXPECT_EQ(plain.underruns(), fast.underruns());
      if (c.feed) {
        EXPECT_GT(fast.underruns(), 0u);
      }
    }
  }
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

TEST(Pacer, TheLatencyFollowsTheScreenAndComesBackWithoutDroppingWhatIsQueued) {
  constexpr uint64_t kShort = 228, kQuiet = 2387;  // about 14 and 150 ms
  const uint64_t quiet_ms = Pacer::kQuietNs / kMs;
  struct Step {
    int64_t activity_ms;  // Activity() at this wall time first (-1: none)
    uint64_t wall_ms, read, queued;
    uint64_t ahead;  // levels the target lets the program add
    bool quiet;
    uint64_t low_water;
  };
  Pacer pacer(kShort, kQuiet);
  uint64_t virtual_ns = 0;
  for (const Step& s : std::vector<Step>{
           {-1, 0, 0, 0, kShort, false, kShort / 2},  // starts at the short latency
           {-1, quiet_ms - 1, 100, 228, 0, false, kShort / 2},
           {-1, quiet_ms, 200, 128, kQuiet - 128, true, kShort},  // quiet: the long run ahead
           {-1, quiet_ms + 100, 300, 2287, 100, true, kShort},
           // Input: what is queued stays the ceiling; the picture goes on at 3/4 of the pace.
           {int64_t(quiet_ms) + 150, quiet_ms + 150, 400, 2000, 0, false, 2000 - kShort / 2},
           {-1, quiet_ms + 160, 800, 1600, 300, false, 1900 - kShort / 2},
           {-1, quiet_ms + 170, 802, 1898, 2, false, 1900 - kShort / 2},  // a share in hand
           {-1, quiet_ms + 180, 804, 1896, 3, false, 1899 - kShort / 2},
           // Drained down to the short latency, and no further.
           {-1, quiet_ms + 900, 10000, 100, kShort - 100, false, kShort / 2},
           // Another activity while active changes nothing but the time of the last one.
           {int64_t(quiet_ms) + 950, quiet_ms + 950, 10100, 228, 0, false, kShort / 2},
           {-1, 2 * quiet_ms + 949, 10200, 128, 100, false, kShort / 2},
           {-1, 2 * quiet_ms + 950, 10300, 128, kQuiet - 128, true, kShort},
       }) {
    if (s.activity_ms >= 0) pacer.Activity(uint64_t(s.activity_ms) * kMs);
    uint64_t target = pacer.Target(virtual_ns, s.wall_ms * kMs, s.read, s.queued);
    EXPECT_EQ(target, virtual_ns + Pacer::LevelsToNs(s.ahead)) << s.wall_ms;
    EXPECT_EQ(pacer.quiet(), s.quiet) << s.wall_ms;
    EXPECT_EQ(pacer.low_water(), s.low_water) << s.wall_ms;
    virtual_ns = target;
  }
  // Without a longer latency (or one no longer than the short one) the pacer never goes quiet.
  for (uint64_t quiet : {uint64_t(0), kShort}) {
    Pacer plain(kShort, quiet);
    EXPECT_EQ(plain.Target(0, 0, 0, 0), Pacer::LevelsToNs(kShort));
    EXPECT_EQ(plain.Target(0, 5 * quiet_ms * kMs, 10, 0), Pacer::LevelsToNs(kShort));
    EXPECT_FALSE(plain.quiet());
  }
}

TEST(Pacer, SleepsUntilTheLowWaterAndAlittleMoreWithinItsBounds) {
  Pacer pacer(228, 2387);  // active: low water 114 levels
  pacer.Target(0, 0, 0, 0);
  struct Case {
    uint64_t queued;
    int max_ms, ms;
  };
  for (const Case& c : std::vector<Case>{
           {0, 20, 2}, {114, 20, 2}, {228, 20, 9}, {2000, 20, 20}, {2000, 250, 120}, {0, 0, 1}}) {
    EXPECT_EQ(pacer.SleepMs(c.queued, c.max_ms), c.ms) << c.queued << " " << c.max_ms;
  }
}

// A window host and its sound card over twelve seconds of wall time: the card takes a buffer
// of levels at a fixed pace and wakes the host below the low water; the host answers a few ms
// later, runs virtual time to the pacer's target and sleeps as the pacer says. Input comes at
// 3 s, a fade (a wait for the beam every frame) runs from 6 to 6.5 s, another at 9.9 s.
void RunHostAndDevice(size_t pull, uint64_t every_ms, uint64_t short_levels, uint64_t response_ms) {
  const uint64_t quiet_levels = 2387;  // about 150 ms
  Pacer pacer(short_levels, quiet_levels);
  platform::Machine machine;
  platform::HostIo io(machine);
  LevelRing ring(1 << 15);
  std::vector<uint8_t> made, pulled(pull);
  uint8_t next_level = 0, expected = 0;
  bool wake = false, started = false;
  uint64_t wake_at = 0, underruns = 0, out_of_order = 0;
  std::vector<uint64_t> host_wakes;  // wall ms
  uint64_t longest_still_ms = 0, still_since = 0, last_virtual = 0, most_queued_after_fade = 0;
  // Fades: a wait for the beam every frame from their start.
  auto fade_start = [](uint64_t ms) -> uint64_t {
    return ms >= 6000 && ms < 6500 ? 6000 : ms >= 9900 && ms < 10000 ? 9900 : 0;
  };
  auto busy = [&](uint64_t ms) { return ms == 3000 || ms == 3040 || fade_start(ms) > 0; };
  for (uint64_t ms = 0; ms < 12000; ++ms) {
    if (ms % every_ms == 0 && ms > 0) {  // the device's pull
      size_t got = ring.Pop(pulled);
      for (size_t i = 0; i < got; ++i, ++expected) out_of_order += pulled[i] != expected;
      if (started && got < pulled.size()) ++underruns;
      started = started || got > 0;
      if (ring.written() - ring.read() <= pacer.low_water() && !wake) {
        wake = true;
        wake_at = std::min(wake_at, ms + response_ms);
      }
    }
    bool input = ms == 3000 || ms == 3040 || (fade_start(ms) && (ms - fade_start(ms)) % 14 == 0);
    if (input || ms >= wake_at) {
      if (input) pacer.Activity(ms * kMs);
      wake = false;
      host_wakes.push_back(ms);
      uint64_t target =
          pacer.Target(io.now_ns(), ms * kMs, ring.read(), ring.written() - ring.read());
      if (target > io.now_ns()) io.AdvanceTo(target);
      io.TakeAudio(made);
      for (uint8_t& level : made) level = next_level++;
      ring.Push(made);
      int max_ms = pacer.quiet() ? PacedWait::kQuietMaxSleepMs : PacedWait::kMaxSleepMs;
      wake_at = ms + uint64_t(pacer.SleepMs(ring.written() - ring.read(), max_ms));
    }
    if (busy(ms)) {  // while active, virtual time keeps moving: frames go out at their pace
      if (io.now_ns() != last_virtual || ms == 0 || !busy(ms - 1)) still_since = ms;
      longest_still_ms = std::max(longest_still_ms, ms - still_since);
    }
    last_virtual = io.now_ns();
    if (ms >= 6600 && ms < 7400)
      most_queued_after_fade = std::max(most_queued_after_fade, ring.written() - ring.read());
  }
  EXPECT_EQ(underruns, 0u);
  EXPECT_EQ(out_of_order, 0u);  // nothing dropped or played twice
  auto wakes_between = [&](uint64_t from, uint64_t to) {
    return std::count_if(host_wakes.begin(), host_wakes.end(),
                         [&](uint64_t w) { return w >= from && w < to; });
  };
  EXPECT_GE(wakes_between(200, 900), 700 / every_ms / 2);  // active: every second pull at least
  EXPECT_LE(wakes_between(1500, 2900), 14);                // quiet: about 7 a second
  EXPECT_LE(wakes_between(4500, 5900), 14);
  EXPECT_LE(wakes_between(11000, 12000), 10);
  // Active again, virtual time moves with the next pull: the picture goes on at its pace.
  EXPECT_LE(longest_still_ms, every_ms + response_ms + 3);
  // The excess queued when the fade began is gone 0.6 s later (at 3/4 of the pace, 0.55 s).
  EXPECT_LE(most_queued_after_fade, short_levels + 2);
}

TEST(Pacer, AHostWakesAFewTimesASecondWhenQuietAndTheSoundNeverBreaks) {
  struct Device {
    size_t pull;            // levels one buffer takes
    uint64_t every_ms;      // how often it takes them
    uint64_t short_levels;  // the latency: two buffers at least, about 14 ms at least
    uint64_t response_ms;   // the host's delay after a wake-up
  };
  for (const Device& d : std::vector<Device>{
           {80, 5, 228, 2}, {160, 10, 320, 2}, {160, 10, 320, 15}, {320, 20, 640, 25}}) {
    SCOPED_TRACE(testing::Message() << d.pull << " levels every " << d.every_ms << " ms, host "
                                    << d.response_ms << " ms late");
    RunHostAndDevice(d.pull, d.every_ms, d.short_levels, d.response_ms);
  }
}

// PassWaitTime: what a paced host does at a wait point, with a target it is handed.
struct PacedRun {
  platform::Machine machine;
  platform::HostIo io{machine};
  uint64_t target_ns = 0;
  bool audio = true;
  std::vector<int> sleeps;
  int feeds = 0;
  PacedWait wait{[this] { return target_ns; }, [this] { return audio; },
                 [this](int ms) {
                   sleeps.push_back(ms);
                   target_ns += uint64_t(ms) * kMs;  // the device (or the clock) moves on
                 },
                 [this] { ++feeds; }};
};

TEST(PassWaitTime, AnInputPollRunsToTheTargetAndSleepsOnlyWhenAhead) {
  struct Case {
    bool audio;
    uint64_t now_ms, target_ms, cap_ms;
    uint64_t end_ms;
    std::vector<int> sleeps;
    int max_sleep_ms = PacedWait::kMaxSleepMs;
  };
  const uint64_t kNoCap = ~0ull / kMs;
  for (const Case& c : std::vector<Case>{
           {true, 10, 15, kNoCap, 15, {}},           // behind the device: run, no sleep
           {true, 10, 10, kNoCap, 30, {20}},         // caught up: sleep (longest), then run
           {true, 10, 10, kNoCap, 260, {250}, 250},  // quiet: the longest is longer
           {false, 10, 12, kNoCap, 15, {3}},         // by the clock: wait for a whole poll step
           {false, 10, 12, kNoCap, 15, {3}, 250},
           {false, 10, 20, kNoCap, 20, {}},
           {true, 10, 15, 12, 12, {}},  // never past the cap (a script's next command)
       }) {
    PacedRun run;
    run.audio = c.audio;
    run.wait.max_sleep_ms = c.max_sleep_ms;
    run.io.AdvanceTo(c.now_ms * kMs);
    run.target_ns = c.target_ms * kMs;
    PassWaitTime(run.io, platform::WaitKind::InputPoll, 0, run.wait, c.cap_ms * kMs);
    EXPECT_EQ(run.io.now_ns(), c.end_ms * kMs) << c.now_ms << " " << c.target_ms;
    EXPECT_EQ(run.sleeps, c.sleeps) << c.now_ms << " " << c.target_ms;
  }
}

TEST(PassWaitTime, ARetraceWaitReachesItsDeadlineFeedingAndSleepingOnTheWay) {
  PacedRun run;
  run.target_ns = 5 * kMs;
  PassWaitTime(run.io, platform::WaitKind::Retrace, 50 * kMs, run.wait);
  EXPECT_EQ(run.io.now_ns(), 50 * kMs);
  EXPECT_EQ(run.sleeps, (std::vector<int>{20, 20, 5}));  // the last one no longer than needed
  EXPECT_EQ(run.feeds, 3);                                // after every step of time
  PacedRun quiet;  // a Delay while quiet sleeps longer at a time
  quiet.wait.max_sleep_ms = 250;
  PassWaitTime(quiet.io, platform::WaitKind::Delay, 600 * kMs, quiet.wait);
  EXPECT_EQ(quiet.io.now_ns(), 600 * kMs);
  EXPECT_EQ(quiet.sleeps, (std::vector<int>{250, 250, 100}));
}

}  // namespace
}  // namespace hosts
