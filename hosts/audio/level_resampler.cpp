// LevelResampler: held levels as band-limited steps, DC removal, rests and volume.
#include "hosts/audio/level_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// r[j] += height * (a[j] + (b[j] - a[j]) * f) for the step's taps, a vector of lanes at a time. Every
// lane does the same float operations in the same order as one tap at a time (no fused
// multiply-add), so the sums are the same to the bit whatever the width.
typedef float Four __attribute__((vector_size(4 * sizeof(float))));
typedef float Eight __attribute__((vector_size(8 * sizeof(float))));

template <class Lanes>
[[gnu::always_inline]] inline void AddTapsBy(float* r, const float* a, const float* b,
                                             float height, float f) {
  constexpr int kWidth = sizeof(Lanes) / sizeof(float);
  Lanes h, ff;
  for (int i = 0; i < kWidth; ++i) h[i] = height, ff[i] = f;
  for (int j = 0; j < BandLimitedStep::kTaps; j += kWidth) {
    Lanes av, bv, rv;
    std::memcpy(&av, a + j, sizeof av);
    std::memcpy(&bv, b + j, sizeof bv);
    std::memcpy(&rv, r + j, sizeof rv);
    rv += h * (av + (bv - av) * ff);
    std::memcpy(r + j, &rv, sizeof rv);
  }
}

void AddTaps4(float* r, const float* a, const float* b, float height, float f) {
  AddTapsBy<Four>(r, a, b, height, f);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx")]] void AddTaps8(float* r, const float* a, const float* b, float height,
                                     float f) {
  AddTapsBy<Eight>(r, a, b, height, f);
}
#endif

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

LevelResampler::Lanes LevelResampler::Widest() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  if (avx) return Lanes::kEight;
#endif
  return Lanes::kFour;
}

LevelResampler::LevelResampler(double source_hz, int device_hz, int volume_percent, Lanes lanes)
    : add_taps_(&AddTaps4),
      device_per_source_(double(device_hz) / source_hz),
      target_gain_(Gain(volume_percent)),
      gain_(Gain(volume_percent)),
      pole_(float(1.0 - 2.0 * std::numbers::pi * kDcCornerHz / source_hz)),
      glide_(float(1.0 - std::exp(-1.0 / (0.005 * device_hz)))) {
#if defined(__x86_64__) || defined(__i386__)
  if (lanes == Lanes::kEight && Widest() == Lanes::kEight) add_taps_ = &AddTaps8;
#else
  (void)lanes;
#endif
}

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
  const float target = target_gain_.load(std::memory_order_relaxed);
  const float glide = glide_;
  // The state the loop carries, in locals: `out` may be any float array, so the compiler
  // could not keep members in registers across the stores to it.
  float gain = gain_, last_out = last_out_, settled = settled_, last_value = last_value_;
  double out_at = out_at_, next_at = next_at_;
  float* const residual = residual_.data();
  size_t at = residual_at_;
  bool started = started_;
  uint64_t held = 0;
  for (float& sample : out) {
    gain += (target - gain) * glide;
    // Load every level whose step begins at or before this device sample; its band-limited
    // step spreads over the next kTaps samples. A level is loaded at the first device sample
    // at or after its time (the output waits for a level it lacks), so that sample is always
    // the one given out next and the step's taps start at residual[at].
    bool ready = true;
    while (next_at <= out_at) {
      float value;
      if (!NextSource(ring, value)) {
        ready = false;
        break;
      }
      float height = value - last_value;
      last_value = value;
      double step_at = next_at;
      next_at = double(++next_level_) * device_per_source_;
      if (height == 0.0f) continue;
      settled = value;
      double phase = (out_at - step_at) * BandLimitedStep::kPhases;
      int p = std::min(int(phase), BandLimitedStep::kPhases - 1);
      add_taps_(residual + at, step_shape_.Residual(p), step_shape_.Residual(p + 1), height,
                float(phase - p));
    }
    if (ready) {
      started = true;
      last_out = settled + residual[at];
      residual[at] = 0;
      out_at += 1;
      if (++at == kResidualRun) {
        // What the coming samples still lack moves back to the start; the samples before it
        // were given out and cleared.
        std::copy_n(residual + kResidualRun, kTaps, residual);
        std::fill_n(residual + kResidualRun, kTaps, 0.0f);
        at = 0;
      }
    } else if (started) {
      ++held;  // the output holds its last sample
    }
    sample = std::clamp(last_out * gain, -1.0f, 1.0f);
  }
  gain_ = gain;
  last_out_ = last_out;
  settled_ = settled;
  last_value_ = last_value;
  out_at_ = out_at;
  next_at_ = next_at;
  residual_at_ = at;
  started_ = started;
  if (held) underruns_.fetch_add(held, std::memory_order_relaxed);
}

}  // namespace hosts
