// LevelResampler: held levels as band-limited steps, DC removal, rests and volume.
#include "hosts/audio/level_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hosts {
namespace {

// The modified Bessel function of the first kind, order 0 (the Kaiser window's shape).
double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

float Gain(int percent) { return float(std::clamp(percent, 0, 100)) / 100.0f / 128.0f; }

}  // namespace

BandLimitedStep::BandLimitedStep() : table_(size_t(kPhases + 1) * kTaps) {
  // The windowed sinc, integrated by the trapezoid rule on a fine grid, scaled so that the
  // step ends at exactly 1.
  constexpr int kFine = 16;
  const int n = kTaps * kPhases * kFine;
  const double dx = 1.0 / (kPhases * kFine);
  const double norm = BesselI0(kKaiserBeta);
  auto impulse = [&](double x) {
    double r = x / kHalfWidth;
    double window = BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
    double a = 2 * kPassband * x;
    double sinc = std::fabs(a) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * a) / (std::numbers::pi * a);
    return 2 * kPassband * sinc * window;
  };
  std::vector<double> step(size_t(kTaps * kPhases) + 1);
  double acc = 0, previous = impulse(-kHalfWidth);
  for (int i = 1; i <= n; ++i) {
    double v = impulse(-kHalfWidth + i * dx);
    acc += (previous + v) * dx / 2;
    previous = v;
    if (i % kFine == 0) step[size_t(i / kFine)] = acc;
  }
  for (int p = 0; p <= kPhases; ++p)
    for (int j = 0; j < kTaps; ++j) {
      size_t at = size_t(j * kPhases + p);
      double h = at < step.size() ? step[at] / acc : 1.0;
      table_[size_t(p) * kTaps + size_t(j)] = float(h - 1.0);
    }
}

LevelResampler::LevelResampler(double source_hz, int device_hz, int volume_percent)
    : device_per_source_(double(device_hz) / source_hz),
      target_gain_(Gain(volume_percent)),
      gain_(Gain(volume_percent)),
      pole_(float(1.0 - 2.0 * std::numbers::pi * kDcCornerHz / source_hz)),
      glide_(float(1.0 - std::exp(-1.0 / (0.005 * device_hz)))) {}

void LevelResampler::SetVolume(int percent) {
  target_gain_.store(Gain(percent), std::memory_order_relaxed);
}

bool LevelResampler::NextSource(LevelRing& ring, float& value) {
  if (ahead_size_ <= kRestAhead) {
    // Refill: move what is left to the front, then top up from the ring.
    std::copy_n(ahead_.begin() + std::ptrdiff_t(ahead_at_), ahead_size_, ahead_.begin());
    ahead_at_ = 0;
    ahead_size_ += ring.Pop(std::span(ahead_).subspan(ahead_size_));
    if (ahead_size_ <= kRestAhead) return false;
  }
  uint8_t level = ahead_[ahead_at_];
  if (level != previous_level_) {
    bool from_rest = run_ >= kRestBefore;
    bool into_rest = level == kIdleLevel;
    for (size_t i = 1; into_rest && i < kRestAhead; ++i)
      into_rest = ahead_[ahead_at_ + i] == level;
    if (from_rest || into_rest) dc_in_ = level;  // the blocker takes the step, not the output
    run_ = 1;
  } else if (run_ < kRestBefore) {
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

void LevelResampler::Render(std::span<float> out, LevelRing& ring) {
  constexpr int kTaps = BandLimitedStep::kTaps;
  constexpr size_t kMask = std::tuple_size_v<decltype(residual_)> - 1;
  const float target = target_gain_.load(std::memory_order_relaxed);
  for (float& sample : out) {
    gain_ += (target - gain_) * glide_;
    // Load every level whose step begins at or before this device sample; its band-limited
    // step spreads over the next kTaps samples.
    bool held = false;
    while (double(next_level_) * device_per_source_ <= double(out_index_)) {
      float value;
      if (!NextSource(ring, value)) {
        held = true;
        break;
      }
      float height = value - last_value_;
      last_value_ = value;
      double at = double(next_level_) * device_per_source_;
      ++next_level_;
      if (height == 0.0f) continue;
      settled_ = value;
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
      if (started_) underruns_.fetch_add(1, std::memory_order_relaxed);
      sample = std::clamp(last_out_ * gain_, -1.0f, 1.0f);
      continue;
    }
    started_ = true;
    float& r = residual_[size_t(out_index_) & kMask];
    last_out_ = settled_ + r;
    r = 0;
    ++out_index_;
    sample = std::clamp(last_out_ * gain_, -1.0f, 1.0f);
  }
}

}  // namespace hosts
