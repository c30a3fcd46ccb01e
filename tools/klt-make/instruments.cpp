// Instruments of a score: waveform and drum synthesis, WAV loading.
//
// A looped instrument is laid out as decay cycles, one cycle at the sustain level, then the
// loop of sustain cycles: the cycle before the loop equals the loop's last cycle, so the
// loop stays seamless even for a loader that starts every sample a few bytes early.
#include "tools/klt-make/instruments.h"

#include <algorithm>
#include <cmath>

namespace tools::make {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kOneShotRate = 8363;  // bytes a second that play at their own pitch at C-2

// A deterministic noise source (32-bit LCG), -1..1.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return double(int32_t(state_)) / 2147483648.0;
  }

 private:
  uint32_t state_;
};

int8_t Clip(double v) { return int8_t(std::clamp(int(std::lround(v * 127.0)), -127, 127)); }

double Wave(const std::string& wave, double phase, int duty, const SourcePos& where) {
  if (wave == "square") return phase < 0.5 ? 1.0 : -1.0;
  if (wave == "pulse") return phase < duty / 100.0 ? 1.0 : -1.0;
  if (wave == "saw") return 1.0 - 2.0 * phase;
  if (wave == "triangle") return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
  if (wave == "sine") return std::sin(2 * kPi * phase);
  if (wave == "organ")
    return (std::sin(2 * kPi * phase) + 0.5 * std::sin(4 * kPi * phase) + 0.25 * std::sin(6 * kPi * phase)) / 1.4;
  throw CompileError(where, "wave=" + wave + ": square, pulse, saw, triangle, sine or organ");
}

int Number(const std::map<std::string, std::string>& o, const std::string& key, int fallback, int lo, int hi,
           const SourcePos& where) {
  auto it = o.find(key);
  if (it == o.end()) return fallback;
  try {
    size_t used = 0;
    int v = std::stoi(it->second, &used);
    if (used == it->second.size() && v >= lo && v <= hi) return v;
  } catch (const std::exception&) {
  }
  throw CompileError(where, key + "=" + it->second + ": a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
}

SampleData Synthesise(const std::map<std::string, std::string>& o, const std::string& wave, const SourcePos& where) {
  int cycle = Number(o, "cycle", 32, 2, 1024, where);
  if (cycle % 2) throw CompileError(where, "cycle=" + std::to_string(cycle) + ": a cycle is an even number of bytes");
  int duty = Number(o, "duty", 25, 1, 99, where);
  int decay = Number(o, "decay", 0, 0, 4000, where);          // cycles from full level to sustain
  int sustain = Number(o, "sustain", 100, 0, 100, where);     // percent of full level
  int loop = Number(o, "loop", 8, 1, 1000, where);            // sustain cycles in the loop
  int level = Number(o, "level", 100, 1, 100, where);         // percent of full scale
  std::vector<double> shape(static_cast<size_t>(cycle));
  for (int i = 0; i < cycle; ++i) shape[size_t(i)] = Wave(wave, double(i) / cycle, duty, where);
  SampleData s;
  double full = level / 100.0, held = full * sustain / 100.0;
  for (int c = 0; c < decay; ++c) {
    double amp = held + (full - held) * std::pow(1.0 - double(c) / decay, 2.0);
    for (int i = 0; i < cycle; ++i) s.data.push_back(Clip(shape[size_t(i)] * amp));
  }
  for (int c = 0; c < loop + 1; ++c)
    for (int i = 0; i < cycle; ++i) s.data.push_back(Clip(shape[size_t(i)] * held));
  s.loopStart = (decay + 1) * cycle;
  s.loopLength = loop * cycle;
  return s;
}

SampleData Drum(const std::map<std::string, std::string>& o, const std::string& kind, const SourcePos& where) {
  int ms = Number(o, "length", kind == "hat" ? 60 : kind == "kick" ? 260 : 200, 5, 4000, where);
  int tune = Number(o, "tune", 0, -24, 24, where);  // semitones
  int level = Number(o, "level", 100, 1, 100, where);
  int n = kOneShotRate * ms / 1000;
  Noise noise(kind == "snare" ? 7u : kind == "hat" ? 11u : 3u);
  double pitch = std::pow(2.0, tune / 12.0);
  std::vector<double> v(static_cast<size_t>(n));
  double phase = 0, low = 0, prev = 0;
  for (int i = 0; i < n; ++i) {
    double t = double(i) / kOneShotRate;
    double x = 0;
    if (kind == "kick") {
      double f = (45 + 110 * std::exp(-t * 30)) * pitch;
      phase += f / kOneShotRate;
      x = std::sin(2 * kPi * phase) * std::exp(-t * 9) + (i < 40 ? 0.4 * noise.Next() : 0);
    } else if (kind == "snare") {
      phase += 185 * pitch / kOneShotRate;
      x = 0.45 * std::sin(2 * kPi * phase) * std::exp(-t * 25) + 0.8 * noise.Next() * std::exp(-t * 14);
    } else if (kind == "hat") {
      double r = noise.Next();
      double high = r - prev;  // a crude high-pass
      prev = r;
      x = 0.9 * high * std::exp(-t * 45);
    } else if (kind == "tom") {
      double f = (95 + 60 * std::exp(-t * 14)) * pitch;
      phase += f / kOneShotRate;
      x = std::sin(2 * kPi * phase) * std::exp(-t * 8);
    } else if (kind == "clap") {
      double r = noise.Next();
      low += 0.5 * (r - low);
      double bursts = (t < 0.03 ? std::fmod(t, 0.01) < 0.004 : 1.0);
      x = 0.9 * (r - low) * bursts * std::exp(-t * 18);
    } else {
      throw CompileError(where, "drum=" + kind + ": kick, snare, hat, tom or clap");
    }
    v[size_t(i)] = x;
  }
  SampleData s;
  double scale = level / 100.0;
  for (double x : v) s.data.push_back(Clip(std::clamp(x, -1.0, 1.0) * scale));
  for (int i = 0; i < 4; ++i) s.data.push_back(0);  // ends in silence
  return s;
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
  return v;
}

}  // namespace

