// SdlAudio: the sound card. Its callback takes the machine's levels from a lock-free ring,
// converts them to the device's rate and, when the ring has fallen below its low water (set
// by the host's Pacer), wakes the program's thread to produce more (and only then: an idle
// reader sleeps).
#pragma once

#include "hosts/sdl/sdl_library.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "hosts/audio/level_resampler.h"
#include "hosts/audio/level_ring.h"

namespace hosts {

class SdlAudio {
 public:
  // Two 70 Hz frames: 1024-sample buffers at 48 kHz, two of them queued.
  static constexpr double kDefaultLatencyMs = 2000.0 / 70;

  // Opens `device` (empty: the default; SDL's audio subsystem must be up) and starts it,
  // keeping about `latency_ms` of sound queued (0: kDefaultLatencyMs). `wake_event` is an SDL
  // user event type pushed when the ring runs low. Throws std::runtime_error when no device
  // opens.
  // With `wake_fd` (an eventfd) the callback writes to it instead of pushing the event.
  SdlAudio(int volume_percent, Uint32 wake_event, int latency_ms = 0,
           const std::string& device = "", int wake_fd = -1);
  ~SdlAudio() { Stop(); }
  // Closes the device: the callback has stopped when it returns.
  void Stop();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  LevelRing& ring() { return ring_; }
  // Levels to keep queued: the latency asked for, at least two device buffers.
  uint64_t latency_levels() const { return latency_levels_; }
  // Below this the callback wakes the program's thread (at first half the latency; the
  // host moves it as its Pacer's latency follows the screen).
  uint64_t low_water() const { return low_water_.load(std::memory_order_relaxed); }
  void SetLowWater(uint64_t levels) { low_water_.store(levels, std::memory_order_relaxed); }
  void SetVolume(int percent) { resampler_->SetVolume(percent); }
  int device_rate() const { return device_rate_; }
  int device_buffer() const { return device_buffer_; }
  // Allows the next wake event (the program's thread has seen the last one).
  void Rearm() { wake_pending_.store(false, std::memory_order_release); }
  // Levels the device found missing; read after Stop.
  uint64_t underruns() const;

 private:
  static void Callback(void* self, Uint8* stream, int bytes);

  LevelRing ring_;
  std::unique_ptr<LevelResampler> resampler_;
  Uint32 wake_event_;
  int wake_fd_ = -1;
  std::atomic<bool> wake_pending_{false};
  std::atomic<uint64_t> low_water_{0};
  SDL_AudioDeviceID device_ = 0;
  int device_rate_ = 0, device_buffer_ = 0;
  uint64_t latency_levels_ = 0;
};

}  // namespace hosts
