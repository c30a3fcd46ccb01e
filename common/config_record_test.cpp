// Tests of the configuration record's byte layout and the device port table.
#include "common/config_record.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace common {
namespace {

// Filling with 0x80 + i gives all 83 places different values (0x80 up to 0xD2, without wrapping),
// so a field read from a neighbouring offset or a dropped spare byte changes an expected value.
TEST(ConfigRecord, LayoutIsExactAndEveryByteIsKept) {
  std::array<uint8_t, ConfigRecord::kBytes> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(0x80 + i);
  bytes[0] = 5;
  bytes[1] = 'K', bytes[2] = 'L', bytes[3] = 'T', bytes[4] = ' ', bytes[5] = 'C';
  bytes[31] = 7;     // videoAdapter
  bytes[32] = 5;     // soundDevice
  bytes[33] = 0x2C;  // outputPort at the odd offset 33, low byte first
  bytes[34] = 0x02;
  ConfigRecord r = ConfigRecord::FromBytes(bytes);
  EXPECT_EQ(r.configSignature.str(), "KLT C");
  EXPECT_EQ(r.videoAdapter, 7);
  EXPECT_EQ(r.soundDevice, 5);
  EXPECT_EQ(r.outputPort, 0x22C);
  EXPECT_EQ(r.spare[0], 0x80 + 35);
  EXPECT_EQ(r.spare[47], 0x80 + 82);
  // Comparing the raw arrays is needed here: CountedString's == looks only at the first 5
  // characters, while places 6 to 30 still hold 0x86 to 0x9E and must come back too.
  EXPECT_EQ(r.ToBytes(), bytes);  // also the places behind the signature's length

  r.outputPort = 0x378;
  auto out = r.ToBytes();
  EXPECT_EQ(out[33], 0x78);
  EXPECT_EQ(out[34], 0x03);
}

TEST(ConfigRecord, RecordMadeFromScratchIsAllZeroButItsSignature) {
  ConfigRecord r;
  r.configSignature = kConfigSignatureText;
  // Assign clears the places before copying, so the 29 characters fill bytes 1 to 29 and byte 30
  // stays 0.
  auto b = r.ToBytes();
  EXPECT_EQ(b[0], 29);
  EXPECT_EQ(b[30], 0);  // the unused place
  EXPECT_TRUE(std::all_of(b.begin() + 31, b.end(), [](uint8_t v) { return v == 0; }));
}

TEST(ConfigRecord, DevicePortsFollowTheSoundMenu) {
  struct Case {
    uint8_t device;
    uint16_t port;
  } cases[] = {{sound_device::kNoSound, 0},
               {sound_device::kPcSpeaker, 0x42},
               {sound_device::kCovoxLpt1, 0x378},
               {sound_device::kCovoxLpt2, 0x278},
               {sound_device::kSoundBlaster, 0x22C}};
  for (const Case& c : cases) EXPECT_EQ(DevicePorts[c.device], c.port) << int(c.device);
  ConfigRecord r;
  // Just the value 1 means silence: 0, a record without a device yet, and 255, outside the port
  // table, both count as sound on.
  for (uint8_t d : std::initializer_list<uint8_t>{0, 2, 5, 255}) {
    r.soundDevice = d;
    EXPECT_FALSE(r.SoundOff()) << int(d);
  }
  r.soundDevice = 1;
  EXPECT_TRUE(r.SoundOff());
}

}  // namespace
}  // namespace common
