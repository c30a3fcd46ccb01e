// Pit: the 8253 interval timer.
#include "platform/devices/pit.h"

#include <algorithm>

namespace platform {

Pit::Pit(PortBus& bus, Pic& pic, std::function<uint64_t()> now_ns)
    : pic_(pic), now_ns_(std::move(now_ns)), ports_(bus.Register(0x40, 0x43, this)) {
  // As the BIOS leaves it: counters 0 and 2 in mode 3 with count 65536 (18.2 Hz), running
  // from clock 0.
  counters_[2].mode = 3;
  ScheduleIrq0();
}

uint64_t Pit::NowClock() const { return NsToPitClocks(now_ns_()); }

uint64_t Pit::Elapsed(const Counter& c, uint64_t clock) const {
  if (!c.running) return c.elapsed_before;
  return c.elapsed_before + (clock > c.run_clock ? clock - c.run_clock : 0);
}

void Pit::Start(Counter& c, uint64_t clock) {
  c.elapsed_before = 0;
  c.run_clock = clock;
  c.running = true;
}

bool Pit::timer_periodic() const {
  const Counter& c = counters_[0];
  return c.counting && (c.mode == 2 || c.mode == 3);
}

void Pit::ScheduleIrq0() {
  const Counter& c = counters_[0];
  irq_scheduled_ = c.counting && c.running;
  if (!irq_scheduled_) return;
  switch (c.mode) {
    case 0:  // one interrupt at the terminal count (the output's rising edge)
    case 1:
      next_irq_clock_ = c.run_clock + c.reload;
      return;
    case 4:
    case 5:
      next_irq_clock_ = c.run_clock + c.reload + 1;
      return;
    default: {  // 2, 3: an interrupt at the end of every period from the load on
      uint64_t elapsed = Elapsed(c, NowClock());
      next_irq_clock_ = c.run_clock + (elapsed / c.reload + 1) * c.reload;
      return;
    }
  }
}

void Pit::Counter2Changing() {
  if (counter2_hook_) counter2_hook_(NowClock());
}

void Pit::Load(int n, uint32_t count) {
  if (n == 2) Counter2Changing();
  Counter& c = counters_[size_t(n)];
  c.reload = count == 0 ? 65536 : count;
  c.counting = true;
  uint64_t now = NowClock();
  if (c.mode == 1 || c.mode == 5) {
    c.triggered = false;  // waits for a rising gate edge
    c.running = false;
    c.elapsed_before = 0;
  } else if (c.gate) {
    Start(c, now);
  } else {
    c.elapsed_before = 0;
    c.running = false;
  }
  if (n == 0) ScheduleIrq0();
}

void Pit::SetGate2(bool high) {
  Counter& c = counters_[2];
  if (c.gate == high) return;
  Counter2Changing();
  uint64_t now = NowClock();
  c.gate = high;
  if (!c.counting) return;  // remembered; counting starts with the count
  switch (c.mode) {
    case 0:
    case 4:  // the gate pauses and resumes the count
      if (high) {
        c.run_clock = now;
        c.running = true;
      } else {
        c.elapsed_before = Elapsed(c, now);
        c.running = false;
      }
      break;
    case 2:
    case 3:  // low stops with the output high; the rising edge starts a new period
      if (high) {
        Start(c, now);
      } else {
        c.running = false;
        c.elapsed_before = 0;
      }
      break;
    default:  // 1, 5: a rising edge (re)starts the count; a falling one does nothing
      if (high) {
        c.triggered = true;
        Start(c, now);
      }
      break;
  }
}

uint16_t Pit::CurrentCount(int n, uint64_t clock) const {
  const Counter& c = counters_[size_t(n)];
  if (!c.counting) return uint16_t(c.reload);
  uint64_t e = Elapsed(c, clock);
  switch (c.mode) {
    case 2:
      return uint16_t(c.reload - e % c.reload);
    case 3:  // counts down by two, twice a period
      return uint16_t(c.reload - (2 * e) % c.reload);
    default:
      return uint16_t(c.reload - e);  // wraps past 0 as the hardware does
  }
}

bool Pit::Output(int n, uint64_t clock) const {
  const Counter& c = counters_[size_t(n)];
  if (!c.counting) return c.mode != 0;
  uint64_t e = Elapsed(c, clock);
  uint64_t r = c.reload;
  switch (c.mode) {
    case 0:
      return e >= r;
    case 1:
      return !c.triggered || e >= r;
    case 2:
      return !c.running || e % r != r - 1;
    case 3:
      return !c.running || e % r < (r + 1) / 2;
    case 4:
      return e != r;
    default:  // 5
      return !c.triggered || e != r;
  }
}

uint64_t Pit::HighBefore(const Counter& c, uint64_t e) const {
  uint64_t r = c.reload;
  switch (c.mode) {
    case 0:
    case 1:
      return e > r ? e - r : 0;
    case 2:
      return e - e / r;
    case 3: {
      uint64_t high = (r + 1) / 2;
      return e / r * high + std::min(e % r, high);
    }
    default:  // 4, 5
      return e > r ? e - 1 : e;
  }
}

uint64_t Pit::HighClocks(int n, uint64_t from, uint64_t to) const {
  if (to <= from) return 0;
  const Counter& c = counters_[size_t(n)];
  if (!c.counting || !c.running) return Output(n, from) ? to - from : 0;
  uint64_t e0 = Elapsed(c, from);
  return HighBefore(c, e0 + (to - from)) - HighBefore(c, e0);
}

uint8_t Pit::PortRead(uint16_t port) {
  if (port == 0x43) return 0xFF;  // the 8253's control register cannot be read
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
    Counter& c = counters_[size_t(n)];
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {
      if (!c.latched) {  // a second latch before the first is read is ignored
        c.latch = CurrentCount(n, NowClock());
        c.latched = true;
        c.read_high_next = false;
      }
      return;
    }
    if (n == 2) Counter2Changing();
    c.access = access;
    c.mode = (value >> 1) & 7;
    if (c.mode > 5) c.mode -= 4;
    c.write_high_next = false;
    c.read_high_next = false;
    c.counting = false;  // waits for its count
    c.running = false;
    c.triggered = false;
    c.elapsed_before = 0;
    if (n == 0) irq_scheduled_ = false;
    return;
  }
  int n = port - 0x40;
  Counter& c = counters_[size_t(n)];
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
  if (!irq_scheduled_) return kNever;
  if (memo_clock_ != next_irq_clock_) {
    memo_clock_ = next_irq_clock_;
    memo_ns_ = PitClocksToNs(next_irq_clock_);
  }
  return memo_ns_;
}

void Pit::RunEvent(uint64_t) {
  pic_.Raise(0);
  const Counter& c = counters_[0];
  if (c.mode == 2 || c.mode == 3) {
    next_irq_clock_ += c.reload;
  } else {
    irq_scheduled_ = false;
  }
}

}  // namespace platform
