// Instruments of a score: waveform and drum synthesis, WAV loading.
//
// A looped instrument is laid out as decay cycles, one cycle at the sustain level, then the
// loop of sustain cycles: the cycle before the loop equals the loop's last cycle, so the
// loop stays seamless even for a loader that starts every sample a few bytes early.
#include "tools/klt-make/instruments.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sndfile.h>
#include <soxr.h>

namespace tools::make {

namespace {

// Turns the options of one instrument line into signed 8-bit samples. MakeInstrument chooses the
// source: Synthesise for a looped wave, Drum for a one-shot, or ReadSound for a recording that the
// loader fetches; it then applies the length rules common to all three. Levels are floating-point
// numbers with full scale at 1 until Clip turns them into bytes. Faults are thrown as CompileError
// at the instrument's position. Nothing is kept between calls and the noise seeds are fixed, so
// the same options give the same bytes each time.
constexpr double kPi = 3.14159265358979323846;
constexpr int kOneShotRate = 8363;  // bytes a second that play at their own pitch at C-2

// A deterministic noise source (32-bit LCG), -1..1.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {
    // Unsigned overflow wraps at 2^32, which is the generator's modulus. Read as signed and
    // divided by 2^31, the state gives values from -1 to just below 1.
    state_ = state_ * 1664525u + 1013904223u;
    return double(int32_t(state_)) / 2147483648.0;
  }

 private:
  uint32_t state_;
};

// Rounds to the nearest step and holds the result to -127..127, so -128 never occurs and both
// peaks are equally high. For example 0.5 gives 63.5 and so 64, while 1.2 gives 152 and is held at
// 127.
int8_t Clip(double v) { return int8_t(std::clamp(int(std::lround(v * 127.0)), -127, 127)); }

// One point of the named wave; phase runs from 0 to just below 1 over a cycle, and duty, in
// percent, matters only to pulse. The triangle goes from -1 at phase 0 through 0 at 0.25 to 1 at
// 0.5, and back.
double Wave(const std::string& wave, double phase, int duty, const SourcePos& where) {
  if (wave == "square") return phase < 0.5 ? 1.0 : -1.0;
  if (wave == "pulse") return phase < duty / 100.0 ? 1.0 : -1.0;
  if (wave == "saw") return 1.0 - 2.0 * phase;
  if (wave == "triangle") return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
  if (wave == "sine") return std::sin(2 * kPi * phase);
  // The three partials together peak near 1.39, so dividing by 1.4 keeps the sum just inside full
  // scale.
  if (wave == "organ")
    return (std::sin(2 * kPi * phase) + 0.5 * std::sin(4 * kPi * phase) + 0.25 * std::sin(6 * kPi * phase)) / 1.4;
  throw CompileError(where, "wave=" + wave + ": square, pulse, saw, triangle, sine or organ");
}

int Number(const std::map<std::string, std::string>& o, const std::string& key, int fallback, int lo, int hi,
           const SourcePos& where) {
  auto it = o.find(key);
  // The fallback is returned without a range check; lo and hi bind only what the author wrote.
  if (it == o.end()) return fallback;
  try {
    size_t used = 0;
    int v = std::stoi(it->second, &used);
    // stoi stops at the first character that is no digit: "12x" gives 12 with 2 of 3 characters
    // used. That falls through to the error below, as do words, overflow (both caught) and values
    // out of range.
    if (used == it->second.size() && v >= lo && v <= hi) return v;
  } catch (const std::exception&) {
  }
  throw CompileError(where, key + "=" + it->second + ": a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
}

SampleData Synthesise(const std::map<std::string, std::string>& o, const std::string& wave, const SourcePos& where) {
  int cycle = Number(o, "cycle", 32, 2, 1024, where);
  // Loop start and loop length are whole multiples of the cycle, so an even cycle keeps both, and
  // the data, on whole words.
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
    // The level falls along a square curve. With decay=4, sustain=50 and full level the cycles get
    // 1.0, 0.78, 0.63 and 0.53, and the loop then holds 0.5. With decay=0 the loop does not run,
    // so there is no division by zero.
    double amp = held + (full - held) * std::pow(1.0 - double(c) / decay, 2.0);
    for (int i = 0; i < cycle; ++i) s.data.push_back(Clip(shape[size_t(i)] * amp));
  }
  for (int c = 0; c < loop + 1; ++c)
    for (int i = 0; i < cycle; ++i) s.data.push_back(Clip(shape[size_t(i)] * held));
  // With cycle=32, decay=10 and loop=8 there are 10 + 1 + 8 cycles, 608 bytes; the loop starts at
  // 352 and its 256 bytes end exactly at the end of the data.
  s.loopStart = (decay + 1) * cycle;
  s.loopLength = loop * cycle;
  return s;
}

