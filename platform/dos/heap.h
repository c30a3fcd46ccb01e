// HeapArena: the Pascal heap in conventional memory: first fit, 8-byte granules.
#pragma once

#include <cstdint>
#include <map>

namespace platform {

// Block bookkeeping only; the bytes live in the machine's memory map at [base, base+size).
// Every block taken is remembered with the size asked for, so a block given back with
// another size or at an address that was never handed out is caught instead of corrupting
// the free list.
class HeapArena {
 public:
  static constexpr uint32_t kGranule = 8;
  static constexpr uint32_t kBase = 0x10000;

  explicit HeapArena(uint32_t size_bytes);

  // Linear address of a block of `size` bytes (rounded up to granules), or 0 when no free
  // block is large enough. A size of 0 takes nothing and gives 0.
  uint32_t Take(uint32_t size);
  // False when `linear` is not a block taken with exactly `size`.
  bool Give(uint32_t linear, uint32_t size);
  uint32_t LargestFree() const;
  uint32_t TotalFree() const;
  uint32_t size() const { return size_; }
  bool Contains(uint32_t linear, uint32_t size) const;

 private:
  static uint32_t Round(uint32_t size) { return (size + kGranule - 1) / kGranule * kGranule; }
  uint32_t size_;
  std::map<uint32_t, uint32_t> free_;   // address -> bytes, adjacent blocks merged
  std::map<uint32_t, uint32_t> taken_;  // address -> size asked for
};

}  // namespace platform
