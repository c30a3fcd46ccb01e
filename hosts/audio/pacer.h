// Pacer: how far the program's virtual time may run, by the sound card's clock or the wall's.
//
// With an audio device, the device's pull is the clock: virtual time may run until the ring
// holds `latency` levels, so virtual time = levels taken by the device + what is queued, and
// the emulated timer and the sound card cannot drift apart. Without one (or while the device has
// stopped pulling for kStallNs), virtual time follows the wall clock; a program that fell more than
// kMaxLagNs behind (busy between two wait points) is not raced forward: the rest is forgotten.
//
// The latency follows the screen. While something happens (input, a change on the screen, a
// wait for the beam) the ring is kept at the short latency and the host is woken at half of
// it, so that frames go out at their pace and a sound the program starts is heard soon. Once
// nothing has happened for kQuietNs, the emulation may run up to `quiet_levels` ahead, and
// the host is woken only when the short latency is left: an idle host wakes a few times a
// second. At the next activity nothing queued is dropped or played twice: the ring's ceiling
// starts at what it holds and comes down to the short latency while virtual time runs at
// (kDrainShare - 1) / kDrainShare of the device's pace; the picture never stands still and a
// sound started then is late by what was queued, at most `quiet_levels`.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "platform/host_io.h"

namespace hosts {

class Pacer {
 public:
  static constexpr uint64_t kMaxLagNs = 100'000'000;
  static constexpr uint64_t kStallNs = 250'000'000;
  static constexpr uint64_t kQuietNs = 1'000'000'000;
  static constexpr uint64_t kDrainShare = 4;

  // `latency_levels` = 0: wall clock only. `quiet_levels` (above the latency) allows the
  // longer run ahead while nothing happens; 0 never allows it.
  explicit Pacer(uint64_t latency_levels, uint64_t quiet_levels = 0)
      : latency_(latency_levels),
        quiet_levels_(latency_levels > 0 && quiet_levels > latency_levels ? quiet_levels : 0),
        ceiling_(latency_levels) {}

  // Something the user sees or does: input, a change on the screen, a wait for the beam.
  void Activity(uint64_t wall_ns);

  // The virtual time the program may reach now. `wall_ns` is a monotonic clock,
  // `levels_read` the count the device has taken from the ring, `levels_queued` what the
  // ring holds.
  uint64_t Target(uint64_t virtual_ns, uint64_t wall_ns, uint64_t levels_read,
                  uint64_t levels_queued);

  bool audio_paced() const { return latency_ > 0 && !stalled_; }
  // Nothing has happened for kQuietNs: the long run ahead is allowed (as of the last Target).
  bool quiet() const { return quiet_; }
  // The ring's level below which the device should wake the host: half the short latency
  // under the ceiling while active, the short latency itself while quiet.
  uint64_t low_water() const { return quiet_ ? latency_ : ceiling_ - latency_ / 2; }
  // How long a host paced by the device may sleep with `levels_queued` in the ring: until
  // the low water, when the device wakes it, and 2 ms more so that its wake-up comes first;
  // at least 1 ms, at most `max_ms`.
  int SleepMs(uint64_t levels_queued, int max_ms) const;
  // Virtual time that `count` levels take (the sink's sample clock).
  static uint64_t LevelsToNs(uint64_t count);

 private:
  uint64_t WallTarget(uint64_t virtual_ns, uint64_t wall_ns);

  uint64_t latency_, quiet_levels_;
  uint64_t ceiling_;      // levels the ring may hold now
  uint64_t drained_ = 0;  // levels read towards the next step down of the ceiling
  uint64_t last_activity_ = 0;
  bool active_seen_ = false;  // Activity came before the first Target
  bool quiet_ = false, leaving_quiet_ = false;
  bool started_ = false, stalled_ = false;
  uint64_t base_virtual_ = 0, base_wall_ = 0;
  uint64_t last_read_ = 0, last_read_wall_ = 0;
};

// What a paced host does to let a wait point's time pass (the window and the page alike).
struct PacedWait {
  // The longest one wait for the sound device or input lasts: a stalled device or a lost
  // wake-up costs no more than this.
  static constexpr int kMaxSleepMs = 20;
  // The longest while the Pacer is quiet (the device still wakes the host at its low water).
  static constexpr int kQuietMaxSleepMs = 250;
  // Virtual time an input poll waits for when the wall clock sets the pace.
  static constexpr uint64_t kWallPollStepNs = 5'000'000;

  std::function<uint64_t()> target;   // the Pacer's target now
  std::function<bool()> audio_paced;  // a device sets the pace (asked after target())
  std::function<void(int ms)> sleep;  // wait up to `ms` for the device or input (ms >= 1)
  std::function<void()> feed;         // hand the sound made so far to the device
  int max_sleep_ms = kMaxSleepMs;     // the longest one sleep
};

// At an input poll: runs virtual time up to the target, first sleeping while the program is
// ahead (paced by the sound device, it may run as soon as the device wants more; by the wall
// clock, only once a whole poll step has passed, or a program spinning on its input would
// keep a core busy); never beyond `cap_ns`. At a retrace or Delay wait: runs up to the
// deadline as the target allows, sleeping between.
void PassWaitTime(platform::HostIo& io, platform::WaitKind kind, uint64_t deadline_ns,
                  const PacedWait& wait, uint64_t cap_ns = std::numeric_limits<uint64_t>::max());

}  // namespace hosts
