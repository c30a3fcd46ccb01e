// SdlAudio: the pull side of the audio path.
#include "hosts/sdl/sdl_audio.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/host_io.h"

namespace hosts {

SdlAudio::SdlAudio(int volume_percent, Uint32 wake_event, int latency_ms,
                   const std::string& device, int wake_fd)
    : ring_(1u << 15), wake_event_(wake_event), wake_fd_(wake_fd) {
  const double rate = platform::HostIo::kAudioRateHz;
  // The device's buffer is the largest power of two within three quarters of the latency
  // (each buffer is one wake-up of the audio thread: 47 a second at 48 kHz by default, where
  // a wake-up can cost more than the sound it brings), and the ring holds at least two
  // buffers, so that the program's thread, woken after a pull, has a whole buffer's time and
  // more to refill it.
  double latency_s = (latency_ms > 0 ? latency_ms : kDefaultLatencyMs) / 1000.0;
  int samples = 128;
  while (samples * 2 <= int(48000 * latency_s * 3 / 4) && samples < 4096) samples *= 2;
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = Uint16(samples);
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0)
    throw std::runtime_error(std::string("no sound device (") + SDL_GetError() + ")");
  device_rate_ = have.freq;
  device_buffer_ = have.samples;
  resampler_ =
      std::make_unique<LevelResampler>(platform::HostIo::kAudioRateHz, device_rate_, volume_percent);
  double buffer_levels = double(device_buffer_) * rate / device_rate_;
  latency_levels_ = uint64_t(std::ceil(std::max(2 * buffer_levels, latency_s * rate)));
  low_water_.store(latency_levels_ / 2, std::memory_order_relaxed);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudio::Stop() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

uint64_t SdlAudio::underruns() const { return resampler_ ? resampler_->underruns() : 0; }

void SdlAudio::Callback(void* userdata, Uint8* stream, int bytes) {
  auto* self = static_cast<SdlAudio*>(userdata);
  std::span<float> out(reinterpret_cast<float*>(stream), size_t(bytes) / sizeof(float));
  self->resampler_->Render(out, self->ring_);
  uint64_t queued = self->ring_.written() - self->ring_.read();
  if (queued <= self->low_water() &&
      !self->wake_pending_.exchange(true, std::memory_order_acq_rel)) {
    if (self->wake_fd_ >= 0) {
      uint64_t one = 1;
      if (::write(self->wake_fd_, &one, sizeof one) == sizeof one) return;
    }
    SDL_Event event{};
    event.type = self->wake_event_;
    SDL_PushEvent(&event);
  }
}

}  // namespace hosts
