// ConfigRecord: the 83-byte record of KLT.CFG, byte for byte.
#include "common/config_record.h"

#include <algorithm>

namespace common {

ConfigRecord ConfigRecord::FromBytes(std::span<const uint8_t, kBytes> bytes) {
  ConfigRecord r;
  // All 30 places are kept, also the ones behind the length, so a record written back is
  // the record read.
  r.configSignature = CountedString<30>::FromBytes(bytes.first<kSignatureBytes>());
  r.videoAdapter = bytes[31];
  r.soundDevice = bytes[32];
  r.outputPort = uint16_t(bytes[33] | (bytes[34] << 8));
  std::copy_n(bytes.begin() + 35, kSpareBytes, r.spare.begin());
  return r;
}

std::array<uint8_t, ConfigRecord::kBytes> ConfigRecord::ToBytes() const {
  std::array<uint8_t, kBytes> b{};
  configSignature.ToBytes(std::span(b).first<kSignatureBytes>());
  b[31] = videoAdapter;
  b[32] = soundDevice;
  b[33] = uint8_t(outputPort & 0xFF);
  b[34] = uint8_t(outputPort >> 8);
  std::copy_n(spare.begin(), kSpareBytes, b.begin() + 35);
  return b;
}

}  // namespace common
