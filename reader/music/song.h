// Song data and channel records of the music player: the loaded module as the player uses it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/dos/dos.h"

namespace reader {

inline constexpr size_t kModuleHeaderBytes = 1084;
inline constexpr size_t kPatternBytes = 1024;  // 64 rows of 4 cells of 4 bytes
inline constexpr size_t kRowBytes = 16;
inline constexpr int kInstrumentCount = 30;    // instruments 1..30; the 31st header is unused
inline constexpr int kChannelCount = 4;
inline constexpr int kMaxPatterns = 63;        // 64 x 1024 would not fit 16 bits

// Where the module header keeps what the player uses:
//   0     20        title (not used)
//   20    31 x 30   sample headers: 22 name, 2 length (words, big-endian), 1 finetune,
//                   1 volume, 2 loop start (words), 2 loop length (words; 1 = no loop)
//   950   1         songLength      951  1  restart position (not used)
//   952   128       OrderList       1080 4  format tag (not checked)
inline constexpr size_t kSampleHeadersAt = 20;
inline constexpr size_t kSampleHeaderBytes = 30;
inline constexpr size_t kSongLengthAt = 950;
inline constexpr size_t kOrderListAt = 952;
inline constexpr size_t kOrderPositions = 128;

// One sampled instrument, in bytes. The first five fields are what a note copies into its
// channel, in this order.
struct Instrument {
  std::span<const uint8_t> data;  // the instrument's own heap block; empty = none
  uint16_t length = 0;
  uint16_t loopStart = 0;
  uint16_t loopLength = 0;        // 2 = no loop
  uint8_t volume = 0;
};

// One of the four mixing channels (channel 1 is channels[0]).
struct Channel {
  std::span<const uint8_t> data;  // empty = silent, not mixed
  uint16_t end = 0;               // where the sample ends or wraps to its loop
  uint16_t loopStart = 0;
  uint16_t loopLength = 0;
  uint8_t volume = 0;
  uint16_t position = 0;          // whole bytes from the sample's start
  uint16_t step = 0;              // 8.8 fixed point, bytes per output byte
  uint8_t fraction = 0;
  uint8_t slide = 0;              // subtracted from the volume every tick
  uint8_t arpeggio = 0;           // 0 = none
};

// The loaded module.
struct Song {
  std::array<uint8_t, kModuleHeaderBytes> ModuleHeader{};
  uint8_t ordersLeft = 0;
  platform::HeapBlock PatternBlock;                // P x 1024 bytes, with its size for release
  std::span<uint8_t> patterns;                     // PatternBlock's bytes
  std::array<Instrument, kInstrumentCount> InstrumentTable{};  // instrument n at [n - 1]
  std::array<platform::HeapBlock, kInstrumentCount> instrumentBlocks{};

  uint8_t songLength() const { return ModuleHeader[kSongLengthAt]; }
  uint8_t OrderList(size_t position) const { return ModuleHeader[kOrderListAt + position]; }
};

}  // namespace reader
