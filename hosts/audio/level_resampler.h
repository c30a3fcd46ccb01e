// LevelResampler: the timer-rate stream of 8-bit levels as device-rate float samples.
// Linear interpolation between source levels, a one-pole DC blocker (the devices' levels
// idle at an arbitrary constant, which must not become an offset or a click), and volume.
// Runs in the audio callback: no allocation, no locks.
#pragma once

#include <cstdint>
#include <span>

#include "hosts/audio/level_ring.h"

namespace hosts {

class LevelResampler {
 public:
  // The DC blocker's corner frequency.
  static constexpr double kDcCornerHz = 10.0;

  LevelResampler(double source_hz, int device_hz, int volume_percent);

  // Fills `out` from `ring`. When the ring runs dry (an underrun) the last level is held,
  // which the DC blocker turns into silence: nothing old is ever played again.
  void Render(std::span<float> out, LevelRing& ring);
  uint64_t underruns() const { return underruns_; }  // source samples missing

 private:
  float NextSource(LevelRing& ring);

  double step_;       // source samples per device sample
  double phase_ = 0;  // position between previous_ and current_
  float gain_;
  float pole_;
  float last_level_ = 128;          // last raw level read
  float dc_in_ = 128, dc_out_ = 0;  // DC blocker state
  float previous_ = 0, current_ = 0;
  uint64_t underruns_ = 0;
  uint8_t chunk_[64];
  size_t chunk_size_ = 0, chunk_at_ = 0;
  bool started_ = false;  // underruns count once the first level has arrived
};

}  // namespace hosts