std::vector<int8_t> ReadWav(const std::vector<uint8_t>& b, int rate, const SourcePos& where) {
  auto fail = [&](const std::string& m) { return CompileError(where, "WAV file: " + m); };
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    throw fail("not a RIFF WAVE file");
  size_t at = 12;
  int channels = 0, bits = 0, format = 0;
  uint32_t srcRate = 0;
  const uint8_t* data = nullptr;
  size_t dataBytes = 0;
  while (at + 8 <= b.size()) {
    std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
    size_t size = Le(b, at + 4, 4);
    size_t body = at + 8;
    if (size > b.size() - body) size = b.size() - body;
    if (id == "fmt " && size >= 16) {
      format = int(Le(b, body, 2));
      channels = int(Le(b, body + 2, 2));
      srcRate = Le(b, body + 4, 4);
      bits = int(Le(b, body + 14, 2));
    } else if (id == "data") {
      data = b.data() + body;
      dataBytes = size;
    }
    at = body + size + (size & 1);
  }
  if (format != 1) throw fail("only uncompressed PCM is read");
  if ((bits != 8 && bits != 16) || channels < 1 || channels > 8 || srcRate < 1000 || srcRate > 192000)
    throw fail("PCM of " + std::to_string(bits) + " bits, " + std::to_string(channels) + " channels at " +
               std::to_string(srcRate) + " Hz is not read (8 or 16 bits, 1 to 8 channels)");
  if (!data) throw fail("no data chunk");
  size_t frameBytes = size_t(channels) * size_t(bits / 8);
  size_t frames = dataBytes / frameBytes;
  std::vector<double> mono(frames);
  for (size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (int c = 0; c < channels; ++c) {
      const uint8_t* p = data + f * frameBytes + size_t(c) * size_t(bits / 8);
      sum += bits == 8 ? (double(p[0]) - 128.0) / 128.0 : double(int16_t(uint16_t(p[0] | p[1] << 8))) / 32768.0;
    }
    mono[f] = sum / channels;
  }
  std::vector<int8_t> out;
  if (rate <= 0 || uint32_t(rate) == srcRate) {
    for (double v : mono) out.push_back(Clip(v));
    return out;
  }
  double step = double(srcRate) / rate;
  size_t n = size_t(double(frames) / step);
  for (size_t i = 0; i < n; ++i) {
    double pos = double(i) * step;
    size_t k = size_t(pos);
    double frac = pos - double(k);
    double a = mono[std::min(k, frames - 1)], c = mono[std::min(k + 1, frames - 1)];
    out.push_back(Clip(a + (c - a) * frac));
  }
  return out;
}

SampleData MakeInstrument(const std::map<std::string, std::string>& o, const FileLoader& load, const SourcePos& where) {
  SampleData s;
  if (auto it = o.find("wave"); it != o.end()) {
    s = Synthesise(o, it->second, where);
  } else if (auto dt = o.find("drum"); dt != o.end()) {
    s = Drum(o, dt->second, where);
  } else if (auto wt = o.find("wav"); wt != o.end()) {
    std::vector<uint8_t> bytes = load(wt->second, where);
    bool keep = o.count("rate") && o.at("rate") == "keep";
    int rate = keep ? 0 : Number(o, "rate", kOneShotRate, 1000, 48000, where);
    auto pcm = ReadWav(bytes, rate, where);
    s.data = std::move(pcm);
    if (auto lt = o.find("loop"); lt != o.end()) {
      size_t comma = lt->second.find(',');
      if (comma == std::string::npos) throw CompileError(where, "loop=START,LENGTH in bytes of the stored sample");
      std::map<std::string, std::string> parts{{"start", lt->second.substr(0, comma)}, {"length", lt->second.substr(comma + 1)}};
      s.loopStart = Number(parts, "start", 0, 0, 131070, where);
      s.loopLength = Number(parts, "length", 0, 2, 131070, where);
      if (s.loopStart + s.loopLength > int(s.data.size()))
        throw CompileError(where, "the loop ends at " + std::to_string(s.loopStart + s.loopLength) + ", past the sample's " +
                                      std::to_string(s.data.size()) + " bytes");
      if (s.loopStart % 2 || s.loopLength % 2) throw CompileError(where, "loop start and length are even (whole words)");
    }
  } else {
    throw CompileError(where, "an instrument needs wave=, drum= or wav=");
  }
  if (s.data.size() % 2) s.data.push_back(0);
  if (s.data.size() >= 65536)
    throw CompileError(where, "a sample of " + std::to_string(s.data.size()) + " bytes: the player takes samples shorter than 64 KiB");
  return s;
}

}  // namespace tools::make
