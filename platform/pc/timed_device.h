// TimedDevice: a device that acts at moments of virtual time (timer counters, audio sampling).
#pragma once

#include <cstdint>
#include <limits>

namespace platform {

inline constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
inline constexpr uint64_t kPitHz = 1193182;

// Nanoseconds at which PIT input clock `clocks` begins (rounded up), and back.
// (Split into whole seconds and the rest so that nothing overflows 64 bits.)
constexpr uint64_t PitClocksToNs(uint64_t clocks) {
  return clocks / kPitHz * 1000000000u + (clocks % kPitHz * 1000000000u + kPitHz - 1) / kPitHz;
}
constexpr uint64_t NsToPitClocks(uint64_t ns) {
  return ns / 1000000000u * kPitHz + ns % 1000000000u * kPitHz / 1000000000u;
}

class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  // The next moment this device wants to act, or kNever.
  virtual uint64_t NextEventNs() const = 0;
  // Called by the machine with the clock standing at that moment.
  virtual void RunEvent(uint64_t now_ns) = 0;
};

}  // namespace platform
