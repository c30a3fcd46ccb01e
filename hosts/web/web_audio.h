// WebAudio: the machine's sound levels as samples for the page's sound device.
//
// The page plays what it is given and counts what it has played; the program's thread
// converts the timer-rate levels to the device's rate as they are produced (the same
// converter and DC blocker as the window host) and queues them. The count played is the
// clock the Pacer follows, so virtual time runs at the sound card's pace, as in the window.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "hosts/audio/level_resampler.h"
#include "hosts/audio/level_ring.h"

namespace hosts {

class WebAudio {
 public:
  // Levels kept queued ahead of the device: the page's thread also draws and handles input,
  // so more than the window host's three device buffers; about 80 ms.
  static constexpr double kLatencySeconds = 0.080;

  WebAudio(double device_rate, int volume_percent);

  // Converts `levels` and queues them.
  void Push(std::span<const uint8_t> levels);
  // Levels the device has played (from its count of samples) and levels queued after them.
  uint64_t levels_read() const;
  uint64_t levels_queued() const { return levels_pushed_ - std::min(levels_pushed_, levels_read()); }
  uint64_t latency_levels() const;

 private:
  double rate_;
  LevelRing ring_;
  LevelResampler resampler_;
  double played_base_;  // the device's count when this program's sound began
  uint64_t levels_pushed_ = 0;
  uint64_t samples_out_ = 0;
  std::vector<float> block_;
};

}  // namespace hosts
