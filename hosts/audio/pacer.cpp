// Pacer: the virtual-time target from the audio device's consumption or the wall clock.
#include "hosts/audio/pacer.h"

#include <algorithm>

#include "platform/host_io.h"

namespace hosts {

uint64_t Pacer::LevelsToNs(uint64_t count) {
  return platform::HostIo::PitClocksToNs(count * platform::HostIo::kAudioSampleClocks);
}

uint64_t Pacer::WallTarget(uint64_t virtual_ns, uint64_t wall_ns) {
  uint64_t target = base_virtual_ + (wall_ns - base_wall_);
  if (target > virtual_ns + kMaxLagNs) {
    target = virtual_ns + kMaxLagNs;
    base_virtual_ = target;
    base_wall_ = wall_ns;
  }
  return target;
}

uint64_t Pacer::Target(uint64_t virtual_ns, uint64_t wall_ns, uint64_t levels_read,
                       uint64_t levels_queued) {
  if (!started_) {
    started_ = true;
    base_virtual_ = virtual_ns;
    base_wall_ = wall_ns;
    last_read_ = levels_read;
    last_read_wall_ = wall_ns;
  }
  if (latency_ == 0) return WallTarget(virtual_ns, wall_ns);
  if (levels_read != last_read_) {
    last_read_ = levels_read;
    last_read_wall_ = wall_ns;
    stalled_ = false;
  } else if (!stalled_ && wall_ns - last_read_wall_ > kStallNs) {
    stalled_ = true;
    base_virtual_ = virtual_ns;
    base_wall_ = wall_ns;
  }
  if (stalled_) return WallTarget(virtual_ns, wall_ns);
  if (levels_queued >= latency_) return virtual_ns;
  return virtual_ns + LevelsToNs(latency_ - levels_queued);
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
                   ? kMaxSleepMs
                   : int(std::min<uint64_t>((wanted - target + 999'999) / 1'000'000, kMaxSleepMs));
      wait.sleep(std::max(ms, 1));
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
    uint64_t left_ms = (deadline_ns - target + 999'999) / 1'000'000;
    wait.sleep(int(std::min<uint64_t>(left_ms, kMaxSleepMs)));
  }
  io.AdvanceTo(deadline_ns);
}

}  // namespace hosts
