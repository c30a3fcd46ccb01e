// WavWriter: streaming 8-bit mono PCM, sizes written at the end.
#include "hosts/audio/wav_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hosts {
namespace {

// A RIFF file's sizes are 32-bit: the data stops growing a little below 4 GiB.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - WavWriter::kHeaderBytes;

// Shifting the value, rather than copying its memory, makes the output little-endian on any host:
// 0x01020304 becomes 04 03 02 01.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

std::array<uint8_t, WavWriter::kHeaderBytes> Header(uint32_t rate_hz, uint32_t data_bytes) {
  std::array<uint8_t, WavWriter::kHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
  // Counts the 36 header bytes after this field, the data and its pad: 3 data bytes give 36 + 3 +
  // 1 = 40, for a 48-byte file.
  Put32(&h[4], 36 + data_bytes + (data_bytes & 1));
  std::memcpy(&h[8], "WAVEfmt ", 8);
  Put32(&h[16], 16);
  Put16(&h[20], 1);
  Put16(&h[22], 1);
  Put32(&h[24], rate_hz);
  Put32(&h[28], rate_hz);
  Put16(&h[32], 1);
  Put16(&h[34], 8);
  std::memcpy(&h[36], "data", 4);
  Put32(&h[40], data_bytes);
  return h;
}

}  // namespace

// Only a failed open throws; a short header write sets failed_, which Finish reports. The header
// with size 0 holds the place until the real size is known.
WavWriter::WavWriter(const std::string& path, uint32_t rate_hz) : path_(path), rate_hz_(rate_hz) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) throw std::runtime_error("cannot write " + path + " (" + std::strerror(errno) + ")");
  auto header = Header(rate_hz_, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) failed_ = true;
}

WavWriter::~WavWriter() { Finish(); }

void WavWriter::Write(std::span<const uint8_t> levels) {
  if (!file_ || failed_ || levels.empty()) return;
  // Clamping to the room left keeps samples_ within 32 bits, so the cast in Finish loses nothing.
  size_t n = size_t(std::min<uint64_t>(levels.size(), kMaxDataBytes - samples_));
  if (n && std::fwrite(levels.data(), 1, n, file_) != n) failed_ = true;
  samples_ += n;
}

bool WavWriter::Finish() {
  // Makes a second call harmless, such as the destructor's after an explicit Finish: it repeats
  // the first result.
  if (!file_) return !failed_;
  auto header = Header(rate_hz_, uint32_t(samples_));
  // A RIFF chunk of odd size is followed by a pad byte.
  if (samples_ % 2 && std::fputc(0, file_) == EOF) failed_ = true;
  // The seek must come after the pad byte, which belongs at the end of the data.
  if (std::fseek(file_, 0, SEEK_SET) != 0 ||
      std::fwrite(header.data(), 1, header.size(), file_) != header.size())
    failed_ = true;
  // Closing flushes buffered bytes, so a write error may first show here.
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace hosts
