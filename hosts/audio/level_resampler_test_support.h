// The rate converter as first written, one device sample and one tap at a time: the plain
// path the fast one must match to the bit.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

#include "hosts/audio/level_resampler.h"
#include "hosts/audio/level_ring.h"

namespace hosts {

// Turns the ring's levels into device samples by recomputing each step's time from next_level_ and
// finding its cells by masking absolute sample numbers. For one output sample, Render moves the
// gain, loads through NextSource the levels that are due, adds their step residuals to a circular
// buffer, then gives out settled_ plus the current cell. The order of the float operations is part
// of the result, so regrouping a sum can change the output bits.
class PlainLevelResampler {
 public:
  PlainLevelResampler(double source_hz, int device_hz, int volume_percent)
      : device_per_source_(double(device_hz) / source_hz),
        target_gain_(Gain(volume_percent)),
        gain_(Gain(volume_percent)),
        pole_(float(1.0 - 2.0 * std::numbers::pi * LevelResampler::kDcCornerHz / source_hz)),
        glide_(float(1.0 - std::exp(-1.0 / (0.005 * device_hz)))) {}

  void SetVolume(int percent) { target_gain_ = Gain(percent); }
  uint64_t underruns() const { return underruns_; }

  void Render(std::span<float> out, LevelRing& ring) {
    constexpr int kTaps = BandLimitedStep::kTaps;
    // The mask works because residual_ has 64 cells, a power of two.
    constexpr size_t kMask = std::tuple_size_v<decltype(residual_)> - 1;
    for (float& sample : out) {
      gain_ += (target_gain_ - gain_) * glide_;
      bool held = false;
      while (double(next_level_) * device_per_source_ <= double(out_index_)) {
        float value;
        if (!NextSource(ring, value)) {
          // next_level_ and out_index_ stay put, so the next sample retries the same level at the
          // same time and the stream is delayed, not skipped.
          held = true;
          break;
        }
        float height = value - last_value_;
        last_value_ = value;
        double at = double(next_level_) * device_per_source_;
        ++next_level_;
        if (height == 0.0f) continue;
        settled_ = value;
        // A level at 2.5 has first = 3 and phase = 0.5 * 64 = 32, so p = 32 and f = 0. Capping p
        // at 63 keeps row p + 1 inside the table.
        double first = std::ceil(at);
        double phase = (first - at) * BandLimitedStep::kPhases;
        int p = std::min(int(phase), BandLimitedStep::kPhases - 1);
        float f = float(phase - p);
        const float* a = step_shape_.Residual(p);
        const float* b = step_shape_.Residual(p + 1);
        size_t base = size_t(uint64_t(first));
        for (int j = 0; j < kTaps; ++j)
          residual_[(base + size_t(j)) & kMask] += height * (a[j] + (b[j] - a[j]) * f);
      }
      if (held) {
        if (started_) ++underruns_;
        sample = std::clamp(last_out_ * gain_, -1.0f, 1.0f);
        continue;
      }
      started_ = true;
      float& r = residual_[size_t(out_index_) & kMask];
      last_out_ = settled_ + r;
      // The cell is reused 64 samples later, so it must be empty by then.
      r = 0;
      ++out_index_;
      sample = std::clamp(last_out_ * gain_, -1.0f, 1.0f);
    }
  }

 private:
  static float Gain(int percent) { return float(std::clamp(percent, 0, 100)) / 100.0f / 128.0f; }

  bool NextSource(LevelRing& ring, float& value) {
    constexpr uint32_t kRestAhead = LevelResampler::kRestAhead;
    // The rest check below reads up to 31 levels past the current one. On failure, levels already
    // popped stay in ahead_ for the next call.
    if (ahead_size_ <= kRestAhead) {
      std::copy_n(ahead_.begin() + std::ptrdiff_t(ahead_at_), ahead_size_, ahead_.begin());
      ahead_at_ = 0;
      ahead_size_ += ring.Pop(std::span(ahead_).subspan(ahead_size_));
      if (ahead_size_ <= kRestAhead) return false;
    }
    uint8_t level = ahead_[ahead_at_];
    if (level != previous_level_) {
      bool from_rest = run_ >= LevelResampler::kRestBefore;
      bool into_rest = level == LevelResampler::kIdleLevel;
      for (size_t i = 1; into_rest && i < kRestAhead; ++i)
        into_rest = ahead_[ahead_at_ + i] == level;
      // The difference below becomes zero, leaving just the decaying pole_ * dc_out_. A first
      // level of 200 thus gives 0 instead of 72.
      if (from_rest || into_rest) dc_in_ = level;
      run_ = 1;
    } else if (run_ < LevelResampler::kRestBefore) {
      ++run_;
    }
    previous_level_ = level;
    ++ahead_at_;
    --ahead_size_;
    float y = float(level) - dc_in_ + pole_ * dc_out_;
    dc_in_ = level;
    dc_out_ = y;
    value = y;
    return true;
  }

  BandLimitedStep step_shape_;
  double device_per_source_;
  uint64_t out_index_ = 0;
  uint64_t next_level_ = 0;
  std::array<float, 2 * BandLimitedStep::kTaps> residual_{};
  float settled_ = 0;
  float last_value_ = 0;
  float last_out_ = 0;
  float target_gain_;
  float gain_;
  float pole_;
  float glide_;
  float dc_in_ = 128, dc_out_ = 0;
  uint8_t previous_level_ = 128;
  // Starting at the full rest length makes a change at the very first level count as leaving a
  // rest.
  uint32_t run_ = LevelResampler::kRestBefore;
  std::array<uint8_t, 128> ahead_{};
  size_t ahead_at_ = 0, ahead_size_ = 0;
  uint64_t underruns_ = 0;
  bool started_ = false;
};

}  // namespace hosts
