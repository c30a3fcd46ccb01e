// SdlAudio: the sound card. Its callback takes the machine's levels from a lock-free ring,
// converts them to the device's rate and wakes the program's thread to produce more.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "hosts/audio/level_resampler.h"
#include "hosts/audio/level_ring.h"

namespace hosts {

class SdlAudio {
 public:
  // Opens the default device (SDL's audio subsystem must be up) and starts it. `wake_event`
  // is an SDL user event type pushed when the device has taken levels. Throws
  // std::runtime_error when no device opens.
  SdlAudio(int volume_percent, Uint32 wake_event);
  ~SdlAudio() { Stop(); }
  // Closes the device: the callback has stopped when it returns.
  void Stop();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  LevelRing& ring() { return ring_; }
  // Levels to keep queued: three device buffers, at least 20 ms.
  uint64_t latency_levels() const { return latency_levels_; }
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
  std::atomic<bool> wake_pending_{false};
  SDL_AudioDeviceID device_ = 0;
  int device_rate_ = 0, device_buffer_ = 0;
  uint64_t latency_levels_ = 0;
};

}  // namespace hosts
