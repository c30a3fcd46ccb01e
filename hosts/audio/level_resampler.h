// LevelResampler: the timer-rate stream of 8-bit levels as device-rate float samples.
//
// The sound devices hold each level for one timer period, as a DAC does. That held signal is
// rendered exactly, band-limited to the device's rate: every change of level is a
// band-limited step (the integral of a Kaiser-windowed sinc), so the output keeps the
// holding DAC's own frequency response and images and adds no aliasing of its own. Before
// that, a one-pole DC blocker removes the devices' arbitrary idle level. A step into or out
// of a long rest (the device's idle level before a tune starts or after it stops) goes into
// the blocker's reference instead of the output, so a tune starting or stopping does not
// thump. The volume glides to a new setting. When the ring runs dry (an underrun) the output
// stays at its last sample and goes on from there once levels come again.
// Runs in the audio callback: no allocation, no locks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "hosts/audio/level_ring.h"

namespace hosts {

// The band-limited unit step (the integral of a Kaiser-windowed sinc), 2 x kHalfWidth device
// samples long, tabulated as what it lacks of a whole step at each of kPhases + 1 offsets of
// the step within a device sample: Residual(p)[j] is the step's value at j + p / kPhases -
// kHalfWidth device samples from its centre, minus 1.
class BandLimitedStep {
 public:
  static constexpr int kHalfWidth = 16;
  static constexpr int kTaps = 2 * kHalfWidth;
  static constexpr int kPhases = 64;
  static constexpr double kPassband = 20.0 / 48.0;  // cutoff as a fraction of the device rate
  static constexpr double kKaiserBeta = 8.3;          // about 80 dB in the stop band

  BandLimitedStep();
  const float* Residual(int phase) const { return table_.data() + size_t(phase) * kTaps; }

 private:
  std::vector<float> table_;
};

class LevelResampler {
 public:
  static constexpr double kDcCornerHz = 10.0;  // the DC blocker's corner
  // A level held this long (50 ms) is a rest; a step out of it goes to the blocker.
  static constexpr uint32_t kRestBefore = 795;
  // A step to the idle level that stays this long (2 ms) is a step into a rest. The output
  // runs this many levels behind the ring to see it coming.
  static constexpr uint32_t kRestAhead = 32;
  static constexpr uint8_t kIdleLevel = 128;  // what idle devices give

  // How many taps of a step are added at once: four everywhere, eight where the processor
  // has AVX. The output is the same to the bit either way.
  enum class Lanes : uint8_t { kFour, kEight };
  static Lanes Widest();

  LevelResampler(double source_hz, int device_hz, int volume_percent, Lanes lanes = Widest());

  // Fills `out` from `ring`.
  void Render(std::span<float> out, LevelRing& ring);
  // The volume the output glides to (from any thread); 0 mutes.
  void SetVolume(int percent);
  // Device samples held for want of levels (readable from any thread).
  uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

 private:
  // Device samples between two moves of the residual window back to its start.
  static constexpr size_t kResidualRun = 128;

  // The next level, DC removed; false when the ring cannot supply it with its look-ahead.
  bool NextSource(LevelRing& ring, float& value);

  using TapAdder = void (*)(float* residual, const float* a, const float* b, float height,
                           float f);

  BandLimitedStep step_shape_;
  TapAdder add_taps_;
  double device_per_source_;
  // The device sample to give out next and the time of the next level's step, in device
  // samples (whole numbers in a double stay exact for far longer than any run).
  double out_at_ = 0;
  double next_at_ = 0;
  uint64_t next_level_ = 0;  // the source level to load next
  // What the steps loaded so far still lack at the coming device samples, from
  // residual_[residual_at_] (the sample given out next) on; a step touches the kTaps samples
  // from there, so its additions are one contiguous run. The window moves back to the start
  // every kResidualRun samples. settled_ is the sum of the steps' whole heights.
  std::array<float, kResidualRun + BandLimitedStep::kTaps> residual_{};
  size_t residual_at_ = 0;
  float settled_ = 0;
  float last_value_ = 0;  // DC-removed value of the last level loaded
  float last_out_ = 0;    // the last sample given out, before volume
  std::atomic<float> target_gain_;
  float gain_;
  float pole_;
  float glide_;  // per device sample, towards target_gain_ (5 ms)
  float dc_in_ = 128, dc_out_ = 0;  // DC blocker state
  uint8_t previous_level_ = 128;
  uint32_t run_ = kRestBefore;  // how long the previous level has been held
  std::array<uint8_t, 128> ahead_{};  // levels read from the ring, not yet loaded
  size_t ahead_at_ = 0, ahead_size_ = 0;
  std::atomic<uint64_t> underruns_{0};
  bool started_ = false;  // underruns count once the first level has been played
};

}  // namespace hosts
