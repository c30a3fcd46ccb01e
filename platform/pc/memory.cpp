// Memory: the 1 MiB real-mode address space.
#include "platform/pc/memory.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

// Routes byte accesses to a flat 1 MiB array or, for A0000-AFFFF, to the mapped window device.
// Wider and block accesses are built from Read8 and Write8, so wrapping and routing are decided
// byte by byte. The window runs instead check the whole range once and pass it to the device,
// whose default run methods fall back to single-byte calls. Ram bypasses the device and so refuses
// ranges that touch the window.
Memory::Memory() : bytes_(kSize, 0) {}

uint8_t Memory::Read8(uint32_t linear) const {
  linear &= kSize - 1;
  // The cast keeps the low 16 bits, which are the window offset because the base is 64 KB aligned:
  // A1234 gives 1234. Without a device the read falls through to bytes_, which stay zero here
  // because Write8 stores nothing in this range.
  if (window_ && InWindow(linear)) return window_->WindowRead(uint16_t(linear));
  return bytes_[linear];
}

void Memory::Write8(uint32_t linear, uint8_t value) {
  linear &= kSize - 1;
  if (InWindow(linear)) {
    if (window_) window_->WindowWrite(uint16_t(linear), value);
    return;
  }
  bytes_[linear] = value;
}

uint16_t Memory::Read16(uint32_t linear) const {
  return uint16_t(Read8(linear) | (Read8(linear + 1) << 8));
}

void Memory::Write16(uint32_t linear, uint16_t value) {
  Write8(linear, uint8_t(value));
  // Write8 masks the address itself, so a word written at FFFFF puts its high byte at 00000.
  Write8(linear + 1, uint8_t(value >> 8));
}

uint32_t Memory::Read32(uint32_t linear) const {
  return uint32_t(Read16(linear)) | (uint32_t(Read16(linear + 2)) << 16);
}

void Memory::Write32(uint32_t linear, uint32_t value) {
  Write16(linear, uint16_t(value));
  Write16(linear + 2, uint16_t(value >> 16));
}

FarPtr Memory::ReadFarPtr(uint32_t linear) const {
  return FarPtr{Read16(linear), Read16(linear + 2)};
}

void Memory::WriteFarPtr(uint32_t linear, FarPtr p) {
  Write16(linear, p.offset);
  Write16(linear + 2, p.segment);
}

void Memory::ReadBlock(uint32_t linear, std::span<uint8_t> out) const {
  for (size_t i = 0; i < out.size(); ++i) out[i] = Read8(uint32_t(linear + i));
}

void Memory::WriteBlock(uint32_t linear, std::span<const uint8_t> in) {
  for (size_t i = 0; i < in.size(); ++i) Write8(uint32_t(linear + i), in[i]);
}

void MemoryWindow::WindowReadRun(uint16_t offset, std::span<uint8_t> out) {
  for (size_t i = 0; i < out.size(); ++i) out[i] = WindowRead(uint16_t(offset + i));
}

void MemoryWindow::WindowWriteRun(uint16_t offset, std::span<const uint8_t> in) {
  for (size_t i = 0; i < in.size(); ++i) WindowWrite(uint16_t(offset + i), in[i]);
}

void MemoryWindow::WindowFillRun(uint16_t offset, uint32_t count, uint8_t value) {
  for (uint32_t i = 0; i < count; ++i) WindowWrite(uint16_t(offset + i), value);
}

void MemoryWindow::WindowPutMasked(uint16_t offset, uint64_t mask, uint32_t count, uint8_t value) {
  // The bound of 64 keeps the shift below the width of the mask; a larger shift would be
  // undefined.
  for (uint32_t i = 0; i < count && i < 64; ++i)
    if (mask >> i & 1) WindowWrite(uint16_t(offset + i), value);
}

void MemoryWindow::WindowAddMasked(uint16_t offset, uint64_t mask, uint32_t count, uint8_t amount) {
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    if (!(mask >> i & 1)) continue;
    const uint16_t at = uint16_t(offset + i);
    WindowWrite(at, uint8_t(WindowRead(at) + amount));
  }
}

uint16_t Memory::WindowRun(uint32_t linear, uint64_t count) {
  // InWindow tests only bits 16-19, so 1A0000 would pass it; the second test rejects that. From
  // AFFF0 a count of 16 fits and 17 throws.
  if (!InWindow(linear) || linear > kWindowBase + 0xFFFF ||
      count > uint64_t(kWindowBase) + 0x10000 - linear)
    throw std::out_of_range("window run outside the graphics window");
  return uint16_t(linear - kWindowBase);
}

void Memory::ReadWindowRun(uint32_t linear, std::span<uint8_t> out) const {
  const uint16_t offset = WindowRun(linear, out.size());
  if (window_)
    window_->WindowReadRun(offset, out);
  else
    std::copy_n(bytes_.data() + linear, out.size(), out.begin());
}

void Memory::WriteWindowRun(uint32_t linear, std::span<const uint8_t> in) {
  const uint16_t offset = WindowRun(linear, in.size());
  if (window_) window_->WindowWriteRun(offset, in);
}

void Memory::FillWindowRun(uint32_t linear, uint32_t count, uint8_t value) {
  const uint16_t offset = WindowRun(linear, count);
  if (window_) window_->WindowFillRun(offset, count, value);
}

void Memory::PutWindowMasked(uint32_t linear, uint64_t mask, uint32_t count, uint8_t value) {
  const uint16_t offset = WindowRun(linear, count);
  if (window_) window_->WindowPutMasked(offset, mask, count, value);
}

void Memory::AddWindowMasked(uint32_t linear, uint64_t mask, uint32_t count, uint8_t amount) {
  const uint16_t offset = WindowRun(linear, count);
  if (window_) window_->WindowAddMasked(offset, mask, count, amount);
}

std::span<uint8_t> Memory::Ram(uint32_t linear, uint32_t size) {
  // Comparing size with the space left avoids the 32-bit overflow that linear + size could have.
  if (linear > kSize || size > kSize - linear) throw std::out_of_range("memory range beyond 1 MiB");
  // Half-open overlap test: one byte at 9FFFF is allowed, two throw. An empty range skips it.
  if (size && linear < kWindowBase + 0x10000 && linear + size > kWindowBase)
    throw std::out_of_range("memory range touches the graphics window");
  return std::span<uint8_t>(bytes_).subspan(linear, size);
}

std::span<const uint8_t> Memory::Ram(uint32_t linear, uint32_t size) const {
  // Shares the range checks; the non-const overload modifies nothing itself.
  return const_cast<Memory*>(this)->Ram(linear, size);
}

}  // namespace platform
