// Memory: the 1 MiB real-mode address space, far pointers and the graphics window hook.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// A real-mode segment:offset address.
struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;

  constexpr uint32_t Linear() const { return ((uint32_t(segment) << 4) + offset) & 0xFFFFF; }
  constexpr bool IsNull() const { return offset == 0 && segment == 0; }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// A device that answers for the 64 KB graphics window at A000:0000 (the VGA's bank window).
class MemoryWindow {
 public:
  virtual ~MemoryWindow() = default;
  virtual uint8_t WindowRead(uint16_t offset) = 0;
  virtual void WindowWrite(uint16_t offset, uint8_t value) = 0;

  // Runs of bytes at window offsets offset, offset + 1, ... (offset + size <= 64 KB), with
  // the same effect as those single reads and writes in order. Devices answer them at once.
  virtual void WindowReadRun(uint16_t offset, std::span<uint8_t> out);
  virtual void WindowWriteRun(uint16_t offset, std::span<const uint8_t> in);
  virtual void WindowFillRun(uint16_t offset, uint32_t count, uint8_t value);
  // Byte i of the run (i < count <= 64) for each set bit i of `mask`: written with `value`
  // (WindowPutMasked), or read, increased by `amount` modulo 256 and written back
  // (WindowAddMasked).
  virtual void WindowPutMasked(uint16_t offset, uint64_t mask, uint32_t count, uint8_t value);
  virtual void WindowAddMasked(uint16_t offset, uint64_t mask, uint32_t count, uint8_t amount);
};

// Memory map (linear):
//   00000-003FF  interrupt vector table      00400-004FF  BIOS data area
//   10000-9FFFF  conventional memory (the DOS heap lives here)
//   A0000-AFFFF  graphics window (MemoryWindow)   B0000-BFFFF  text memory (plain RAM)
//   C0000-CFFFF  video BIOS ROM (its tables from C8000)  E0000-E003F  resident VESA driver
//   F0000-FFFFF  system BIOS (tables, handler stubs)
// Addresses wrap at 1 MiB, as with the A20 line off.
class Memory {
 public:
  static constexpr uint32_t kSize = 1u << 20;
  static constexpr uint32_t kWindowBase = 0xA0000;

  Memory();

  uint8_t Read8(uint32_t linear) const;
  void Write8(uint32_t linear, uint8_t value);
  uint16_t Read16(uint32_t linear) const;
  void Write16(uint32_t linear, uint16_t value);
  uint32_t Read32(uint32_t linear) const;
  void Write32(uint32_t linear, uint32_t value);
  FarPtr ReadFarPtr(uint32_t linear) const;  // offset word, then segment word
  void WriteFarPtr(uint32_t linear, FarPtr p);

  uint8_t Read8(FarPtr p) const { return Read8(p.Linear()); }
  void Write8(FarPtr p, uint8_t v) { Write8(p.Linear(), v); }
  uint16_t Read16(FarPtr p) const { return Read16(p.Linear()); }
  void Write16(FarPtr p, uint16_t v) { Write16(p.Linear(), v); }

  // Byte-wise copies through the map (window included), wrapping at 1 MiB.
  void ReadBlock(uint32_t linear, std::span<uint8_t> out) const;
  void WriteBlock(uint32_t linear, std::span<const uint8_t> in);

  // Direct view of plain RAM/ROM bytes (never the graphics window). Throws std::out_of_range
  // when the range leaves the 1 MiB map or touches the window.
  std::span<uint8_t> Ram(uint32_t linear, uint32_t size);
  std::span<const uint8_t> Ram(uint32_t linear, uint32_t size) const;

  void MapWindow(MemoryWindow* window) { window_ = window; }
  // The device answering for the graphics window (none: null).
  MemoryWindow* window() const { return window_; }

  // Runs inside the graphics window: `linear` in A0000-AFFFF and the run within it (throws
  // std::out_of_range otherwise). Without a window device reads see plain RAM and writes
  // vanish, as with Read8 and Write8.
  void ReadWindowRun(uint32_t linear, std::span<uint8_t> out) const;
  void WriteWindowRun(uint32_t linear, std::span<const uint8_t> in);
  void FillWindowRun(uint32_t linear, uint32_t count, uint8_t value);
  void PutWindowMasked(uint32_t linear, uint64_t mask, uint32_t count, uint8_t value);
  void AddWindowMasked(uint32_t linear, uint64_t mask, uint32_t count, uint8_t amount);

 private:
  static bool InWindow(uint32_t linear) { return (linear & 0xF0000) == kWindowBase; }
  static uint16_t WindowRun(uint32_t linear, uint64_t count);  // checks, gives the offset
  std::vector<uint8_t> bytes_;
  MemoryWindow* window_ = nullptr;
};

}  // namespace platform
