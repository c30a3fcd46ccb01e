// Captures: screenshots (PNG or text) and raw dumps of VRAM, DAC and text cells.
#include "hosts/common/captures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "hosts/common/frame.h"
#include "hosts/common/png.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"

namespace hosts {

// Writes what the machine's screen holds to files. The raw dumps and the text form of a screenshot
// share one writer, which replaces the file's contents and throws std::runtime_error with the
// system's reason on failure. A graphics screenshot goes to the PNG writer instead, as palette
// indices with the DAC converted to RGB.
void WriteFileBytes(const std::string& path, const void* bytes, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path + " (" + std::strerror(errno) + ")");
  bool ok = std::fwrite(bytes, 1, size, f) == size;
  // Saved before fclose can overwrite errno, so the first failure is the one reported.
  int error = ok ? 0 : errno;
  // Buffered bytes may be written out only at fclose, so a full disk can show up here after fwrite
  // has succeeded.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) throw std::runtime_error("cannot write " + path + " (" + std::strerror(error) + ")");
}

void WriteScreenshot(platform::Machine& machine, const std::string& path) {
  platform::Vga& vga = machine.vga();
  // The mode decides the format, not the path: in a text mode even a name ending in .png receives
  // characters.
  if (platform::IsTextMode(vga.mode())) {
    std::string text = TextScreen(TextCells(machine));
    WriteFileBytes(path, text.data(), text.size());
    return;
  }
  std::vector<uint8_t> indices(size_t(kScreenWidth) * kScreenHeight);
  VisibleIndices(vga, indices);
  WriteIndexedPng(path, kScreenWidth, kScreenHeight, indices, DacToRgb(vga.dac()));
}

void DumpVram(platform::Machine& machine, const std::string& path) {
  auto vram = std::as_const(machine.vga()).vram();
  WriteFileBytes(path, vram.data(), vram.size());
}

void DumpPalette(platform::Machine& machine, const std::string& path) {
  const auto& dac = machine.vga().dac();
  WriteFileBytes(path, dac.data(), dac.size());
}

void DumpText(platform::Machine& machine, const std::string& path) {
  auto cells = TextCells(machine);
  WriteFileBytes(path, cells.data(), cells.size());
}

}  // namespace hosts
