// AudioSink: the sound output of the machine, one level per sample period of virtual time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/pc/timed_device.h"

namespace platform {

class Machine;

// Samples the sound devices' combined output at the timer's sample rate (the PIT clock / 75
// = 15 909 Hz, the player's rate) in virtual time. Each sample is 8-bit unsigned: 128 plus
// the devices' levels averaged over the period, clipped to 0..255; 128 is silence and what
// idle devices give. While counter 0 runs periodically with divisor 75, the periods follow
// its interrupts, so a byte written once per interrupt is exactly one sample. Otherwise (and
// until the first such period starts) the periods follow on from the last one every 75
// clocks; either way there is one sample per 75 clocks of virtual time.
class AudioSink : public TimedDevice {
 public:
  static constexpr uint32_t kSampleClocks = 75;
  static constexpr double kRateHz = double(kPitHz) / kSampleClocks;
  static constexpr uint8_t kSilence = 128;
  // Levels kept for Take at most (about 66 s); a sink nobody drains keeps the newest.
  static constexpr size_t kMaxPending = size_t(1) << 20;

  explicit AudioSink(Machine& machine);

  // Levels produced since the last Take (the host's audio path or the WAV writer drains it).
  std::vector<uint8_t> Take();
  // The same into `out` (cleared first), handing the sink `out`'s storage in exchange: a host
  // that calls this at every wait point allocates nothing once both have grown.
  void TakeInto(std::vector<uint8_t>& out);
  size_t pending() const { return pending_.size(); }
  // Keeps every level ever produced (for --wav and tests); off by default.
  void Record(bool on) { recording_ = on; }
  const std::vector<uint8_t>& recorded() const { return recorded_; }
  // PIT clock at which the next sample period ends.
  uint64_t next_clock() const { return next_clock_; }

  // Samples of a timer block whose periods end at the interrupts `end - (n - 1) x 75` ..
  // `end` (the sink in step with the timer), as n runs of RunEvent would leave them.
  void AppendInStep(std::span<const uint8_t> samples, uint64_t end);

  uint64_t NextEventNs() const override;
  void RunEvent(uint64_t now_ns) override;

 private:
  Machine& machine_;
  uint64_t period_start_ = 0;
  uint64_t next_clock_ = kSampleClocks;
  std::vector<uint8_t> pending_;
  bool recording_ = false;
  std::vector<uint8_t> recorded_;
  mutable uint64_t memo_clock_ = kNever, memo_ns_ = kNever;  // NextEventNs of that clock
  void Push(std::span<const uint8_t> samples);
};

}  // namespace platform
