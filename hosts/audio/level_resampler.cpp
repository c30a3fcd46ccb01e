// LevelResampler: rate conversion with DC removal for the audio callback.
#include "hosts/audio/level_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hosts {

LevelResampler::LevelResampler(double source_hz, int device_hz, int volume_percent)
    : step_(source_hz / double(device_hz)),
      gain_(float(std::clamp(volume_percent, 0, 100)) / 100.0f / 128.0f),
      pole_(float(1.0 - 2.0 * std::numbers::pi * kDcCornerHz / source_hz)) {}

float LevelResampler::NextSource(LevelRing& ring) {
  if (chunk_at_ == chunk_size_) {
    chunk_size_ = ring.Pop(chunk_);
    chunk_at_ = 0;
  }
  if (chunk_at_ < chunk_size_) {
    if (!started_) {
      started_ = true;
      dc_in_ = chunk_[chunk_at_];  // start the blocker at the first level: no thump
    }
    last_level_ = chunk_[chunk_at_++];
  } else if (started_) {
    ++underruns_;
  }
  float y = last_level_ - dc_in_ + pole_ * dc_out_;
  dc_in_ = last_level_;
  dc_out_ = y;
  return y;
}

void LevelResampler::Render(std::span<float> out, LevelRing& ring) {
  for (float& sample : out) {
    while (phase_ >= 1.0) {
      phase_ -= 1.0;
      previous_ = current_;
      current_ = NextSource(ring);
    }
    float v = previous_ + (current_ - previous_) * float(phase_);
    sample = std::clamp(v * gain_, -1.0f, 1.0f);
    phase_ += step_;
  }
}

}  // namespace hosts
