// AudioSink (placeholder until the audio path lands).
#include "platform/devices/audio_sink.h"

#include "platform/machine.h"

namespace platform {

AudioSink::AudioSink(Machine& machine) : machine_(machine) {}
std::vector<uint8_t> AudioSink::Take() { return std::move(pending_); }
uint64_t AudioSink::NextEventNs() const { return kNever; }
void AudioSink::RunEvent(uint64_t) {}

}  // namespace platform
