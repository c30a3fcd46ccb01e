// LevelRing: a lock-free single-producer single-consumer ring of sound levels.
// The program's thread pushes the levels its virtual time produced; the audio callback
// pops them. The totals pushed and popped are the two clocks the pacing compares.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace hosts {

class LevelRing {
 public:
  // `capacity` is rounded up to a power of two.
  explicit LevelRing(size_t capacity) {
    size_t n = 1;
    while (n < capacity) n <<= 1;
    buffer_.resize(n);
  }

  // Producer: appends what fits; returns how many were taken (the rest is dropped).
  size_t Push(std::span<const uint8_t> levels) {
    uint64_t w = written_.load(std::memory_order_relaxed);
    uint64_t r = read_.load(std::memory_order_acquire);
    size_t n = std::min<size_t>(levels.size(), buffer_.size() - size_t(w - r));
    for (size_t i = 0; i < n; ++i) buffer_[size_t(w + i) & (buffer_.size() - 1)] = levels[i];
    written_.store(w + n, std::memory_order_release);
    return n;
  }

  // Consumer: takes up to out.size() levels; returns how many.
  size_t Pop(std::span<uint8_t> out) {
    uint64_t r = read_.load(std::memory_order_relaxed);
    uint64_t w = written_.load(std::memory_order_acquire);
    size_t n = std::min<size_t>(out.size(), size_t(w - r));
    for (size_t i = 0; i < n; ++i) out[i] = buffer_[size_t(r + i) & (buffer_.size() - 1)];
    read_.store(r + n, std::memory_order_release);
    return n;
  }

  uint64_t written() const { return written_.load(std::memory_order_acquire); }
  uint64_t read() const { return read_.load(std::memory_order_acquire); }
  size_t capacity() const { return buffer_.size(); }

 private:
  std::vector<uint8_t> buffer_;
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> read_{0};
};

}  // namespace hosts
