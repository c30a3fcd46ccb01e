// Stretches of single pixels in PCX data: the bytes up to the first run byte (above C0h),
// copied with the colour offset added, many at a time.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(__EMSCRIPTEN__)
#include <emmintrin.h>
#endif

namespace reader::pcx_scan {

// Each copies from[0, k) to to[0, k), each byte plus `offset` (mod 256), where k is the
// number of bytes before the first one above C0h (n when there is none), and gives k.
// The same answer and the same bytes written from every one of them.

inline uint32_t CopySinglesByByte(const uint8_t* from, uint32_t n, uint8_t offset, uint8_t* to) {
  uint32_t k = 0;
  while (k < n && from[k] <= 0xC0) {
    to[k] = uint8_t(from[k] + offset);
    ++k;
  }
  return k;
}

// Eight bytes in a word: a byte is above C0h when its top two bits are set and its low six
// are not all clear.
inline uint32_t CopySinglesByWord(const uint8_t* from, uint32_t n, uint8_t offset, uint8_t* to) {
  constexpr uint64_t kLow6 = 0x3F3F3F3F3F3F3F3Full, kBit7 = 0x8080808080808080ull;
  const uint64_t offsets = offset * 0x0101010101010101ull;
  uint32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t v;
    std::memcpy(&v, from + k, 8);
    const uint64_t top = v & (v << 1) & kBit7;            // bits 7 and 6 set
    const uint64_t low = (((v & kLow6) + kLow6) << 1) & kBit7;  // some of bits 0-5 set
    const uint64_t runs = top & low;
    // The bytes plus the offset, without carries between them.
    const uint64_t sum = ((v & ~kBit7) + (offsets & ~kBit7)) ^ ((v ^ offsets) & kBit7);
    if (runs != 0) {
      const uint32_t singles = uint32_t(__builtin_ctzll(runs)) / 8;
      std::memcpy(to + k, &sum, singles);
      return k + singles;
    }
    std::memcpy(to + k, &sum, 8);
  }
  return k + CopySinglesByByte(from + k, n - k, offset, to + k);
}

#if defined(__SSE2__) && !defined(__EMSCRIPTEN__)
inline uint32_t CopySinglesBySse2(const uint8_t* from, uint32_t n, uint8_t offset, uint8_t* to) {
  const __m128i c1 = _mm_set1_epi8(char(0xC1)), offsets = _mm_set1_epi8(char(offset));
  uint32_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
    // Above C0h: the unsigned maximum with C1h is the byte itself.
    const uint32_t runs = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, c1), v)));
    const __m128i sum = _mm_add_epi8(v, offsets);
    if (runs != 0) {
      const uint32_t singles = uint32_t(__builtin_ctz(runs));
      alignas(16) uint8_t bytes[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes), sum);
      std::memcpy(to + k, bytes, singles);
      return k + singles;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), sum);
  }
  return k + CopySinglesByWord(from + k, n - k, offset, to + k);
}
#endif

// The fastest of them here.
inline uint32_t CopySingles(const uint8_t* from, uint32_t n, uint8_t offset, uint8_t* to) {
#if defined(__SSE2__) && !defined(__EMSCRIPTEN__)
  return CopySinglesBySse2(from, n, offset, to);
#else
  return CopySinglesByWord(from, n, offset, to);
#endif
}

}  // namespace reader::pcx_scan
