// AudioSink: one sample per timer period, the devices' levels combined.
#include "platform/devices/audio_sink.h"

#include <algorithm>

#include "platform/devices/pit.h"
#include "platform/devices/sound.h"
#include "platform/machine.h"

namespace platform {

// Averages the devices' combined level over each sample period into one unsigned byte. RunEvent
// closes a period and sets the next end, which NextEventNs reports; AppendInStep takes samples
// already made. Both add through Push and, while recording, to a second buffer that draining
// leaves alone.
AudioSink::AudioSink(Machine& machine) : machine_(machine) {}

std::vector<uint8_t> AudioSink::Take() {
  std::vector<uint8_t> out(pending_.begin(), pending_.end());
  pending_.clear();  // keeps its room for the next levels
  return out;
}

void AudioSink::Push(std::span<const uint8_t> samples) {
  while (!samples.empty()) {
    // Dropping the oldest half at once makes room, so every pass takes at least one sample and the
    // shift isn't paid per sample.
    if (pending_.size() >= kMaxPending)
      pending_.erase(pending_.begin(), pending_.begin() + kMaxPending / 2);
    const size_t n = std::min(samples.size(), kMaxPending - pending_.size());
    pending_.insert(pending_.end(), samples.begin(), samples.begin() + long(n));
    samples = samples.subspan(n);
  }
}

void AudioSink::AppendInStep(std::span<const uint8_t> samples, uint64_t end) {
  Push(samples);
  if (recording_) recorded_.insert(recorded_.end(), samples.begin(), samples.end());
  period_start_ = end;
  next_clock_ = end + kSampleClocks;
}

void AudioSink::TakeInto(std::vector<uint8_t>& out) {
  out.clear();
  out.swap(pending_);
}

uint64_t AudioSink::NextEventNs() const {
  // Comparing clocks means code that moves next_clock_ needn't reset the memo.
  if (memo_clock_ != next_clock_) {
    memo_clock_ = next_clock_;
    memo_ns_ = PitClocksToNs(next_clock_);
  }
  return memo_ns_;
}

void AudioSink::RunEvent(uint64_t) {
  uint64_t end = next_clock_;
  int64_t area = machine_.speaker().TakeArea(end) + machine_.covox(1).TakeArea(end) +
                 machine_.covox(2).TakeArea(end) + machine_.sound_blaster().TakeArea(end);
  int64_t clocks = int64_t(end - period_start_);
  // Rounded to the nearest level, halves upwards (floor division of a shifted value).
  int64_t twice = 2 * area + clocks;
  // Division truncates towards zero, so negatives are rounded by hand: area -100 over 75 clocks
  // gives twice = -125, mean -1, sample 127.
  int64_t mean = twice >= 0 ? twice / (2 * clocks) : -((-twice + 2 * clocks - 1) / (2 * clocks));
  uint8_t sample = uint8_t(std::clamp<int64_t>(kSilence + mean, 0, 255));

  Push(std::span<const uint8_t>(&sample, 1));
  if (recording_) recorded_.push_back(sample);

  period_start_ = end;
  next_clock_ = end + kSampleClocks;
  const Pit& pit = machine_.pit();
  if (pit.timer_periodic() && pit.timer_divisor() == kSampleClocks) {
    uint64_t irq = pit.next_irq_clock();
    // Shortens one period: with end 1000 and an interrupt at 1030, the next sample averages 30
    // clocks, and later ones end on interrupts.
    if (irq > end && irq < next_clock_) next_clock_ = irq;  // fall in step with the timer
  }
}

}  // namespace platform
