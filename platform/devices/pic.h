// Pic: the 8259 interrupt controller (master only: IRQ 0-7 on vectors 8-15).
//
//   port 20h  write 20h: non-specific end of interrupt (clears the highest in-service bit)
//   port 21h  interrupt mask register (bit n set = IRQ n masked)
#pragma once

#include <cstdint>

#include "platform/pc/ports.h"

namespace platform {

class Pic : public PortDevice {
 public:
  static constexpr uint8_t kVectorBase = 8;

  explicit Pic(PortBus& bus);

  void Raise(int irq) { irr_ |= uint8_t(1u << irq); }
  // Vector of the IRQ the CPU takes now (marking it in service), or -1 for none: requested,
  // not masked, and no IRQ of the same or higher priority still in service.
  int Acknowledge();
  bool HasDeliverable() const;

  uint8_t mask() const { return imr_; }
  uint8_t in_service() const { return isr_; }
  uint8_t requested() const { return irr_; }

  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;

 private:
  int Deliverable() const;
  uint8_t irr_ = 0, isr_ = 0, imr_ = 0;
  PortRegistration ports_;
};

}  // namespace platform
