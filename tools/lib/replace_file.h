// ReplaceFile: writes a host file whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tools {

// Writes `bytes` to a new temporary file beside `target` and renames it over `target` once
// every byte is on the disk, so a full disk, a write error or an interruption leaves an old
// `target` as it was and no half-written one. A file that existed keeps its permission bits;
// a new one gets 0666 less the umask. Only a writable plain file (or nothing) is replaced: a
// read-only file, a folder, FIFO or device at `target` is an error. Returns an empty text, or
// what went wrong.
std::string ReplaceFile(const std::filesystem::path& target, std::span<const uint8_t> bytes);

// True when `a` and `b` name one and the same existing host file (also through links).
bool SameHostFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tools
