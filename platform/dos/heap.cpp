// HeapArena: the Pascal heap in conventional memory: first fit, 8-byte granules.
#include "platform/dos/heap.h"

#include <algorithm>

namespace platform {

// Keeps two maps over one address range: Take moves space from free_ to taken_, and Give moves it
// back, joining it with free neighbours. The size is cut down to whole granules, so 20 bytes leave
// a single free block of 16.
HeapArena::HeapArena(uint32_t size_bytes) : size_(size_bytes / kGranule * kGranule) {
  if (size_) free_[kBase] = size_;
}

uint32_t HeapArena::Take(uint32_t size) {
  // Round adds kGranule - 1 first; near UINT32_MAX that sum would wrap and turn a huge request
  // into a tiny one.
  if (size == 0 || size > UINT32_MAX - kGranule) return 0;
  uint32_t need = Round(size);
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < need) continue;
    uint32_t at = it->first;
    uint32_t left = it->second - need;
    free_.erase(it);
    if (left) free_[at + need] = left;
    taken_[at] = size;
    return at;
  }
  return 0;
}

bool HeapArena::Give(uint32_t linear, uint32_t size) {
  auto t = taken_.find(linear);
  if (t == taken_.end() || t->second != size) return false;
  taken_.erase(t);
  uint32_t bytes = Round(size);
  auto [it, inserted] = free_.emplace(linear, bytes);
  auto next = std::next(it);
  if (next != free_.end() && it->first + it->second == next->first) {
    it->second += next->second;
    free_.erase(next);
  }
  // The block above is already absorbed, so freeing a gap between two free blocks leaves one
  // entry, at the lower address.
  if (it != free_.begin()) {
    auto prev = std::prev(it);
    if (prev->first + prev->second == it->first) {
      prev->second += it->second;
      free_.erase(it);
    }
  }
  return true;
}

uint32_t HeapArena::LargestFree() const {
  uint32_t best = 0;
  for (const auto& [at, bytes] : free_) best = std::max(best, bytes);
  return best;
}

uint32_t HeapArena::TotalFree() const {
  uint32_t sum = 0;
  for (const auto& [at, bytes] : free_) sum += bytes;
  return sum;
}

bool HeapArena::Contains(uint32_t linear, uint32_t size) const {
  // Comparing differences instead of linear + size avoids a wrap; the two tests before keep both
  // subtractions from going below zero.
  return linear >= kBase && size <= size_ && linear - kBase <= size_ - size;
}

}  // namespace platform
