// Captures: the script's screenshot and dump commands as the headless host writes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class Machine;
}

namespace hosts {

// Graphics modes: an 8-bit indexed PNG of the visible 800x600 with the DAC as its palette.
// Text modes: the 25 rows as UTF-8 text (see TextScreen).
void WriteScreenshot(platform::Machine& machine, const std::string& path);
// A graphics mode's screen as WriteScreenshot writes it: the visible 800x600 indices and the
// DAC as 8-bit RGB, into `screen` (its buffer is used again). False in text modes.
struct GraphicsScreen {
  std::vector<uint8_t> indices;
  std::array<uint8_t, 768> palette{};
};
bool VisibleGraphics(platform::Machine& machine, GraphicsScreen& screen);
void DumpVram(platform::Machine& machine, const std::string& path);     // 1 MiB
void DumpPalette(platform::Machine& machine, const std::string& path);  // 768 bytes, 6-bit
void DumpText(platform::Machine& machine, const std::string& path);     // 4000 bytes
// Writes `bytes` to a new file. All of these throw std::runtime_error on failure.
void WriteFileBytes(const std::string& path, const void* bytes, size_t size);

}  // namespace hosts