// Renders one hit at kOneShotRate, each kind from its own mix of tone, noise and exponential fade.
// tune shifts the tone of kick, snare and tom; hat and clap are noise alone and ignore it.
SampleData Drum(const std::map<std::string, std::string>& o, const std::string& kind, const SourcePos& where) {
  int ms = Number(o, "length", kind == "hat" ? 60 : kind == "kick" ? 260 : 200, 5, 4000, where);
  int tune = Number(o, "tune", 0, -24, 24, where);  // semitones
  int level = Number(o, "level", 100, 1, 100, where);
  // 200 ms give 1672 samples. The shortest length, 5 ms, still gives 41, so the loop below runs at
  // least once, and an unknown kind always reaches the error inside it.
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
      // The phase is summed step by step because the pitch falls during the hit; sin(2 pi f t)
      // with a changing f would give a different pitch from the one intended.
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
      // In the first 30 ms only the first 4 of every 10 ms sound, which makes three short bursts;
      // after that the noise fades without gaps.
      double bursts = (t < 0.03 ? std::fmod(t, 0.01) < 0.004 : 1.0);
      x = 0.9 * (r - low) * bursts * std::exp(-t * 18);
    } else {
      throw CompileError(where, "drum=" + kind + ": kick, snare, hat, tom or clap");
    }
    v[size_t(i)] = x;
  }
  SampleData s;
  double scale = level / 100.0;
  // The mix can exceed full scale, as a hat's difference of two noise values does, so it is
  // clamped before the level is applied: at level=50 no sample goes beyond 64.
  for (double x : v) s.data.push_back(Clip(std::clamp(x, -1.0, 1.0) * scale));
  for (int i = 0; i < 4; ++i) s.data.push_back(0);  // ends in silence
  return s;
}

// libsndfile reads the sound file from memory through these.
struct MemoryFile {
  // Borrowed: the vector must outlive the sound handle. The position below stays within 0 and its
  // size, which FileSeek and FileRead both keep to.
  const std::vector<uint8_t>* bytes;
  sf_count_t at = 0;
};

sf_count_t FileLength(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes->size()); }
sf_count_t FileSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t size = sf_count_t(f->bytes->size());
  sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->at + offset : size + offset;
  // A refused seek leaves the position as it was. The end itself is allowed, and a read there
  // returns 0.
  if (to < 0 || to > size) return -1;
  f->at = to;
  return to;
}
sf_count_t FileRead(void* out, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t n = std::clamp<sf_count_t>(sf_count_t(f->bytes->size()) - f->at, 0, count);
  if (n > 0) std::memcpy(out, f->bytes->data() + f->at, size_t(n));
  f->at += n;
  return n;
}
sf_count_t FileWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t FileTell(void* user) { return static_cast<MemoryFile*>(user)->at; }

// At most this many seconds of sound are read: longer would not fit a sample anyway.
constexpr double kMaxSeconds = 600;

}  // namespace

