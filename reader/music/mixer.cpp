// Mixer: the timer interrupt handler that mixes the four channels into one byte per call.
#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#endif

#include "platform/machine.h"
#include "reader/music/music_player.h"
#include "reader/music/tables.h"

namespace reader {

// Past its end a sample without loop falls silent where it stands; a looped one goes back
// to its loop. A loop reaching beyond the sample ends at the sample's end, and one that
// starts beyond it cannot play: the channel falls silent.
void MusicPlayer::EndOfSample(Channel& c) {
  if (c.loopLength == 2) {
    c.data = {};
    return;
  }
  size_t size = c.data.size();
  if (c.loopStart >= size) {
    c.data = {};
    return;
  }
  c.end = uint16_t(std::min<size_t>(size_t(c.loopStart) + c.loopLength, size));
  c.position = c.loopStart;  // any overshoot is dropped
}

inline void MusicPlayer::Mix(Channel& c, uint16_t& sum) {
  if (c.position >= c.data.size()) {  // cannot happen with the rules above; never read past
    c.data = {};
    return;
  }
  int8_t s = int8_t(c.data[c.position]);
  sum = uint16_t(sum + uint16_t(int16_t(s * int8_t(c.volume))));
  unsigned fraction = unsigned(c.fraction) + (c.step & 0xFFu);
  c.fraction = uint8_t(fraction);
  c.position = uint16_t(c.position + (c.step >> 8) + (fraction >> 8));
  if (c.position >= c.end) EndOfSample(c);
}

void MusicPlayer::MixerInterrupt(platform::Registers&) {
  platform::Machine& m = machine_;
  const uint16_t port = outputPort;
  if (port == kDspWritePort) m.Out(kDspWritePort, 0x10);  // direct output; its byte follows
  // On the PC the handler enables interrupts here; the machine delivers none inside a
  // handler, and the interrupt controller holds them until the end of interrupt anyway.
  uint16_t sum = 0;
  for (Channel& c : channels)
    if (!c.data.empty()) Mix(c, sum);
  uint8_t out = OutputTable[sum >> 8];
  if (port == kDspWritePort) {
    for (int i = 0; i < kDspWaitReads && (m.In(kDspWritePort) & 0x80); ++i) {
    }
  }
  m.Out(port, out);
  --tickCountdown;
  if (tickCountdown <= 4) SequencerShare(uint8_t(tickCountdown));
  m.Out(0x20, 0x20);  // end of interrupt; the previous timer handler is never called
}

}  // namespace reader

