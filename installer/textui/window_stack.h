// WindowRecord and WindowStack: the open windows of the installer's screen, last opened on top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dos/dos.h"

namespace installer {

struct WindowRecord {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // (x2 - x1 + 1) x (y2 - y1 + 1) cells of 2 bytes, row by row, on the DOS heap. A refused
  // window (no memory for its cells) keeps its place on the stack with no cells, so that
  // its CloseWindow pops it and nothing else.
  platform::HeapBlock cells;
  uint8_t cursorColumn = 1, cursorRow = 1;  // 1-based
  uint8_t cursorStart = 0, cursorEnd = 0;   // scan lines, low four bits
  bool refused() const { return cells.IsNull(); }
};

// At most kMaxWindows records; opens beyond that are only counted, so that the same number
// of CloseWindow calls undoes them before it reaches a real window.
class WindowStack {
 public:
  static constexpr size_t kMaxWindows = 10;

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty() && overflow_ == 0; }
  bool full() const { return records_.size() >= kMaxWindows; }
  uint32_t overflow() const { return overflow_; }
  const WindowRecord& top() const { return records_.back(); }
  const WindowRecord& operator[](size_t i) const { return records_[i]; }

  void Push(const WindowRecord& record) { records_.push_back(record); }
  void CountOverflow() { ++overflow_; }
  // Takes the top: false when the top was an overflowing open (nothing to put back) or
  // the stack is empty.
  bool Pop(WindowRecord& out) {
    if (overflow_ > 0) {
      --overflow_;
      return false;
    }
    if (records_.empty()) return false;
    out = records_.back();
    records_.pop_back();
    return true;
  }

 private:
  std::vector<WindowRecord> records_;
  uint32_t overflow_ = 0;
};

}  // namespace installer
