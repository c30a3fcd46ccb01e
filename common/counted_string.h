// CountedString: a length byte followed by a fixed number of character places.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace common {

template <size_t Capacity>
struct CountedString {
  static_assert(Capacity <= 255);
  static constexpr size_t kCapacity = Capacity;
  static constexpr size_t kBytes = Capacity + 1;  // size of the stored form

  uint8_t length = 0;
  std::array<uint8_t, Capacity> chars{};

  CountedString() = default;
  // Cut to the capacity.
  CountedString(std::string_view text) { Assign(text); }  // NOLINT(google-explicit-constructor)

  void Assign(std::string_view text) {
    length = uint8_t(std::min(text.size(), Capacity));
    chars.fill(0);
    std::copy_n(text.begin(), length, chars.begin());
  }
  // Only the first `length` characters count; a stored length above the capacity (outside
  // the format) is taken as the capacity, so nothing past the places is ever read.
  size_t size() const { return std::min<size_t>(length, Capacity); }
  bool empty() const { return size() == 0; }
  uint8_t operator[](size_t i) const { return chars[i]; }
  std::string_view view() const { return {reinterpret_cast<const char*>(chars.data()), size()}; }
  std::string str() const { return std::string(view()); }

  // The stored form: length byte, then the places.
  static CountedString FromBytes(std::span<const uint8_t> bytes) {
    CountedString s;
    if (bytes.empty()) return s;
    s.length = bytes[0];
    size_t n = std::min(bytes.size() - 1, Capacity);
    std::copy_n(bytes.begin() + 1, n, s.chars.begin());
    return s;
  }
  void ToBytes(std::span<uint8_t> out) const {
    if (out.empty()) return;
    out[0] = length;
    std::copy_n(chars.begin(), std::min(out.size() - 1, Capacity), out.begin() + 1);
  }

  friend bool operator==(const CountedString& a, const CountedString& b) { return a.view() == b.view(); }
};

}  // namespace common
