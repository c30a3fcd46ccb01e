// WavWriter: the machine's sound output as an 8-bit unsigned mono WAV file, streamed.
//
//   offset  size  field                 offset  size  field
//   0       4     "RIFF"                24      4     sample rate
//   4       4     file size - 8         28      4     bytes per second (= rate)
//   8       4     "WAVE"                32      2     block align 1
//   12      4     "fmt "                34      2     bits per sample 8
//   16      4     16                    36      4     "data"
//   20      2     1 (PCM), 22: 2 channels 1   40  4     data size
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "platform/host_io.h"

namespace hosts {

class WavWriter {
 public:
  static constexpr uint32_t kHeaderBytes = 44;
  // The machine's sound output rate, rounded to whole hertz (15 909 Hz).
  static constexpr uint32_t kSinkRateHz = uint32_t(platform::HostIo::kAudioRateHz + 0.5);

  // Creates the file with a header for `rate_hz`. Throws std::runtime_error on failure.
  explicit WavWriter(const std::string& path, uint32_t rate_hz = kSinkRateHz);
  ~WavWriter();  // finishes the header
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void Write(std::span<const uint8_t> levels);
  // Writes the sizes into the header and closes the file; false if anything failed.
  bool Finish();
  uint64_t samples() const { return samples_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  uint32_t rate_hz_;
  uint64_t samples_ = 0;
  bool failed_ = false;
};

}  // namespace hosts