namespace reader {

namespace {

// One run of a channel: sums[j] += sample(p + j * step) x volume for j < run, the sample
// byte at (p + j * step) >> 8, every one of them inside the sample's `size` bytes. Plain
// loop, and vector ones chosen once at run time.
void RunScalar(const uint8_t* data, uint32_t p, uint32_t step, int volume, uint16_t* out,
               size_t run) {
  for (size_t j = 0; j < run; ++j) {
    out[j] = uint16_t(out[j] + uint16_t(int16_t(int8_t(data[p >> 8]) * volume)));
    p += step;
  }
}

// The mixed sums to output bytes.
void BytesScalar(const uint16_t* sums, uint8_t* bytes, size_t n) {
  for (size_t k = 0; k < n; ++k) bytes[k] = OutputTable[sums[k] >> 8];
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define KLT_MIX_X86 1

// AVX2 with gathers (steps of any size): 16 steps a round, the bytes gathered as the top bytes of the words ending at them,
// so nothing before the run's first byte is read: it needs (p >> 8) >= 3.
__attribute__((target("avx2"))) size_t RunAvx2(const uint8_t* data, uint32_t p, uint32_t step,
                                               int volume, uint16_t* out, size_t run) {
  const __m256i lanes = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                           _mm256_set1_epi32(int(step)));
  const __m256i eight = _mm256_set1_epi32(int(step * 8));
  const __m256i back = _mm256_set1_epi32(3);
  const __m256i vol = _mm256_set1_epi32(volume);
  const int* base = reinterpret_cast<const int*>(data);
  size_t j = 0;
  for (; j + 16 <= run; j += 16, p += 16 * step) {
    const __m256i p0 = _mm256_add_epi32(_mm256_set1_epi32(int(p)), lanes);
    const __m256i p1 = _mm256_add_epi32(p0, eight);
    const __m256i i0 = _mm256_sub_epi32(_mm256_srli_epi32(p0, 8), back);
    const __m256i i1 = _mm256_sub_epi32(_mm256_srli_epi32(p1, 8), back);
    __m256i s0 = _mm256_srai_epi32(_mm256_i32gather_epi32(base, i0, 1), 24);
    __m256i s1 = _mm256_srai_epi32(_mm256_i32gather_epi32(base, i1, 1), 24);
    s0 = _mm256_mullo_epi32(s0, vol);  // -16256..16384: exact in 16 bits
    s1 = _mm256_mullo_epi32(s1, vol);
    const __m256i products = _mm256_permute4x64_epi64(_mm256_packs_epi32(s0, s1), 0xD8);
    __m256i* at = reinterpret_cast<__m256i*>(out + j);
    _mm256_storeu_si256(at, _mm256_add_epi16(_mm256_loadu_si256(at), products));
  }
  return j;
}

// AVX2 with byte shuffles: 16 steps a round as two halves of 8, each taking its bytes from
// the 16 at its own first byte (a shuffle works within 128-bit halves). The 16-bit words
// frac + j * step carry the byte offset j steps on in their high byte; with 80h (zero) in
// the low byte they are the shuffle's control, and an arithmetic shift makes the byte the
// signed sample. Steps up to kShuffleMaxStep keep 8 steps inside 16 bytes. Rounds stop
// where the second half's 16 bytes would reach past the sample; the rest goes plain.
constexpr uint32_t kShuffleMaxStep = 548;  // (255 + 7 x 548) >> 8 = 15

__attribute__((target("avx2"))) size_t RunShuffleAvx2(const uint8_t* data, size_t size,
                                                      uint32_t p, uint32_t step, int volume,
                                                      uint16_t* out, size_t run) {
  const __m256i offsets = _mm256_mullo_epi16(
      _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7),
      _mm256_set1_epi16(short(step)));
  const __m256i whole = _mm256_set1_epi16(short(0xFF00));
  const __m256i zero = _mm256_set1_epi16(0x0080);
  const __m256i vol = _mm256_set1_epi16(short(volume));
  size_t j = 0;
  for (; j + 16 <= run; j += 16, p += 16 * step) {
    const uint32_t p1 = p + 8 * step;
    if ((p1 >> 8) + 16 > size) break;
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (p >> 8)));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (p1 >> 8)));
    const __m256i window = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    const __m256i fracs = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_set1_epi16(short(p & 0xFF))), _mm_set1_epi16(short(p1 & 0xFF)), 1);
    const __m256i at = _mm256_add_epi16(fracs, offsets);
    const __m256i control = _mm256_or_si256(_mm256_and_si256(at, whole), zero);
    const __m256i bytes = _mm256_shuffle_epi8(window, control);
    const __m256i products = _mm256_mullo_epi16(_mm256_srai_epi16(bytes, 8), vol);
    __m256i* sums = reinterpret_cast<__m256i*>(out + j);
    _mm256_storeu_si256(sums, _mm256_add_epi16(_mm256_loadu_si256(sums), products));
  }
  return j;
}

// AVX-512 (with byte permutes): 32 steps a round from one 64-byte window at the round's
// first byte. The 16-bit words frac + j * step carry the byte offset j steps on in their
// high byte, which is where a permute of the window puts that byte (the low bytes zeroed);
// an arithmetic shift makes it the signed sample. Steps up to kPermuteMaxStep keep 32 steps
// inside the window. Bytes of the window past the sample are not loaded (a masked load
// reads nothing there), and the last round stores only the sums it owns.
constexpr uint32_t kPermuteMaxStep = 520;  // (255 + 31 x 520) >> 8 = 63

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void RunAvx512(
    const uint8_t* data, size_t size, uint32_t p, uint32_t step, int volume, uint16_t* out,
    size_t run) {
  const __m512i ramp = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
                                        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                        1, 0);
  const __m512i offsets = _mm512_mullo_epi16(ramp, _mm512_set1_epi16(short(step)));
  const __m512i vol = _mm512_set1_epi16(short(volume));
  for (size_t j = 0; j < run; j += 32, p += 32 * step) {
    const size_t left = run - j;
    const __mmask32 mine = left >= 32 ? ~__mmask32(0) : __mmask32((1u << left) - 1);
    const uint32_t first = p >> 8;  // a byte of the run: inside the sample
    const size_t avail = size - first;
    const __mmask64 inside = avail >= 64 ? ~__mmask64(0) : __mmask64((uint64_t(1) << avail) - 1);
    const __m512i window = _mm512_maskz_loadu_epi8(inside, data + first);
    const __m512i at = _mm512_add_epi16(_mm512_set1_epi16(short(p & 0xFF)), offsets);
    const __m512i bytes = _mm512_maskz_permutexvar_epi8(__mmask64(0xAAAAAAAAAAAAAAAAull), at, window);
    const __m512i products = _mm512_mullo_epi16(_mm512_srai_epi16(bytes, 8), vol);
    const __m512i sums = _mm512_maskz_loadu_epi16(mine, out + j);
    _mm512_mask_storeu_epi16(out + j, mine, _mm512_add_epi16(sums, products));
  }
}

