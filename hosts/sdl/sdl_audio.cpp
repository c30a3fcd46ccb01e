// SdlAudio: the pull side of the audio path.
#include "hosts/sdl/sdl_audio.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/host_io.h"

namespace hosts {

SdlAudio::SdlAudio(int volume_percent, Uint32 wake_event)
    : ring_(1u << 15), wake_event_(wake_event) {
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0)
    throw std::runtime_error(std::string("no sound device (") + SDL_GetError() + ")");
  device_rate_ = have.freq;
  device_buffer_ = have.samples;
  resampler_ =
      std::make_unique<LevelResampler>(platform::HostIo::kAudioRateHz, device_rate_, volume_percent);
  double buffer_levels = double(device_buffer_) * platform::HostIo::kAudioRateHz / device_rate_;
  latency_levels_ =
      uint64_t(std::ceil(std::max(3 * buffer_levels, 0.020 * platform::HostIo::kAudioRateHz)));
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
  if (!self->wake_pending_.exchange(true, std::memory_order_acq_rel)) {
    SDL_Event event{};
    event.type = self->wake_event_;
    SDL_PushEvent(&event);
  }
}

}  // namespace hosts
