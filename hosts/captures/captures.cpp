// Captures: screenshots (PNG or text) and raw dumps of VRAM, DAC and text cells.
#include "hosts/captures/captures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "hosts/captures/frame.h"
#include "hosts/captures/png.h"
#include "platform/host_io.h"

namespace hosts {

// Saves a machine's display state to files, either as a picture or as raw bytes. A screenshot
// first asks for the visible graphics and writes them as an indexed PNG; when that reports a text
// mode, the cells become UTF-8 lines instead. The text and the dumps all end in this function,
// which throws if opening, writing or closing fails.
void WriteFileBytes(const std::string& path, const void* bytes, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path + " (" + std::strerror(errno) + ")");
  bool ok = std::fwrite(bytes, 1, size, f) == size;
  // Taken before fclose, which may change errno.
  int error = ok ? 0 : errno;
  // Buffered data can fail as late as the close. An earlier write error is kept, since it came
  // first.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) throw std::runtime_error("cannot write " + path + " (" + std::strerror(error) + ")");
}

bool VisibleGraphics(platform::Machine& machine, GraphicsScreen& screen) {
  const platform::HostIo io(machine);
  if (platform::IsTextMode(io.mode())) return false;
  // VisibleIndices writes nothing into a smaller span, so the size must be set first.
  screen.indices.resize(size_t(kScreenWidth) * kScreenHeight);
  VisibleIndices(io.vram(), screen.indices);
  screen.palette = DacToRgb(io.dac());
  return true;
}

void WriteScreenshot(platform::Machine& machine, const std::string& path) {
  if (GraphicsScreen screen; VisibleGraphics(machine, screen)) {
    WriteIndexedPng(path, kScreenWidth, kScreenHeight, screen.indices, screen.palette);
    return;
  }
  std::string text = TextScreen(TextCells(machine));
  WriteFileBytes(path, text.data(), text.size());
}

void DumpVram(platform::Machine& machine, const std::string& path) {
  auto vram = platform::HostIo(machine).vram();
  WriteFileBytes(path, vram.data(), vram.size());
}

// Writes the DAC values as stored, without the 8-bit scaling that screenshots apply.
void DumpPalette(platform::Machine& machine, const std::string& path) {
  const auto& dac = platform::HostIo(machine).dac();
  WriteFileBytes(path, dac.data(), dac.size());
}

// Does not look at the display mode, so the cells can be dumped in graphics modes too.
void DumpText(platform::Machine& machine, const std::string& path) {
  auto cells = TextCells(machine);
  WriteFileBytes(path, cells.data(), cells.size());
}

}  // namespace hosts
