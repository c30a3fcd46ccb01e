// Host files as the tools read them: only regular files (a FIFO would block for ever, a
// device such as /dev/zero never ends). Outputs are written with ReplaceFile (replace_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

inline constexpr size_t kMaxReadBytes = size_t(256) << 20;

// The whole file, or false with a reason ("a FIFO, not a regular file", "larger than ...").
// Opening never blocks. With `inside` (an absolute, canonical folder), the file as opened must
// lie below it: a link swapped in after the caller checked the path is not followed out.
bool ReadRegularFile(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string& error,
                     size_t limit = kMaxReadBytes, const std::filesystem::path& inside = {});

}  // namespace tools
