// AudioSink: the sound output of the machine, one level per sample period of virtual time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/pc/timed_device.h"

namespace platform {

class Machine;

// Samples the sound devices' combined output level at the timer's sample rate (the PIT
// clock / 75 = 15 909 Hz, the player's rate) in virtual time. Levels are 8-bit unsigned.
class AudioSink : public TimedDevice {
 public:
  static constexpr uint32_t kSampleClocks = 75;
  static constexpr double kRateHz = double(kPitHz) / kSampleClocks;

  explicit AudioSink(Machine& machine);

  // Levels produced since the last Take (the host's audio path or the WAV writer drains it).
  std::vector<uint8_t> Take();
  size_t pending() const { return pending_.size(); }
  // Keeps every level ever produced (for --wav and tests); off by default.
  void Record(bool on) { recording_ = on; }
  const std::vector<uint8_t>& recorded() const { return recorded_; }

  uint64_t NextEventNs() const override;
  void RunEvent(uint64_t now_ns) override;

 private:
  Machine& machine_;
  uint64_t next_clock_ = kSampleClocks;
  std::vector<uint8_t> pending_;
  bool recording_ = false;
  std::vector<uint8_t> recorded_;
};

}  // namespace platform
