// PNG files: indexed and RGB screenshots, and reading any PNG back as RGB (for comparisons).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace hosts {

// Writes an 8-bit indexed PNG of width x height indices with a 256-entry palette of 8-bit
// RGB triples. Throws std::runtime_error naming the file when it cannot be written.
void WriteIndexedPng(const std::string& path, int width, int height,
                     std::span<const uint8_t> indices, const std::array<uint8_t, 768>& palette);
// Writes an 8-bit RGB PNG (3 bytes a pixel, row by row).
void WriteRgbPng(const std::string& path, int width, int height, std::span<const uint8_t> rgb);

// Writes indexed PNGs (as WriteIndexedPng) on worker threads while the caller goes on. Each file is created at once, so a path that cannot be written fails there;
// a failure while compressing or writing is reported by the next call or by Finish.
class PngWriter {
 public:
  // A file that could not be written: the how-manieth given (from 0) and why.
  struct Failed : std::runtime_error {
    Failed(size_t at, const std::string& message) : std::runtime_error(message), index(at) {}
    size_t index;
  };
  static constexpr size_t kMaxWaiting = 4;  // screens held for the workers at most
  static constexpr size_t kMaxWorkers = 3;  // threads at most (fewer on fewer cores)

  PngWriter();
  ~PngWriter();  // waits for the files given (a failure not yet reported is dropped)
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Throws std::runtime_error when the file cannot be created, Failed for an earlier file.
  void WriteIndexed(const std::string& path, int width, int height, std::vector<uint8_t> indices,
                    const std::array<uint8_t, 768>& palette);
  // The pixel buffer of a file already written (empty when there is none), to be filled and
  // given again: the screens are not allocated anew each time.
  std::vector<uint8_t> SpareBuffer();
  // Returns when every file given is written; throws Failed for the first that was not (once).
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel
  friend bool operator==(const RgbImage&, const RgbImage&) = default;
};
// Reads any PNG as 8-bit RGB. Throws std::runtime_error when it is not a readable PNG.
RgbImage ReadPngRgb(const std::string& path);

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;    // 1 byte a pixel
  std::array<uint8_t, 768> palette{};  // 256 RGB triples (entries the file lacks are black)
};
// Reads an 8-bit indexed PNG (a graphics screenshot) with its indices as stored. Throws
// std::runtime_error when it is no readable indexed PNG.
IndexedImage ReadPngIndexed(const std::string& path);

}  // namespace hosts
