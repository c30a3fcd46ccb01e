// WebAudio: conversion on the program's thread, played count from the page.
#include "hosts/web/web_audio.h"

#include <algorithm>
#include <cmath>

#include "hosts/web/web_bridge.h"
#include "platform/host_io.h"

namespace hosts {
namespace {

// Levels left in the ring after each conversion: the converter looks one level ahead.
constexpr uint64_t kKeptLevels = 2;

}  // namespace

WebAudio::WebAudio(double device_rate, int volume_percent)
    : rate_(device_rate),
      ring_(1u << 15),
      resampler_(platform::HostIo::kAudioRateHz, int(std::lround(device_rate)), volume_percent),
      played_base_(klt_web_audio_played()) {}

void WebAudio::Push(std::span<const uint8_t> levels) {
  while (!levels.empty()) {
    size_t taken = ring_.Push(levels);
    levels = levels.subspan(taken);
    levels_pushed_ += taken;
    // Samples the levels so far are worth, less the look-ahead.
    uint64_t usable = levels_pushed_ > kKeptLevels ? levels_pushed_ - kKeptLevels : 0;
    auto due = uint64_t(double(usable) * rate_ / platform::HostIo::kAudioRateHz);
    if (due > samples_out_) {
      block_.resize(size_t(due - samples_out_));
      resampler_.Render(block_, ring_);
      klt_web_audio_push(block_.data(), int(block_.size()));
      samples_out_ = due;
    }
    if (taken == 0) break;  // cannot happen: rendering drains the ring
  }
}

uint64_t WebAudio::levels_read() const {
  double played = klt_web_audio_played() - played_base_;
  return uint64_t(played * platform::HostIo::kAudioRateHz / rate_);
}

uint64_t WebAudio::latency_levels() const {
  return uint64_t(std::ceil(kLatencySeconds * platform::HostIo::kAudioRateHz));
}

}  // namespace hosts
