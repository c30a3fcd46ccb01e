// Helpers of the video BIOS tests: int 10h calls with a buffer at ES:DI, as programs make them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace platform::testing_video {

// The caller's buffer: 2000:0000, conventional memory.
inline constexpr FarPtr kBuffer{0x0000, 0x2000};
inline constexpr uint8_t kCanary = 0xCC;

// Fills the buffer (and what follows it) with the canary, so that a test sees how much a
// call wrote.
inline void FillBuffer(Machine& m, uint32_t bytes = 600) {
  for (uint32_t i = 0; i < bytes; ++i) m.memory().Write8(kBuffer.Linear() + i, kCanary);
}

inline Registers Int10(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                       uint16_t dx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.es = kBuffer.segment;
  r.di = kBuffer.offset;
  m.Int(0x10, r);
  return r;
}

inline uint8_t BufferByte(Machine& m, uint32_t at) {
  return m.memory().Read8(kBuffer.Linear() + at);
}
inline uint16_t BufferWord(Machine& m, uint32_t at) {
  return m.memory().Read16(kBuffer.Linear() + at);
}

// A zero-terminated text in the memory map (at most `limit` characters).
inline std::string ReadText(const Memory& memory, FarPtr at, size_t limit = 256) {
  std::string s;
  for (uint32_t i = 0; i < limit; ++i) {
    uint8_t c = memory.Read8(at.Linear() + i);
    if (!c) break;
    s += char(c);
  }
  return s;
}

}  // namespace platform::testing_video
