// Pic: the 8259 interrupt controller (master only: IRQ 0-7 on vectors 8-15).
//
//   port 20h  write: OCW2 (bits 4-3 = 00): 20h non-specific end of interrupt (clears the
//                    highest-priority in-service bit), 60h+n specific end of interrupt n;
//                    OCW3 (bits 4-3 = 01): bits 1-0 = 10 read IRR, 11 read ISR at 20h;
//                    ICW1 (bit 4 set): starts initialisation, ICW2 (and ICW4) follow at 21h
//             read:  IRR or ISR, as OCW3 chose (IRR after reset)
//   port 21h  interrupt mask register (bit n set = IRQ n masked); ICW2/ICW4 while
//             initialising (ICW2 bits 7-3 = vector base)
// Fully nested priorities: IRQ 0 highest. Requests are latched (edge-triggered).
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
  int Acknowledge() {
    const int irq = Deliverable();
    if (irq < 0) return -1;
    irr_ &= uint8_t(~(1u << irq));
    isr_ |= uint8_t(1u << irq);
    return vector_base_ + irq;
  }

  uint8_t mask() const { return imr_; }
  uint8_t in_service() const { return isr_; }
  uint8_t requested() const { return irr_; }
  uint8_t vector_base() const { return vector_base_; }

  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;

 private:
  // The first IRQ, by priority, that is in service or waits unmasked: deliverable unless it
  // is in service.
  int Deliverable() const {
    const unsigned first = unsigned(isr_) | (unsigned(irr_) & ~unsigned(imr_) & 0xFFu);
    if (first == 0) return -1;
    const int irq = __builtin_ctz(first);
    return (isr_ >> irq) & 1 ? -1 : irq;
  }
  uint8_t irr_ = 0, isr_ = 0, imr_ = 0;
  uint8_t vector_base_ = kVectorBase;
  bool read_isr_ = false;
  int init_words_left_ = 0;  // ICW2 (and ICW4) still expected at 21h
  bool expect_icw4_ = false;
  PortRegistration ports_;
};

}  // namespace platform
