// ZeroedTable: a fixed-size table of pointers or integers that starts all zero. Its storage
// comes from calloc, and the system hands out fresh pages already zeroed, so only the pages
// of slots that are ever written get touched: a machine's 64 Ki-slot port table or its
// handler table costs no page faults for the slots nobody claims.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace platform {

template <class T>
class ZeroedTable {
  static_assert(std::is_pointer_v<T> || std::is_integral_v<T>, "all-zero bytes must be a value of T");

 public:
  explicit ZeroedTable(size_t size)
      : slots_(static_cast<T*>(std::calloc(size, sizeof(T)))), size_(size) {
    if (!slots_) throw std::bad_alloc();
  }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return slots_.get()[i]; }
  const T& operator[](size_t i) const { return slots_.get()[i]; }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> slots_;
  size_t size_;
};

}  // namespace platform
