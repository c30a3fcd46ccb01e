// Pit: the 8253 interval timer.
#include "platform/devices/pit.h"

namespace platform {

Pit::Pit(PortBus& bus, Pic& pic, std::function<uint64_t()> now_ns)
    : pic_(pic), now_ns_(std::move(now_ns)), ports_(bus.Register(0x40, 0x43, this)) {
  // As the BIOS leaves it: counter 0 in mode 3 with count 65536 (18.2 Hz).
  counters_[0].load_clock = 0;
  counters_[2].mode = 3;
  ScheduleIrq0();
}

uint64_t Pit::NowClock() const { return NsToPitClocks(now_ns_()); }

void Pit::ScheduleIrq0() {
  const Counter& c = counters_[0];
  irq_scheduled_ = c.counting;
  if (!irq_scheduled_) return;
  if (c.mode == 0 || c.mode == 1) {  // one interrupt at the terminal count
    next_irq_clock_ = c.load_clock + c.reload;
    return;
  }
  // Periodic modes: an interrupt at the end of every period from the load on.
  uint64_t now = NowClock();
  uint64_t elapsed = now > c.load_clock ? now - c.load_clock : 0;
  next_irq_clock_ = c.load_clock + (elapsed / c.reload + 1) * c.reload;
}

void Pit::Load(int n, uint32_t count) {
  if (n == 2 && counter2_hook_) counter2_hook_(NowClock());
  Counter& c = counters_[n];
  c.reload = count == 0 ? 65536 : count;
  c.counting = true;
  c.load_clock = NowClock();
  if (n == 0) ScheduleIrq0();
}

uint16_t Pit::CurrentCount(int n, uint64_t clock) const {
  const Counter& c = counters_[n];
  if (!c.counting) return uint16_t(c.reload);
  uint64_t elapsed = clock > c.load_clock ? clock - c.load_clock : 0;
  if (c.mode == 0 || c.mode == 1) {
    return elapsed >= c.reload ? uint16_t(0x10000 - (elapsed - c.reload) % 0x10000)
                               : uint16_t(c.reload - elapsed);
  }
  uint64_t step = c.mode == 3 ? 2 : 1;
  uint64_t in_period = (elapsed * step) % c.reload;
  return uint16_t(c.reload - in_period);
}

bool Pit::Output(int n, uint64_t clock) const {
  const Counter& c = counters_[n];
  if (!c.counting) return c.mode != 0;
  uint64_t elapsed = clock > c.load_clock ? clock - c.load_clock : 0;
  switch (c.mode) {
    case 0:
    case 1:
      return elapsed >= c.reload;
    case 2:
    case 6:
      return elapsed % c.reload != c.reload - 1;
    default: {  // 3, 7: square wave, high for the first half (rounded up)
      uint64_t in_period = elapsed % c.reload;
      return in_period < (c.reload + 1) / 2;
    }
  }
}

uint8_t Pit::PortRead(uint16_t port) {
  if (port == 0x43) return 0xFF;
  Counter& c = counters_[port - 0x40];
  uint16_t value = c.latched ? c.latch : CurrentCount(port - 0x40, NowClock());
  uint8_t result;
  if (c.access == 1) {
    result = uint8_t(value);
  } else if (c.access == 2) {
    result = uint8_t(value >> 8);
  } else {
    result = c.read_high_next ? uint8_t(value >> 8) : uint8_t(value);
    c.read_high_next = !c.read_high_next;
    if (c.read_high_next) return result;
  }
  c.latched = false;
  return result;
}

void Pit::PortWrite(uint16_t port, uint8_t value) {
  if (port == 0x43) {
    int n = value >> 6;
    if (n == 3) return;  // read-back (8254 only)
    Counter& c = counters_[n];
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {
      c.latch = CurrentCount(n, NowClock());
      c.latched = true;
      c.read_high_next = false;
      return;
    }
    if (n == 2 && counter2_hook_) counter2_hook_(NowClock());
    c.access = access;
    c.mode = (value >> 1) & 7;
    if (c.mode > 5) c.mode -= 4;
    c.write_high_next = false;
    c.read_high_next = false;
    c.counting = false;  // waits for its count
    if (n == 0) irq_scheduled_ = false;
    return;
  }
  int n = port - 0x40;
  Counter& c = counters_[n];
  if (c.access == 1) {
    Load(n, value);
  } else if (c.access == 2) {
    Load(n, uint32_t(value) << 8);
  } else if (!c.write_high_next) {
    c.pending_low = value;
    c.write_high_next = true;
  } else {
    c.write_high_next = false;
    Load(n, c.pending_low | (uint32_t(value) << 8));
  }
}

uint64_t Pit::NextEventNs() const {
  return irq_scheduled_ ? PitClocksToNs(next_irq_clock_) : kNever;
}

void Pit::RunEvent(uint64_t) {
  pic_.Raise(0);
  const Counter& c = counters_[0];
  if (c.mode == 0 || c.mode == 1) {
    irq_scheduled_ = false;
  } else {
    next_irq_clock_ += c.reload;
  }
}

}  // namespace platform