// 64 sums a round: their high bytes picked by a two-register permute, looked up in the
// table's four 64-byte quarters (two permutes over halves, the index's top bit choosing).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void BytesAvx512(const uint16_t* sums,
                                                                        uint8_t* bytes, size_t n) {
  const uint8_t* table = OutputTable.data();
  const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
  const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
  alignas(64) uint8_t odd[64];
  for (int i = 0; i < 64; ++i) odd[i] = uint8_t(2 * i + 1);
  const __m512i high = _mm512_load_si512(odd);
  for (size_t k = 0; k < n; k += 64) {
    const size_t left = n - k;
    const __mmask64 mine = left >= 64 ? ~__mmask64(0) : __mmask64((uint64_t(1) << left) - 1);
    const __mmask32 lo = __mmask32(mine), hi = __mmask32(mine >> 32);
    const __m512i a = _mm512_maskz_loadu_epi16(lo, sums + k);
    const __m512i b = _mm512_maskz_loadu_epi16(hi, sums + k + 32);
    const __m512i h = _mm512_permutex2var_epi8(a, high, b);
    const __m512i low = _mm512_permutex2var_epi8(t0, h, t1);
    const __m512i top = _mm512_permutex2var_epi8(t2, h, t3);
    _mm512_mask_storeu_epi8(bytes + k, mine, _mm512_mask_blend_epi8(_mm512_movepi8_mask(h), low, top));
  }
}

MusicPlayer::MixingPath Available() {
  static const MusicPlayer::MixingPath has = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
      return MusicPlayer::MixingPath::kAvx512;
    if (__builtin_cpu_supports("avx2")) return MusicPlayer::MixingPath::kAvx2;
    return MusicPlayer::MixingPath::kScalar;
  }();
  return has;
}
#endif

MusicPlayer::MixingPath allowed = MusicPlayer::MixingPath::kAvx512;

#ifdef KLT_MIX_X86
MusicPlayer::MixingPath Path() { return std::min(allowed, Available()); }
#else
MusicPlayer::MixingPath Available() { return MusicPlayer::MixingPath::kScalar; }
#endif

// The run, by the fastest way allowed.
void MixRun(const uint8_t* data, size_t size, uint32_t p, uint32_t step, int volume,
            uint16_t* out, size_t run) {
  size_t done = 0;
#ifdef KLT_MIX_X86
  const MusicPlayer::MixingPath path = Path();
  if (path == MusicPlayer::MixingPath::kAvx512 && step <= kPermuteMaxStep) {
    RunAvx512(data, size, p, step, volume, out, run);
    return;
  }
  if (path >= MusicPlayer::MixingPath::kAvx2 && run >= 16) {
    if (step <= kShuffleMaxStep)
      done = RunShuffleAvx2(data, size, p, step, volume, out, run);
    else if (run >= 32 && (p >> 8) >= 3)
      done = RunAvx2(data, p, step, volume, out, run);
  }
#else
  (void)size;
#endif
  RunScalar(data, uint32_t(p + done * step), step, volume, out + done, run - done);
}

void MixedBytes(const uint16_t* sums, uint8_t* bytes, size_t n) {
#ifdef KLT_MIX_X86
  if (Path() == MusicPlayer::MixingPath::kAvx512) {
    BytesAvx512(sums, bytes, n);
    return;
  }
#endif
  BytesScalar(sums, bytes, n);
}

// Stretches shorter than this are mixed step by step: a run's set-up would cost more.
constexpr size_t kShortStretch = 8;

}  // namespace

void MusicPlayer::LimitMixing(MixingPath fastest) { allowed = fastest; }
MusicPlayer::MixingPath MusicPlayer::FastestMixing() { return Available(); }

