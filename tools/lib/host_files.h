// Host files as the tools read and write them: only regular files are read (a FIFO would
// block for ever, a device such as /dev/zero never ends), and an output is replaced as a
// whole (written to a temporary file beside it, then renamed over it), so a full disk or a
// failed run leaves the old file, and a program that has the old one open keeps reading it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

inline constexpr size_t kMaxReadBytes = size_t(256) << 20;

// The whole file, or false with a reason ("a FIFO, not a regular file", "larger than ...").
// Opening never blocks.
bool ReadRegularFile(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string& error,
                     size_t limit = kMaxReadBytes);

// Writes `bytes` to a temporary file in the folder of `path` and renames it to `path`. On
// any failure the temporary file is removed, `path` is as it was, and `error` says why. A
// new file gets the permissions the umask allows (0666 less the umask); a replaced one keeps
// its own.
bool ReplaceFile(const std::filesystem::path& path, const uint8_t* bytes, size_t size, std::string& error);
inline bool ReplaceFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  return ReplaceFile(path, bytes.data(), bytes.size(), error);
}

}  // namespace tools
