// Test fixtures of the graphics layer: a fresh machine in the VESA mode, a scratch C: drive,
// an int 10h spy and PCX pictures built in code.
#pragma once

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/devices/vga.h"
#include "platform/dos/dos.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "reader/graphics/display.h"

namespace reader::testing {

inline platform::MachineProfile ProfileWithGranularity(uint8_t kb) {
  platform::MachineProfile p;
  p.vesa_granularity_kb = kb;
  return p;
}

// A fresh host folder mounted as C:, the current drive.
class ScratchDrive {
 public:
  explicit ScratchDrive(platform::Machine& machine) {
    machine.dos().Mount('C', {folder_.path()});
    machine.dos().SetCurrentDrive('C');
  }
  const std::filesystem::path& dir() const { return folder_.path(); }
  std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    return folder_.Write(name, bytes);
  }

 private:
  platform::TempFolder folder_;
};

// Records every int 10h call, then passes it on to the video BIOS.
class Int10Spy {
 public:
  explicit Int10Spy(platform::Machine& machine) : machine_(machine), bios_(machine.vectors().Get(0x10)) {
    handler_ = machine.vectors().Install([this](platform::Registers& r) {
      calls.push_back(r);
      machine_.vectors().CallFar(bios_, r);
    });
    machine.vectors().Set(0x10, handler_.address());
  }
  ~Int10Spy() { machine_.vectors().Set(0x10, bios_); }

  // Window positions set through 4F05h, as (window, position) pairs.
  std::vector<std::pair<uint16_t, uint16_t>> WindowSets() const {
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (const auto& r : calls)
      if (r.ax == 0x4F05) out.emplace_back(r.bx, r.dx);
    return out;
  }

  std::vector<platform::Registers> calls;

 private:
  platform::Machine& machine_;
  platform::FarPtr bios_;
  platform::HandlerRegistration handler_;
};

// Passes every access of the graphics window on to the VGA as the single bytes and runs
// they are. The display does not see the VGA behind it and takes the run operations in
// place of its direct view of VRAM: the plain path the view is checked against.
class RunsOnlyWindow : public platform::MemoryWindow {
 public:
  explicit RunsOnlyWindow(platform::Vga& vga) : vga_(vga) {}
  uint8_t WindowRead(uint16_t offset) override { return vga_.WindowRead(offset); }
  void WindowWrite(uint16_t offset, uint8_t value) override { vga_.WindowWrite(offset, value); }
  void WindowReadRun(uint16_t offset, std::span<uint8_t> out) override {
    vga_.WindowReadRun(offset, out);
  }
  void WindowWriteRun(uint16_t offset, std::span<const uint8_t> in) override {
    vga_.WindowWriteRun(offset, in);
  }
  void WindowFillRun(uint16_t offset, uint32_t count, uint8_t value) override {
    vga_.WindowFillRun(offset, count, value);
  }
  void WindowPutMasked(uint16_t offset, uint64_t mask, uint32_t count, uint8_t value) override {
    vga_.WindowPutMasked(offset, mask, count, value);
  }
  void WindowAddMasked(uint16_t offset, uint64_t mask, uint32_t count, uint8_t amount) override {
    vga_.WindowAddMasked(offset, mask, count, amount);
  }

 private:
  platform::Vga& vga_;
};

// What the hosts' change tracking tells of VRAM since `generation`: for each chunk whether
// it changed, and whether the generation moved at all.
struct VramChanges {
  std::vector<bool> chunks;
  bool moved = false;
  friend bool operator==(const VramChanges&, const VramChanges&) = default;
};
inline VramChanges ChangesSince(const platform::Vga& vga, uint64_t generation) {
  VramChanges c;
  constexpr uint32_t kChunk = platform::Vga::kChunkBytes;
  for (uint32_t at = 0; at < platform::Vga::kVramSize; at += kChunk)
    c.chunks.push_back(vga.ChangedSince(generation, at, kChunk));
  c.moved = vga.generation() != generation;
  return c;
}

// A machine in the 800x600x256 mode with the display of the reader on it.
struct Screen {
  explicit Screen(uint8_t granularity_kb = 64)
      : machine(ProfileWithGranularity(granularity_kb)),
        bankFactor(uint8_t(64 / granularity_kb)),
        display(machine, bankFactor) {
    display.SetVesaMode();
  }
  uint8_t& Vram(uint32_t x, uint32_t y) { return machine.vga().vram()[y * 800 + x]; }
  void FillVram(uint8_t colour) {
    std::fill(machine.vga().vram().begin(), machine.vga().vram().end(), colour);
  }

  platform::Machine machine;
  uint8_t bankFactor;
  Display display;
};

// A 256-colour PCX file: header with the window, the given run-length data, the palette.
inline std::vector<uint8_t> MakePcx(uint16_t xmin, uint16_t ymin, uint16_t xmax, uint16_t ymax,
                                    const std::vector<uint8_t>& data,
                                    const std::array<uint8_t, 768>& palette) {
  std::vector<uint8_t> f(128 + data.size() + 1 + palette.size(), 0);
  f[0] = 0x0A;
  f[1] = 5;
  f[2] = 1;
  f[3] = 8;
  auto word = [&](size_t at, uint16_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
  };
  word(4, xmin);
  word(6, ymin);
  word(8, xmax);
  word(10, ymax);
  f[65] = 1;
  word(66, uint16_t(xmax - xmin + 1));
  std::copy(data.begin(), data.end(), f.begin() + 128);
  f[128 + data.size()] = 0x0C;
  std::copy(palette.begin(), palette.end(), f.end() - 768);
  return f;
}

// Pixels as literal bytes where they can be, as runs of one otherwise.
inline std::vector<uint8_t> EncodeLiterals(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  for (uint8_t p : pixels) {
    if (p > 0xC0) out.push_back(0xC1);
    out.push_back(p);
  }
  return out;
}

// A palette whose entry i is (i, 255 - i, i / 2) in 8 bits.
inline std::array<uint8_t, 768> RampPalette() {
  std::array<uint8_t, 768> p{};
  for (size_t i = 0; i < 256; ++i) {
    p[3 * i] = uint8_t(i);
    p[3 * i + 1] = uint8_t(255 - i);
    p[3 * i + 2] = uint8_t(i / 2);
  }
  return p;
}

}  // namespace reader::testing