// A channel inside a short loop that it will keep playing: its end is the loop's end, so a
// turn leaves the end as it is, and far enough below 64 KiB that no step wraps the 16-bit
// position. At a step of at most one byte the position moves on by 0 or 1 a step, reaches
// the end exactly and starts the loop again with its fraction, so the bytes it reads are
// those of the loop laid end to end: mixed from that copy as far as it holds. Larger steps
// may pass the end; the whole bytes past it are dropped at each turn (the fraction stays),
// which the plain loop below does step by step. Mixes sums[k..] and moves k on; false where
// the channel is not in such a loop.
bool MusicPlayer::MixLoopCopy(Channel& c, LoopCopy& copy, std::span<uint16_t> sums, size_t& k) {
  const size_t size = c.data.size();
  if (c.loopLength == 2 || c.loopStart >= size || c.position < c.loopStart ||
      c.position >= c.end || c.end > 0xFFFF - 0x100 ||
      c.end != std::min<size_t>(size_t(c.loopStart) + c.loopLength, size))
    return false;
  const uint16_t length = uint16_t(c.end - c.loopStart);
  if (length > kShortLoop) return false;
  const size_t n = sums.size();
  if (c.step > 0x100) {
    const uint8_t* loop = c.data.data() + c.loopStart;
    const uint32_t end = uint32_t(length) << 8;
    const int volume = int8_t(c.volume);
    uint32_t p = uint32_t(c.position - c.loopStart) << 8 | c.fraction;
    for (; k < n; ++k) {
      sums[k] = uint16_t(sums[k] + uint16_t(int16_t(int8_t(loop[p >> 8]) * volume)));
      p += c.step;
      if (p >= end) p &= 0xFF;
    }
    c.position = uint16_t(c.loopStart + (p >> 8));
    c.fraction = uint8_t(p);
    return true;
  }
  if (copy.data != c.data.data() || copy.start != c.loopStart || copy.length != length) {
    copy.data = c.data.data();
    copy.start = c.loopStart;
    copy.length = length;
    copy.size = uint16_t(copy.bytes.size() / length * length);
    for (size_t i = 0; i < copy.size; i += length)
      std::copy_n(c.data.begin() + c.loopStart, length, copy.bytes.begin() + long(i));
  }
  uint32_t p = uint32_t(c.position - c.loopStart) << 8 | c.fraction;  // inside the first turn
  const size_t run = c.step == 0 ? n - k
                                 : std::min<size_t>(n - k, (uint32_t(copy.size) * 256 - 1 - p) / c.step);
  MixRun(copy.bytes.data(), copy.size, p, c.step, int8_t(c.volume), sums.data() + k, run);
  p += uint32_t(run) * c.step;
  c.position = uint16_t(c.loopStart + (p >> 8) % length);
  c.fraction = uint8_t(p);
  k += run;
  return true;
}

// The channel's contributions to the sums of consecutive interrupts: runs of steps that stay
// clear of the sample's end (and of its data's end) without a check per step, each run
// followed by one step by the rules of Mix (the end, the loop, the 16-bit position).
void MusicPlayer::MixRuns(Channel& c, LoopCopy& copy, std::span<uint16_t> sums) {
  const size_t n = sums.size();
  if (n < kShortStretch) {
    for (size_t k = 0; k < n && !c.data.empty(); ++k) Mix(c, sums[k]);
    return;
  }
  for (size_t k = 0; k < n && !c.data.empty();) {
    if (MixLoopCopy(c, copy, sums, k)) continue;
    const uint32_t limit = uint32_t(std::min<size_t>(c.end, c.data.size()));
    uint32_t p = uint32_t(c.position) << 8 | c.fraction;  // 16.8 position
    size_t run = 0;
    if (c.position < limit) {
      // Steps j = 1..run end at p + j * step <= limit * 256 - 1: before the end.
      run = c.step == 0 ? n - k : std::min<size_t>(n - k, (limit * 256 - 1 - p) / c.step);
    }
    if (run > 0) {
      MixRun(c.data.data(), limit, p, c.step, int8_t(c.volume), sums.data() + k, run);
      p += uint32_t(run) * c.step;
      c.position = uint16_t(p >> 8);
      c.fraction = uint8_t(p);
      k += run;
      if (k == n) break;
    }
    Mix(c, sums[k]);
    ++k;
  }
}

uint32_t MusicPlayer::MixerBlock(const platform::TimerBlock& block) {
  platform::Machine& m = machine_;
  const uint16_t port = outputPort;
  if (!m.CanTakeBlockOutput(port)) return 0;
  const uint32_t n = std::min(block.count, kMaxBlock);
  if (n == 0) return 0;
  std::span<uint16_t> sums(blockSums_.data(), n);
  std::fill(sums.begin(), sums.end(), uint16_t(0));
  // Stretches of interrupts up to the next one that runs a sequencer share (tickCountdown
  // 4 to 0 after its decrement; from 0 the count wraps to 65535): mixed with the channels
  // as they stand, then the share, as at the end of that interrupt's handler.
  for (uint32_t k = 0; k < n;) {
    const uint16_t count = tickCountdown;
    const uint32_t before = count == 0 || count > 5 ? uint16_t(count - 5) : 0;
    const uint32_t stretch = std::min(n - k, before + 1);
    for (size_t i = 0; i < channels.size(); ++i)
      MixRuns(channels[i], loopCopies_[i], sums.subspan(k, stretch));
    tickCountdown = uint16_t(count - stretch);
    k += stretch;
    if (stretch == before + 1) SequencerShare(uint8_t(tickCountdown));
  }
  std::span<uint8_t> bytes(blockBytes_.data(), n);
  MixedBytes(sums.data(), bytes.data(), n);
  m.TakeBlockOutput(port, platform::TimerBlock{block.first_clock, block.period, n}, bytes);
  return n;
}

}  // namespace reader
