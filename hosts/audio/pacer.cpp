// Pacer: the virtual-time target from the audio device's consumption or the wall clock.
#include "hosts/audio/pacer.h"

#include <algorithm>

#include "platform/host_io.h"

namespace hosts {

// Works out how far virtual time may run and moves the host's clock there between sleeps. Target
// measures the ring's fill against a moving ceiling, or falls back to WallTarget without a device
// or during a stall. Activity just sets flags, which the next Target call turns into a new
// ceiling. PassWaitTime reaches all this through the callbacks in PacedWait, asking for a fresh
// target after sleeping.
uint64_t Pacer::LevelsToNs(uint64_t count) {
  return platform::HostIo::PitClocksToNs(count * platform::HostIo::kAudioSampleClocks);
}

uint64_t Pacer::WallTarget(uint64_t virtual_ns, uint64_t wall_ns) {
  uint64_t target = base_virtual_ + (wall_ns - base_wall_);
  if (target > virtual_ns + kMaxLagNs) {
    // If the wall moved 300 ms and the program 50 ms, the target is 150 ms, and rebasing there
    // forgets the other 150 ms.
    target = virtual_ns + kMaxLagNs;
    base_virtual_ = target;
    base_wall_ = wall_ns;
  }
  return target;
}

void Pacer::Activity(uint64_t wall_ns) {
  last_activity_ = wall_ns;
  active_seen_ = true;
  if (quiet_) {
    // Wake-ups at the short pace from now on; the ceiling follows at the next Target.
    quiet_ = false;
    // With quiet_ already cleared, this flag alone tells Target that the ceiling is still the long
    // one.
    leaving_quiet_ = true;
  }
}

int Pacer::SleepMs(uint64_t levels_queued, int max_ms) const {
  uint64_t low = low_water();
  uint64_t above = levels_queued > low ? levels_queued - low : 0;
  int ms = int(std::min<uint64_t>(LevelsToNs(above) / 1'000'000, uint64_t(max_ms))) + 2;
  return std::clamp(ms, 1, std::max(max_ms, 1));
}

uint64_t Pacer::Target(uint64_t virtual_ns, uint64_t wall_ns, uint64_t levels_read,
                       uint64_t levels_queued) {
  if (!started_) {
    started_ = true;
    base_virtual_ = virtual_ns;
    base_wall_ = wall_ns;
    last_read_ = levels_read;
    last_read_wall_ = wall_ns;
    if (!active_seen_) last_activity_ = wall_ns;
  }
  if (latency_ == 0) return WallTarget(virtual_ns, wall_ns);
  uint64_t consumed = levels_read - last_read_;
  if (levels_read != last_read_) {
    last_read_ = levels_read;
    last_read_wall_ = wall_ns;
    stalled_ = false;
  } else if (!stalled_ && wall_ns - last_read_wall_ > kStallNs) {
    // Rebasing makes wall pacing continue from the present virtual time instead of an old base.
    stalled_ = true;
    base_virtual_ = virtual_ns;
    base_wall_ = wall_ns;
  }
  if (stalled_) return WallTarget(virtual_ns, wall_ns);
  bool quiet = quiet_levels_ > 0 && wall_ns >= last_activity_ + kQuietNs;
  if (quiet) {
    ceiling_ = quiet_levels_;
    drained_ = 0;
  } else if (quiet_ || leaving_quiet_) {
    // Leaving the long run ahead: what is queued stays, no more is added.
    ceiling_ = std::clamp(levels_queued, latency_, quiet_levels_);
    drained_ = 0;
  } else if (ceiling_ > latency_) {
    // Reading 10 levels lowers the ceiling by 2 and carries 2 over, so small reads still add up.
    drained_ += consumed;
    uint64_t down = std::min(drained_ / kDrainShare, ceiling_ - latency_);
    drained_ -= down * kDrainShare;
    ceiling_ -= down;
    if (ceiling_ == latency_) drained_ = 0;
  }
  quiet_ = quiet;
  leaving_quiet_ = false;
  if (levels_queued >= ceiling_) return virtual_ns;
  return virtual_ns + LevelsToNs(ceiling_ - levels_queued);
}

void PassWaitTime(platform::HostIo& io, platform::WaitKind kind, uint64_t deadline_ns,
                  const PacedWait& wait, uint64_t cap_ns) {
  constexpr int kMaxSleepMs = PacedWait::kMaxSleepMs;
  if (kind == platform::WaitKind::InputPoll) {
    uint64_t target = wait.target();
    bool audio_paced = wait.audio_paced();
    uint64_t wanted = io.now_ns() + (audio_paced ? 0 : PacedWait::kWallPollStepNs);
    if (target <= wanted) {
      int ms = audio_paced
                   ? wait.max_sleep_ms
                   : int(std::min<uint64_t>((wanted - target + 999'999) / 1'000'000, kMaxSleepMs));
      wait.sleep(std::max(ms, 1));
      // Asked once more, not in a loop: a poll returns even if the target has not moved.
      target = wait.target();
    }
    target = std::min(target, cap_ns);
    if (target > io.now_ns()) io.AdvanceTo(target);
    return;
  }
  while (true) {
    uint64_t target = wait.target();
    if (target >= deadline_ns) break;
    if (target > io.now_ns()) {
      io.AdvanceTo(target);
      wait.feed();
    }
    // Rounding up keeps a remainder below 1 ms from becoming a zero sleep; target < deadline_ns
    // here, so the subtraction cannot wrap.
    uint64_t left_ms = (deadline_ns - target + 999'999) / 1'000'000;
    wait.sleep(int(std::min<uint64_t>(left_ms, uint64_t(std::max(wait.max_sleep_ms, 1)))));
  }
  io.AdvanceTo(deadline_ns);
}

}  // namespace hosts
