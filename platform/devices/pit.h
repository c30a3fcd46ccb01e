// Pit: the 8253 interval timer. Counter 0 raises IRQ 0, counter 2 drives the PC speaker.
//
//   port 40h-42h  counter data (low byte, high byte or both, as the control word chose)
//   port 43h      control word:
//                   bits 7-6  counter (0-2; 3 = read-back, an 8254 command, ignored)
//                   bits 5-4  access: 00 latch the count, 01 low byte, 10 high byte,
//                             11 low then high byte
//                   bits 3-1  mode 0-5 (6 and 7 are 2 and 3)
//                   bit 0     BCD (not supported: counts are binary)
// A count of 0 means 65536. The input clock is 1 193 182 Hz. Gates: counters 0 and 1 are
// wired high; counter 2's gate is bit 0 of port 61h (PcSpeaker sets it).
//
//   mode  output                                    gate low
//   0     low from the count's load, high after it  pauses counting
//   1     one low pulse of `count` clocks           a rising edge starts the pulse
//   2     low for one clock at the end of a period  stops, output high; rise restarts
//   3     square wave, high for the first half      stops, output high; rise restarts
//   4     low for one clock at the terminal count   pauses counting
//   5     as 4, started by a rising gate edge
// A count written in mode 2 or 3 restarts the period at once (real parts take it at the
// end of the current period); nothing here depends on the difference.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/devices/pic.h"
#include "platform/pc/ports.h"
#include "platform/pc/timed_device.h"

namespace platform {

class Pit : public PortDevice, public TimedDevice {
 public:
  struct Counter {
    uint8_t mode = 3;
    uint8_t access = 3;           // 1 low, 2 high, 3 low then high
    bool write_high_next = false;
    bool latched = false;
    uint16_t latch = 0;
    bool read_high_next = false;
    uint32_t reload = 65536;      // the count in force (1..65536)
    uint16_t pending_low = 0;
    bool counting = true;         // false between a control word and its count
    bool gate = true;
    bool triggered = true;        // modes 1 and 5: a gate edge has started the count
    bool running = true;          // clocks pass (counting, gate allows, triggered)
    uint64_t run_clock = 0;       // clock at which the counter last started or resumed
    uint64_t elapsed_before = 0;  // clocks counted before run_clock since the load
  };

  // `now_ns` tells the current virtual time.
  Pit(PortBus& bus, Pic& pic, std::function<uint64_t()> now_ns);

  const Counter& counter(int n) const { return counters_[size_t(n)]; }
  // Output pin of counter n during PIT clock `clock` (at or after the last change).
  bool Output(int n, uint64_t clock) const;
  // Clocks of [from, to) during which counter n's output is high (no change in between).
  uint64_t HighClocks(int n, uint64_t from, uint64_t to) const;
  // Divisor of counter 0 (the IRQ 0 period in clocks), and whether it repeats (mode 2, 3).
  uint32_t timer_divisor() const { return counters_[0].reload; }
  bool timer_periodic() const;
  // PIT clock of the next IRQ 0, or kNever.
  uint64_t next_irq_clock() const { return irq_scheduled_ ? next_irq_clock_ : kNever; }
  // As after n IRQ 0 events of a periodic counter 0 (the interrupts themselves delivered
  // by a timer block).
  void SkipIrqs(uint32_t n) {
    if (irq_scheduled_ && timer_periodic()) next_irq_clock_ += uint64_t(n) * counters_[0].reload;
  }

  // Gate input of counter 2 (bit 0 of port 61h).
  void SetGate2(bool high);

  // Called just before counter 2 changes (control word, count or gate), with the PIT clock
  // of the change, so that the speaker can render its output up to that moment.
  void OnCounter2Change(std::function<void(uint64_t clock)> hook) { counter2_hook_ = std::move(hook); }

  uint64_t NowClock() const;

  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;

  uint64_t NextEventNs() const override;
  void RunEvent(uint64_t now_ns) override;

 private:
  void Load(int n, uint32_t count);
  void Start(Counter& c, uint64_t clock);
  uint64_t Elapsed(const Counter& c, uint64_t clock) const;
  uint64_t HighBefore(const Counter& c, uint64_t elapsed) const;  // high clocks in [0, e)
  uint16_t CurrentCount(int n, uint64_t clock) const;
  void Counter2Changing();
  void ScheduleIrq0();

  Pic& pic_;
  std::function<uint64_t()> now_ns_;
  std::array<Counter, 3> counters_{};
  uint64_t next_irq_clock_ = 0;
  bool irq_scheduled_ = false;
  std::function<void(uint64_t)> counter2_hook_;
  // NextEventNs of the clock last asked for (the machine asks at every port access).
  mutable uint64_t memo_clock_ = kNever, memo_ns_ = kNever;
  PortRegistration ports_;
};

}  // namespace platform
