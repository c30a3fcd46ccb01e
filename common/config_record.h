// ConfigRecord: the 83-byte record of KLT.CFG, and the sound devices' output ports.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/counted_string.h"

namespace common {

// Record layout (little-endian, no padding):
//   offset size field
//   0      31   configSignature  counted string, capacity 30
//   31     1    videoAdapter     driver table row 1..30, 0 = none installed yet
//   32     1    soundDevice      1..5 (see DevicePorts)
//   33     2    outputPort       port the music bytes go to
//   35     48   (no meaning; kept as read)
struct ConfigRecord {
  static constexpr size_t kBytes = 83;
  static constexpr size_t kSpareBytes = 48;
  static constexpr size_t kSignatureBytes = CountedString<30>::kBytes;  // 31

  CountedString<30> configSignature;
  uint8_t videoAdapter = 0;
  uint8_t soundDevice = 0;
  uint16_t outputPort = 0;
  std::array<uint8_t, kSpareBytes> spare{};

  static ConfigRecord FromBytes(std::span<const uint8_t, kBytes> bytes);
  std::array<uint8_t, kBytes> ToBytes() const;

  // soundDevice 1: no music at all.
  bool SoundOff() const { return soundDevice == 1; }

  friend bool operator==(const ConfigRecord&, const ConfigRecord&) = default;
};

// The identification text the installer puts into configSignature when it makes a record:
// the file's name and a makers' notice, 29 characters (one place of the field stays unused).
// Nothing ever compares it.
inline constexpr std::string_view kConfigSignatureText = "KLT Config File (c) KLT crew.";
static_assert(kConfigSignatureText.size() == 29);

// Sound device numbers as the installer's sound menu orders them.
namespace sound_device {
inline constexpr uint8_t kNoSound = 1;
inline constexpr uint8_t kPcSpeaker = 2;
inline constexpr uint8_t kCovoxLpt1 = 3;
inline constexpr uint8_t kCovoxLpt2 = 4;
inline constexpr uint8_t kSoundBlaster = 5;
}  // namespace sound_device

inline constexpr uint16_t kSoundBlasterDspWrite = 0x22C;

// DevicePorts[soundDevice]: the output port of each device (index 0 unused).
inline constexpr std::array<uint16_t, 6> DevicePorts = {0, 0, 0x42, 0x378, 0x278, kSoundBlasterDspWrite};

}  // namespace common
