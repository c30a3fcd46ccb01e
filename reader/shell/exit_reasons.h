// ExitReason: the line a person reads when the reader ends at a start-up check.
#pragma once

#include <filesystem>
#include <string>

namespace reader {

// Why the reader ended with `code` (1 to 4, the start-up checks) and what to do, naming the
// host folder of the drive it ran on; empty for every other code. The start batch prints its
// own messages for these codes, so only a reader started directly says this.
std::string ExitReason(int code, const std::filesystem::path& folder);

}  // namespace reader
