// Prints the figures of the ways to bring the 15 909 Hz levels to a 48 kHz device: linear
// interpolation (the window host's first converter), band-limited steps (today's), and the
// library resamplers libsoxr and libspeexdsp. For a 3 kHz sine of 100 levels either side of
// the middle: its level, the first image (15 909 - 3 000 Hz), the folded second image
// (48 000 - (2 x 15 909 - 3 000) Hz), each in dB against the input; a holding DAC gives
// -0.51 dB, -13.1 dB and nothing. Then the peak of a tune's start and end from the idle level,
// and the time per second of sound.
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "hosts/audio/level_resampler.h"
#include "hosts/audio/level_ring.h"
#include "platform/host_io.h"

namespace {

constexpr double kSrc = platform::HostIo::kAudioRateHz;
constexpr int kDevice = 48000;
constexpr double kPi = std::numbers::pi;

using Converter = std::function<std::vector<float>(const std::vector<uint8_t>&, size_t)>;

// The first converter: linear interpolation after the same DC blocker.
std::vector<float> Linear(const std::vector<uint8_t>& levels, size_t samples) {
  std::vector<float> out(samples);
  double step = kSrc / kDevice, phase = 0;
  float pole = float(1.0 - 2.0 * kPi * 10.0 / kSrc);
  float dc_in = 128, dc_out = 0, previous = 0, current = 0;
  size_t next = 0;
  for (float& sample : out) {
    while (phase >= 1.0) {
      phase -= 1.0;
      previous = current;
      float x = next < levels.size() ? levels[next++] : levels.back();
      float y = x - dc_in + pole * dc_out;
      dc_in = x;
      dc_out = y;
      current = y;
    }
    sample = (previous + (current - previous) * float(phase)) / 128.0f;
    phase += step;
  }
  return out;
}

std::vector<float> Steps(const std::vector<uint8_t>& levels, size_t samples) {
  hosts::LevelRing ring(levels.size() + 1);
  ring.Push(levels);
  hosts::LevelResampler resampler(kSrc, kDevice, 100);
  std::vector<float> out(samples);
  resampler.Render(out, ring);
  return out;
}

std::vector<float> Centred(const std::vector<uint8_t>& levels) {
  std::vector<float> in(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) in[i] = (float(levels[i]) - 128.0f) / 128.0f;
  return in;
}

std::vector<float> Soxr(const std::vector<uint8_t>& levels, size_t samples) {
  std::vector<float> in = Centred(levels), out(samples);
  soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  size_t done = 0;
  soxr_oneshot(kSrc, kDevice, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done,
               nullptr, &q, nullptr);
  return out;
}

std::vector<float> Speex(const std::vector<uint8_t>& levels, size_t samples, int quality) {
  std::vector<float> in = Centred(levels), out(samples);
  int err = 0;
  // The rate as a ratio: 1 193 182 / 75 Hz to 48 000 Hz.
  SpeexResamplerState* st = speex_resampler_init_frac(1, 1193182, 75 * kDevice,
                                                      unsigned(std::lround(kSrc)), kDevice,
                                                      quality, &err);
  spx_uint32_t in_len = spx_uint32_t(in.size()), out_len = spx_uint32_t(out.size());
  speex_resampler_process_float(st, 0, in.data(), &in_len, out.data(), &out_len);
  speex_resampler_destroy(st);
  return out;
}

double Amplitude(const std::vector<float>& out, size_t from, size_t n, double f) {
  double re = 0, im = 0, wsum = 0;
  for (size_t i = 0; i < n; ++i) {
    double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
    double a = 2 * kPi * f * double(i) / kDevice;
    re += w * out[from + i] * std::cos(a);
    im -= w * out[from + i] * std::sin(a);
    wsum += w;
  }
  return 2 * std::hypot(re, im) / wsum;
}

// The band-limited steps' time without setting up their table (done once per device).
double StepsRenderUs(const std::vector<uint8_t>& levels) {
  hosts::LevelRing ring(levels.size() * 8);
  hosts::LevelResampler resampler(kSrc, kDevice, 100);
  std::vector<float> out(size_t(kDevice * 1.4));
  for (int r = 0; r < 5; ++r) ring.Push(levels);
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < 5; ++r) resampler.Render(out, ring);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
             .count() / 5 / 1.4;
}

}  // namespace

int main() {
  std::vector<uint8_t> sine(size_t(kSrc * 1.5));
  for (size_t i = 0; i < sine.size(); ++i)
    sine[i] = uint8_t(std::lround(128 + 100 * std::sin(2 * kPi * 3000 * double(i) / kSrc)));
  std::vector<uint8_t> tune(size_t(kSrc * 0.2), 128);
  for (size_t i = 0; i < size_t(kSrc * 0.5); ++i)
    tune.push_back(uint8_t(std::lround(30 + 25 * std::sin(2 * kPi * 440 * double(i) / kSrc))));
  tune.resize(tune.size() + size_t(kSrc * 0.3), 128);

  struct Method {
    const char* name;
    Converter convert;
  } methods[] = {
      {"linear interpolation", Linear},
      {"band-limited steps", Steps},
      {"libsoxr HQ", Soxr},
      {"libspeexdsp q10", [](auto& l, size_t n) { return Speex(l, n, 10); }},
      {"libspeexdsp q5", [](auto& l, size_t n) { return Speex(l, n, 5); }},
  };
  double x = kPi * 3000 / kSrc, xi = kPi * (kSrc - 3000) / kSrc;
  std::printf("holding DAC: 3 kHz %.2f dB, first image %.1f dB, folded image none\n",
              20 * std::log10(std::sin(x) / x), 20 * std::log10(std::sin(xi) / xi));
  std::printf("%-22s %9s %12s %14s %11s %10s\n", "method", "3 kHz dB", "image dB",
              "folded img dB", "thump peak", "us per s");
  for (const Method& m : methods) {
    std::vector<float> out = m.convert(sine, size_t(kDevice * 1.4));
    size_t from = kDevice / 5, n = kDevice;
    auto db = [&](double f) { return 20 * std::log10(Amplitude(out, from, n, f) / (100.0 / 128)); };
    std::vector<float> t = m.convert(tune, kDevice);
    float peak = 0;
    for (float v : t) peak = std::max(peak, std::fabs(v));
    auto start = std::chrono::steady_clock::now();
    constexpr int kRuns = 5;
    for (int r = 0; r < kRuns; ++r) m.convert(sine, size_t(kDevice * 1.4));
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count() / kRuns / 1.4;
    if (m.convert.target<decltype(&Steps)>()) us = StepsRenderUs(sine);
    std::printf("%-22s %9.2f %12.1f %14.1f %11.2f %10.0f\n", m.name, db(3000), db(kSrc - 3000),
                db(kDevice - (2 * kSrc - 3000)), peak, us);
  }
  return 0;
}