std::vector<int8_t> ReadSound(const std::vector<uint8_t>& bytes, int rate, const SourcePos& where) {
  auto fail = [&](const std::string& m) { return CompileError(where, "sound file: " + m); };
  MemoryFile file{&bytes};
  SF_VIRTUAL_IO io{FileLength, FileSeek, FileRead, FileWrite, FileTell};
  SF_INFO info{};
  SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sound) throw fail(std::string(sf_strerror(nullptr)) + " (WAV, FLAC, Ogg and the other forms libsndfile reads)");
  // Closes the handle on every way out, the throws included. Being declared after `file` and `io`,
  // it is destroyed before them, so sf_close still finds the memory it may read.
  struct Closer {
    SNDFILE* s;
    ~Closer() { sf_close(s); }
  } closer{sound};
  if (info.channels < 1 || info.channels > 64 || info.samplerate < 1000 || info.samplerate > 768000)
    throw fail(std::to_string(info.channels) + " channels at " + std::to_string(info.samplerate) + " Hz are not read");
  // Float files may hold levels past full scale; they are clipped, not normalised.
  sf_command(sound, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  size_t channels = size_t(info.channels);
  size_t limit = size_t(kMaxSeconds * info.samplerate);
  std::vector<float> mono;
  std::vector<float> block(4096 * channels);
  // Tested once a block, so up to 4095 frames beyond the limit may be kept; the cut is silent.
  while (mono.size() < limit) {
    sf_count_t got = sf_readf_float(sound, block.data(), 4096);
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got; ++f) {
      float sum = 0;
      for (size_t c = 0; c < channels; ++c) sum += block[size_t(f) * channels + c];
      // Channels are averaged, not added, so the same sound on both sides of a stereo file keeps
      // its level instead of being clipped.
      mono.push_back(sum / float(channels));
    }
  }
  // The loop above ends alike at the end of the file and at a fault; this tells them apart, so a
  // damaged file is refused instead of giving a shortened sample.
  if (sf_error(sound) != SF_ERR_NO_ERROR) throw fail(sf_strerror(sound));
  std::vector<int8_t> out;
  if (rate <= 0 || rate == info.samplerate || mono.empty()) {
    for (float v : mono) out.push_back(Clip(v));
    return out;
  }
  // The instrument rate is usually far below the file's: soxr's filter removes what lies
  // above the new Nyquist frequency instead of folding it back as an alias.
  double ratio = double(rate) / info.samplerate;
  // One second at 44100 Hz brought to 8363 Hz needs 8363 frames; 16 more leave room for rounding.
  // soxr reports the true count in `done`, and the rest is cut off.
  std::vector<float> resampled(size_t(double(mono.size()) * ratio + 16));
  size_t done = 0;
  soxr_io_spec_t spec = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  soxr_error_t error = soxr_oneshot(info.samplerate, rate, 1, mono.data(), mono.size(), nullptr, resampled.data(),
                                    resampled.size(), &done, &spec, &quality, nullptr);
  if (error) throw fail(std::string("resampling failed: ") + error);
  resampled.resize(done);
  for (float v : resampled) out.push_back(Clip(v));
  return out;
}

// wave= wins over drum=, and drum= over wav=. The key loop= has two meanings: a number of cycles
// for a wave, START,LENGTH in bytes for a recording.
SampleData MakeInstrument(const std::map<std::string, std::string>& o, const FileLoader& load, const SourcePos& where) {
  SampleData s;
  if (auto it = o.find("wave"); it != o.end()) {
    s = Synthesise(o, it->second, where);
  } else if (auto dt = o.find("drum"); dt != o.end()) {
    s = Drum(o, dt->second, where);
  } else if (auto wt = o.find("wav"); wt != o.end()) {
    std::vector<uint8_t> bytes = load(wt->second, where);
    bool keep = o.count("rate") && o.at("rate") == "keep";
    // For ReadSound 0 means the file's own rate; "keep" must not reach Number, which would refuse
    // it as no number.
    int rate = keep ? 0 : Number(o, "rate", kOneShotRate, 1000, 48000, where);
    auto pcm = ReadSound(bytes, rate, where);
    s.data = std::move(pcm);
    if (auto lt = o.find("loop"); lt != o.end()) {
      size_t comma = lt->second.find(',');
      if (comma == std::string::npos) throw CompileError(where, "loop=START,LENGTH in bytes of the stored sample");
      // Each half gets a key of its own so that Number can check it and name it in its message:
      // loop=100,200 becomes start=100 and length=200. Both count bytes after resampling, not
      // frames of the file.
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
  // The padding comes before the length check, since it can tip the balance: 65535 bytes become
  // 65536 and are refused, which makes 65534 the longest sample.
  if (s.data.size() % 2) s.data.push_back(0);
  if (s.data.size() >= 65536)
    throw CompileError(where, "a sample of " + std::to_string(s.data.size()) + " bytes: the player takes samples shorter than 64 KiB");
  return s;
}

}  // namespace tools::make
