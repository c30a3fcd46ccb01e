// Klt93Run: runs the real klt93 headless on a script in a folder and reads what it left there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

struct Klt93Result {
  int code = -1;  // the exit code
  std::string err;  // standard error
};

// `cd dir && klt93 --headless --script run.script --wav music.wav ARGS...`, the script
// written from `script` first.
Klt93Result RunKlt93(const std::filesystem::path& dir, const std::string& script,
                     const std::vector<std::string>& args = {});

// A file's bytes (empty when it cannot be read).
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
// The samples of an 8-bit mono WAV written by the hosts (the data after its 44-byte header).
std::vector<uint8_t> WavSamples(const std::filesystem::path& path);

}  // namespace e2e
