// Pacer: the virtual-time target from the audio device's consumption or the wall clock.
#include "hosts/audio/pacer.h"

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

}  // namespace hosts
