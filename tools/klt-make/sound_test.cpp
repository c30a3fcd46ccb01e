// Sound files as instruments: the forms of WAV (PCM of 8 to 32 bits, float, extensible,
// stereo), FLAC and Ogg, and resampling to the instrument rate without aliases.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>

#include "tools/klt-make/instruments.h"
#include "tools/klt-make/klt_make_test_support.h"

namespace tools::make {
namespace {

using testing::Bytes;

// Builds sounds as frames of doubles from -1 to 1, writes them as sound files and checks what
// ReadSound and MakeInstrument make of them. WAV bytes are put together by hand in memory, so each
// header form can be chosen exactly; FLAC and Ogg go through libsndfile and a temporary file.
// Results are signed 8-bit samples at 8363 Hz. They are compared sample by sample where the values
// are predictable, and otherwise by the level of single frequencies.
constexpr double kPi = 3.14159265358979323846;

enum class Form { kPcm, kFloat, kExtensiblePcm, kExtensibleFloat };

// Appends the low n bytes of v, lowest first: 0xFFFE with n = 2 gives FE FF. Negative samples cast
// to uint64_t keep their two's complement bytes.
void Le(Bytes& b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A WAV file written by hand: frames[f][c] from -1 to 1.
Bytes Wav(int rate, Form form, int bits, const std::vector<std::vector<double>>& frames) {
  // The first frame sets the channel count, so all frames must have the same width.
  int channels = int(frames.empty() ? 1 : frames[0].size());
  bool isFloat = form == Form::kFloat || form == Form::kExtensibleFloat;
  bool extensible = form == Form::kExtensiblePcm || form == Form::kExtensibleFloat;
  Bytes data;
  for (const auto& frame : frames)
    for (double v : frame) {
      if (isFloat) {
        // Floats take 4 bytes whatever bits says, so callers pass 32 to keep the header in step
        // with the data.
        float f = float(v);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Le(data, u, 4);
      } else if (bits == 8) {
        // WAV stores 8-bit samples unsigned around 128: -1 becomes 0 and silence 128. There is no
        // clamp here, so v must not exceed 127/128.
        data.push_back(uint8_t(std::lround(v * 128) + 128));
      } else {
        int64_t scale = int64_t(1) << (bits - 1);
        // At 16 bits the scale is 32768, so 0.5 becomes 16384, while 1.0 would be one too high and
        // is clamped to 32767.
        int64_t q = std::clamp<int64_t>(std::llround(v * double(scale)), -scale, scale - 1);
        Le(data, uint64_t(q), bits / 8);
      }
    }
  Bytes fmt;
  int blockAlign = channels * bits / 8;
  Le(fmt, extensible ? 0xFFFE : isFloat ? 3 : 1, 2), Le(fmt, uint32_t(channels), 2), Le(fmt, uint32_t(rate), 4);
  Le(fmt, uint32_t(rate * blockAlign), 4), Le(fmt, uint32_t(blockAlign), 2), Le(fmt, uint32_t(bits), 2);
  if (extensible) {
    // The extension's 22 bytes are the valid bits (2), the speaker mask (4) and the subformat
    // (16), which begins with the plain format tag.
    Le(fmt, 22, 2), Le(fmt, uint32_t(bits), 2), Le(fmt, channels == 2 ? 3 : 4, 4);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    Le(fmt, isFloat ? 3 : 1, 2);
    fmt.insert(fmt.end(), tail, tail + 14);
  }
  Bytes w = {'R', 'I', 'F', 'F'};
  // Counts everything after this field: "WAVE", two chunk headers of 8 bytes and both bodies. A
  // 16-byte fmt and 8 bytes of data give 44.
  Le(w, 4 + 8 + fmt.size() + 8 + data.size(), 4);
  for (char ch : std::string("WAVEfmt ")) w.push_back(uint8_t(ch));
  Le(w, fmt.size(), 4);
  w.insert(w.end(), fmt.begin(), fmt.end());
  for (char ch : std::string("data")) w.push_back(uint8_t(ch));
  Le(w, data.size(), 4);
  w.insert(w.end(), data.begin(), data.end());
  return w;
}

std::vector<std::vector<double>> Tone(double hz, int rate, double seconds, double level, int channels = 1) {
  // The frame count is cut to a whole number: 0.05 s at 8363 Hz is 418.15, so 418 frames.
  std::vector<std::vector<double>> out(size_t(seconds * rate));
  for (size_t i = 0; i < out.size(); ++i) out[i].assign(size_t(channels), level * std::sin(2 * kPi * hz * double(i) / rate));
  return out;
}

// The level of the frequency hz in the samples (full-scale sine = 0 dB), edges left out.
double LevelDb(const std::vector<int8_t>& s, double hz, int rate) {
  // Leaves out a tenth at each end, where a resampling filter meets the start and stop of the
  // sound.
  size_t from = s.size() / 10, to = s.size() - s.size() / 10;
  double re = 0, im = 0;
  for (size_t i = from; i < to; ++i) {
    re += s[i] * std::cos(2 * kPi * hz * double(i) / rate);
    im += s[i] * std::sin(2 * kPi * hz * double(i) / rate);
  }
  // Correlating with a cosine and a sine finds the tone whatever its phase; a sine of amplitude A
  // sums to about A * n / 2, hence the factor 2.
  double amplitude = 2 * std::hypot(re, im) / double(to - from);
  // The floor of 1e-9 keeps log10 away from zero on silence. An amplitude of 63.5 reads as about
  // -6 dB.
  return 20 * std::log10(std::max(amplitude, 1e-9) / 127.0);
}

TEST(SoundImport, EveryCommonWavFormReadsTheSameSamples) {
  // Levels every form holds exactly: k / 128.
  std::vector<std::vector<double>> mono, stereo;
  for (int k = -128; k < 128; k += 3) {
    mono.push_back({k / 128.0});
    stereo.push_back({k / 128.0, k / 128.0});
  }
  std::vector<int8_t> want;
  // Full scale is 127 on both sides: -1 becomes -127, and 64 / 128 gives 63.5, rounded to 64.
  for (const auto& f : mono) want.push_back(int8_t(std::lround(f[0] * 127)));
  struct Case {
    const char* name;
    Form form;
    int bits;
    bool stereo;
  };
  const Case cases[] = {
      {"PCM 8", Form::kPcm, 8, false},           {"PCM 16", Form::kPcm, 16, false},
      {"PCM 24", Form::kPcm, 24, false},         {"PCM 32", Form::kPcm, 32, false},
      {"float", Form::kFloat, 32, false},        {"extensible 16", Form::kExtensiblePcm, 16, false},
      {"extensible 24", Form::kExtensiblePcm, 24, false}, {"extensible float", Form::kExtensibleFloat, 32, false},
      {"stereo 16", Form::kPcm, 16, true},       {"stereo extensible 24", Form::kExtensiblePcm, 24, true},
  };
  for (const Case& c : cases) {
    // File and target rate are equal, so no resampling blurs the values and exact equality can be
    // asked.
    std::vector<int8_t> got = ReadSound(Wav(8363, c.form, c.bits, c.stereo ? stereo : mono), 8363, {});
    EXPECT_EQ(got, want) << c.name;
  }
  // Stereo is mixed to mono: opposite channels cancel.
  std::vector<std::vector<double>> opposite;
  // The pair -1 and 1 is stored as -32768 and 32767, which leaves a remainder far too small to
  // show in 8 bits.
  for (const auto& f : mono) opposite.push_back({f[0], -f[0]});
  for (int8_t v : ReadSound(Wav(8363, Form::kPcm, 16, opposite), 8363, {})) EXPECT_EQ(v, 0);
  EXPECT_THROW(ReadSound(Bytes{'R', 'I', 'F', 'F'}, 8363, {}), CompileError);
  EXPECT_THROW(ReadSound(Bytes(1000, 0x55), 8363, {}), CompileError);
}

TEST(SoundImport, ResamplingLeavesNoAlias) {
  // 6 kHz lies above the instrument rate's 4181.5 Hz Nyquist frequency: it must vanish, not
  // fold back to 8363 - 6000 = 2363 Hz.
  std::vector<int8_t> high = ReadSound(Wav(44100, Form::kPcm, 16, Tone(6000, 44100, 1.0, 0.9)), 8363, {});
  EXPECT_NEAR(double(high.size()), 8363, 2);
  // -60 dB is an amplitude of 0.127, about an eighth of one 8-bit step.
  EXPECT_LT(LevelDb(high, 2363, 8363), -60);
  double worst = -200;
  // Sweeps the band up to Nyquist, in case the tone comes back somewhere other than at 2363 Hz.
  for (double hz = 50; hz < 4180; hz += 25) worst = std::max(worst, LevelDb(high, hz, 8363));
  EXPECT_LT(worst, -60);
  // A tone below it keeps its level and pitch.
  std::vector<int8_t> low = ReadSound(Wav(44100, Form::kFloat, 32, Tone(1000, 44100, 1.0, 0.5, 2)), 8363, {});
  // Both channels hold the same tone, so mixing them must keep its level of about -6 dB.
  EXPECT_NEAR(LevelDb(low, 1000, 8363), 20 * std::log10(0.5), 0.3);
  EXPECT_LT(LevelDb(low, 1500, 8363), -40);
}

// A sound file written by libsndfile in `format`.
Bytes Encoded(int format, int rate, const std::vector<std::vector<double>>& frames, const std::filesystem::path& path) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = int(frames[0].size());
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // An empty result means the file could not be opened; the callers assert on it before decoding.
  if (!f) return {};
  std::vector<double> flat;
  for (const auto& fr : frames) flat.insert(flat.end(), fr.begin(), fr.end());
  // Takes interleaved samples but counts frames, so a stereo frame counts once.
  sf_writef_double(f, flat.data(), sf_count_t(frames.size()));
  // Closing completes the file, so it must come before reading it back.
  sf_close(f);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SoundImport, FlacAndOggAreRead) {
  platform::TempFolder dir;
  auto tone = Tone(440, 44100, 0.5, 0.6, 2);
  std::vector<int8_t> wav = ReadSound(Wav(44100, Form::kPcm, 16, tone), 8363, {});
  Bytes flac = Encoded(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, tone, dir.path() / "t.flac");
  ASSERT_FALSE(flac.empty());
  // Lossless: the same up to the rounding of the two 16-bit writers.
  std::vector<int8_t> fromFlac = ReadSound(flac, 8363, {});
  // Must stop the test on a mismatch, as the loop below indexes both vectors by one length.
  ASSERT_EQ(fromFlac.size(), wav.size());
  for (size_t i = 0; i < wav.size(); ++i) EXPECT_NEAR(fromFlac[i], wav[i], 1) << i;
  Bytes ogg = Encoded(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, tone, dir.path() / "t.ogg");
  ASSERT_FALSE(ogg.empty());
  std::vector<int8_t> vorbis = ReadSound(ogg, 8363, {});
  // Vorbis is lossy, so only the length and the tone's level are compared, not the samples.
  ASSERT_NEAR(double(vorbis.size()), double(wav.size()), 4);
  EXPECT_NEAR(LevelDb(vorbis, 440, 8363), LevelDb(wav, 440, 8363), 0.5);
}

TEST(SoundImport, InstrumentsTakeSoundFilesWithLoops) {
  testing::SourceFolder dir;
  dir.Write("music/s.wav", Wav(8363, Form::kPcm, 8, Tone(200, 8363, 0.05, 0.5)));
  SourceFiles files(dir.path());
  // The loader is made for the score's path, so "s.wav" is found beside it in music/.
  SampleData s = MakeInstrument({{"wav", "s.wav"}, {"loop", "20,40"}}, files.LoaderFor("music/s.score"), {});
  EXPECT_EQ(s.data.size(), 418u);
  EXPECT_EQ(s.loopStart, 20);
  EXPECT_EQ(s.loopLength, 40);
  // 400 + 40 runs past the 418 samples, so the loop must be refused.
  EXPECT_THROW(MakeInstrument({{"wav", "s.wav"}, {"loop", "400,40"}}, files.LoaderFor("music/s.score"), {}), CompileError);
}

}  // namespace
}  // namespace tools::make
