// Pit: the 8253 interval timer. Counter 0 raises IRQ 0, counter 2 drives the PC speaker.
//
//   port 40h-42h  counter data (low byte, high byte or both, as the control word chose)
//   port 43h      control word: bits 7-6 counter, 5-4 access (01 low, 10 high, 11 low+high,
//                 00 latch), 3-1 mode, 0 BCD (not supported: counts are binary)
// A count of 0 means 65536. The input clock is 1 193 182 Hz.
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
    uint8_t access = 3;          // 1 low, 2 high, 3 low then high
    bool write_high_next = false;
    bool latched = false;
    uint16_t latch = 0;
    bool read_high_next = false;
    uint32_t reload = 65536;     // the count in force (1..65536)
    uint16_t pending_low = 0;
    bool counting = true;        // false between a control word and its count
    uint64_t load_clock = 0;     // clock at which the count was loaded
  };

  // `now_ns` tells the current virtual time.
  Pit(PortBus& bus, Pic& pic, std::function<uint64_t()> now_ns);

  const Counter& counter(int n) const { return counters_[n]; }
  // Output pin of counter n at a PIT clock (counter 2's gate is taken as high).
  bool Output(int n, uint64_t clock) const;
  // Divisor of counter 0 (the IRQ 0 period in clocks).
  uint32_t timer_divisor() const { return counters_[0].reload; }

  // Called just before counter 2 changes (control word or count), with the PIT clock of
  // the change, so that the speaker can render its output up to that moment.
  void OnCounter2Change(std::function<void(uint64_t clock)> hook) { counter2_hook_ = std::move(hook); }

  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;

  uint64_t NextEventNs() const override;
  void RunEvent(uint64_t now_ns) override;

 private:
  uint64_t NowClock() const;
  void Load(int n, uint32_t count);
  uint16_t CurrentCount(int n, uint64_t clock) const;
  void ScheduleIrq0();

  Pic& pic_;
  std::function<uint64_t()> now_ns_;
  std::array<Counter, 3> counters_{};
  uint64_t next_irq_clock_ = 0;
  bool irq_scheduled_ = false;
  std::function<void(uint64_t)> counter2_hook_;
  PortRegistration ports_;
};

}  // namespace platform
