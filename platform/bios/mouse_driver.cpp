// MouseDriver: interrupt 33h with ranges, mickey ratio, double speed, press data and events.
#include "platform/bios/mouse_driver.h"

#include <algorithm>
#include <cstdlib>

#include "platform/machine.h"

namespace platform {

namespace {
constexpr uint16_t kMoved = 0x01;
// Condition bit of a press of button b; the release bit is the next one up.
constexpr uint16_t PressBit(int b) { return uint16_t(1u << (1 + 2 * b)); }
}  // namespace

MouseDriver::MouseDriver(Machine& machine) : machine_(machine) {
  Reset();
  if (!machine.profile().mouse) return;
  handler_ = machine.vectors().Install([this](Registers& r) { Int33(r); });
  machine.vectors().Set(0x33, handler_.address());
}

void MouseDriver::Reset() {
  horizontal_ = Axis{0, 639, 8, 0};
  vertical_ = Axis{0, 199, 16, 0};
  x_ = 320;
  y_ = 100;
  double_speed_ = 64;
  cursor_level_ = -1;
  press_ = {};
  routine_ = {};
  event_mask_ = 0;
  queue_.clear();
}

void MouseDriver::Int33(Registers& regs) {
  switch (regs.ax) {
    case 0x00:
      Reset();
      regs.ax = 0xFFFF;
      regs.bx = kButtons;
      break;
    case 0x01:
      if (cursor_level_ < 0) ++cursor_level_;
      break;
    case 0x02:
      --cursor_level_;
      break;
    case 0x03:
      Poll();
      regs.bx = buttons_;
      regs.cx = uint16_t(x_);
      regs.dx = uint16_t(y_);
      break;
    case 0x04:
      // Coordinates are signed, as the ranges of functions 7 and 8 are.
      x_ = std::clamp(int(int16_t(regs.cx)), horizontal_.min, horizontal_.max);
      y_ = std::clamp(int(int16_t(regs.dx)), vertical_.min, vertical_.max);
      break;
    case 0x05:
    case 0x06: {
      if (regs.ax == 0x05) Poll();
      const bool press = regs.ax == 0x05;
      const uint16_t button = regs.bx;
      regs.ax = buttons_;
      regs.bx = regs.cx = regs.dx = 0;
      if (button >= kButtons) break;
      PressData& p = press_[button];
      regs.bx = press ? p.presses : p.releases;
      regs.cx = uint16_t(press ? p.press_x : p.release_x);
      regs.dx = uint16_t(press ? p.press_y : p.release_y);
      (press ? p.presses : p.releases) = 0;
      break;
    }
    case 0x07:
      SetRange(horizontal_, regs.cx, regs.dx);
      x_ = std::clamp(x_, horizontal_.min, horizontal_.max);
      break;
    case 0x08:
      SetRange(vertical_, regs.cx, regs.dx);
      y_ = std::clamp(y_, vertical_.min, vertical_.max);
      break;
    case 0x0C:
      // The routine in force changes: what was queued for the old one is never delivered.
      routine_ = FarPtr{regs.dx, regs.es};
      event_mask_ = regs.cx & 0x7F;
      queue_.clear();
      break;
    case 0x0F:
      // A ratio of 0 would divide by zero; the driver keeps the old one.
      if (regs.cx) horizontal_.mickeys_per_8 = std::min<int>(regs.cx, 0x7FFF);
      if (regs.dx) vertical_.mickeys_per_8 = std::min<int>(regs.dx, 0x7FFF);
      horizontal_.remainder = vertical_.remainder = 0;
      break;
    case 0x13:
      double_speed_ = regs.dx ? regs.dx : 64;
      break;
    default:
      break;
  }
}

void MouseDriver::SetRange(Axis& axis, uint16_t a, uint16_t b) {
  // Ranges are signed words to the driver; a reversed pair is swapped.
  int lo = int16_t(a), hi = int16_t(b);
  if (lo > hi) std::swap(lo, hi);
  axis.min = lo;
  axis.max = hi;
}

void MouseDriver::MoveTo(int x, int y) {
  x = std::clamp(x, horizontal_.min, horizontal_.max);
  y = std::clamp(y, vertical_.min, vertical_.max);
  if (x == x_ && y == y_) return;
  x_ = x;
  y_ = y;
  Queue(kMoved);
}

void MouseDriver::HostMoveTo(int x, int y) { MoveTo(x, y); }

void MouseDriver::HostMickeys(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  const uint64_t now = machine_.now_ns();
  uint64_t interval = reported_ ? now - last_report_ns_ : kMaxReportIntervalNs;
  interval = std::clamp(interval, kReportPeriodNs, kMaxReportIntervalNs);
  reported_ = true;
  last_report_ns_ = now;
  // Speed in mickeys per second: faster than the threshold counts double.
  const uint64_t fastest = uint64_t(std::max(std::abs(dx), std::abs(dy)));
  if (fastest * 1000000000ull > uint64_t(double_speed_) * interval) {
    dx *= 2;
    dy *= 2;
  }
  auto pixels = [](Axis& axis, int mickeys) {
    int64_t eighths = int64_t(axis.remainder) + int64_t(mickeys) * 8;
    int64_t move = eighths / axis.mickeys_per_8;
    axis.remainder = int(eighths - move * axis.mickeys_per_8);
    return move;
  };
  const int64_t nx = std::clamp<int64_t>(x_ + pixels(horizontal_, dx), horizontal_.min, horizontal_.max);
  const int64_t ny = std::clamp<int64_t>(y_ + pixels(vertical_, dy), vertical_.min, vertical_.max);
  MoveTo(int(nx), int(ny));
}

void MouseDriver::HostButton(MouseButton button, bool down) {
  const int b = int(button);
  const uint16_t bit = uint16_t(1u << b);
  if (bool(buttons_ & bit) == down) return;
  buttons_ = down ? uint16_t(buttons_ | bit) : uint16_t(buttons_ & ~bit);
  PressData& p = press_[size_t(b)];
  if (down) {
    if (p.presses < 0xFFFF) ++p.presses;
    p.press_x = x_;
    p.press_y = y_;
    Queue(PressBit(b));
  } else {
    if (p.releases < 0xFFFF) ++p.releases;
    p.release_x = x_;
    p.release_y = y_;
    Queue(uint16_t(PressBit(b) << 1));
  }
}

void MouseDriver::Queue(uint16_t condition) {
  if (routine_.IsNull() || !(condition & event_mask_)) return;
  Event e{condition, buttons_, x_, y_};
  // Movements between two polls fold into one; a full queue folds into its last event.
  if (!queue_.empty() && ((condition == kMoved && queue_.back().condition == kMoved) ||
                          queue_.size() >= kMaxQueuedEvents)) {
    e.condition |= queue_.back().condition;
    queue_.back() = e;
    return;
  }
  queue_.push_back(e);
}

void MouseDriver::Poll() {
  machine_.WaitPoint(WaitKind::InputPoll);
  Deliver();
}

void MouseDriver::Deliver() {
  // The routine may call int 33h itself: a nested poll delivers nothing.
  if (delivering_) return;
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(delivering_);
  while (!queue_.empty()) {
    const Event e = queue_.front();
    queue_.pop_front();
    const uint16_t condition = e.condition & event_mask_;
    if (!condition || routine_.IsNull()) continue;
    Registers r;
    r.ax = condition;
    r.bx = e.buttons;
    r.cx = uint16_t(e.x);
    r.dx = uint16_t(e.y);
    const FarPtr routine = routine_;
    machine_.CallAsInterrupt([&] { machine_.vectors().CallFar(routine, r); });
  }
}

}  // namespace platform
